#ifndef KELVO_HNET_NETWORK_H
#define KELVO_HNET_NETWORK_H

#include "protons/BondPair.h"
#include "protons/Connector.h"

#include <glm/glm.hpp>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class AtomProbe;
class BondProbe;
class CountProbe;
class HydrogenProbe;

namespace hnet
{
class Coordinated;
}

/** The source and context of one user decision, so that everything it
 *  asserted can be forgotten together. */
struct Decree
{
	std::string name;
};

/** What a network is asked to do beside building itself. */
struct NetworkOptions
{
	/** Where to write the hydrogenated atoms with their close symmetry
	 *  copies, for debugging; nothing is written when empty, and an
	 *  existing file is never overwritten. */
	std::string debugFile;
	/** The lines of the construction go here; null keeps them quiet. */
	std::ostream *out = nullptr;
	bool quiet = false;
	/** Set from another thread to give up the building: the constructor
	 *  then throws std::runtime_error between two atoms. */
	const std::atomic<bool> *stop = nullptr;
};

/** The proton network of one structure: hydrogen-bond donors and acceptors
 *  with their candidate hydrogens, bonds and counts, narrowed by the
 *  constraints between them. Built at once by the constructor; afterwards
 *  only decrees narrow it. The network owns everything it makes (atoms it
 *  places or copies included) and frees it with itself; it reads the
 *  caller's atoms but never changes them. Main thread only. */
class Network
{
public:
	typedef std::array<double, 6> Cell;

	Network();
	/** Throws std::runtime_error for a constraint that cannot be made; a
	 *  coordinated atom whose own set-up fails is marked failed instead. */
	Network(AtomGroup *group, std::string const &spaceGroupName,
	        Cell const &unitCell, NetworkOptions const &options = {});
	~Network();

	Network(Network const &) = delete;
	Network &operator=(Network const &) = delete;

	glm::vec3 centre() const;
	Decree *newDecree(std::string const &name);

	AtomProbe *add_probe(AtomProbe *const &probe);
	HydrogenProbe *add_probe(HydrogenProbe *const &probe);
	BondProbe *add_probe(BondProbe *const &probe);
	CountProbe *add_probe(CountProbe *const &probe);

	hnet::Coordinated *establishAtom(Atom *atom);
	hnet::Coordinated *coordinated(Atom *atom) const;
	void setupAtom(Atom *atom);

	template <class V>
	hnet::Connector<V> *newConnector()
	{
		auto &list = connectors<V>();
		list.emplace_back(new hnet::Connector<V>());
		_ranks[list.back().get()] = _nextRank++;
		return list.back().get();
	}

	/** A constraint, kept for the network's life. */
	template <class T, class... Args>
	T *make(Args &&...args)
	{
		std::shared_ptr<T> made = std::make_shared<T>(std::forward<Args>(args)...);
		_constraints.push_back(made);
		return made.get();
	}

	/** A new atom the network owns (placed hydrogens, symmetry copies,
	 *  fake hydrogens). */
	Atom *adopt(Atom *atom);

	/** The rank of an atom or connector: when the network first met it. */
	long rank(const void *p);
	hnet::BondPair pair(Atom *atom, hnet::Connector<hnet::Bond::Values> *c);
	/** Position of a polar atom or copy in the neighbour order: originals
	 *  in structure order, then the copies. */
	int order(Atom *atom) const;

	std::ostream &out() { return *_out; }

	/** Indices into the group of its atoms within `cutoff` (at most 3.2 Å)
	 *  of the point, ascending; the group's atoms must not move or change
	 *  after the first call for it. */
	std::vector<int> atomsNear(AtomGroup *group, glm::vec3 const &point,
	                           float cutoff);

	size_t failedCount() const;

	std::vector<std::unique_ptr<AtomProbe>> _atomProbes;
	std::vector<std::unique_ptr<HydrogenProbe>> _hydrogenProbes;
	std::vector<std::unique_ptr<BondProbe>> _bondProbes;
	std::vector<std::unique_ptr<CountProbe>> _countProbes;
	std::map<Atom *, hnet::Coordinated *> _coordinated;
	std::map<Atom *, AtomProbe *> _atomToProbe;
	std::map<Atom *, std::vector<HydrogenProbe *>> _atomToHydrogenProbes;

	AtomGroup *_hydrogenated = nullptr;
	AtomGroup *_polarMates = nullptr;
	AtomGroup *_polar = nullptr;
	AtomGroup *_polarWithMates = nullptr;
	AtomGroup *_clashGroup = nullptr;
	std::vector<std::unique_ptr<Decree>> _decrees;

	std::deque<std::unique_ptr<hnet::Connector<hnet::Atom::Values>>> _atomConnectors;
	std::deque<std::unique_ptr<hnet::Connector<hnet::Bond::Values>>> _bondConnectors;
	std::deque<std::unique_ptr<hnet::Connector<hnet::Hydrogen::Values>>> _hydrogenConnectors;
	std::deque<std::unique_ptr<hnet::Connector<hnet::Count::Values>>> _countConnectors;
private:
	template <class V>
	std::deque<std::unique_ptr<hnet::Connector<V>>> &connectors();

	void build(AtomGroup *group, std::string const &spaceGroupName,
	           Cell const &unitCell, NetworkOptions const &options);
	void writeDebug(std::string const &path);
	static void throwIfStopped(NetworkOptions const &options);
	void markFailed(Atom *atom, std::string const &step,
	                std::exception const &err);

	void setupAmineNitrogen(Atom *atom);
	void setupLysineAmine(Atom *atom);
	void setupAsnGlnNitrogen(Atom *atom);
	void setupCarbonylOxygen(Atom *atom);
	void setupCarboxylOxygen(Atom *atom);
	void setupSingleAlcohol(Atom *atom);
	void setupHistidine(Atom *atom);
	void setupWater(Atom *atom);
	void shareStrong(Atom *a, Atom *b, hnet::Count::Values const &set);
	void shareCharges(Atom *a, Atom *b, hnet::Count::Values const &set);
	void findAtomAndNameIt(Atom *atom, std::string const &name,
	                       std::string const &label);
	void showCarboxylAtom(Atom *atom);
	void prepare(Atom *atom, std::vector<int> charge, int positions,
	             std::vector<int> neutral);
	bool isChainStart(Atom *atom) const;

	/* constraints go before the connectors they call */
	std::vector<std::shared_ptr<void>> _constraints;
	std::vector<std::unique_ptr<hnet::Coordinated>> _ownedCoordinated;
	std::vector<std::unique_ptr<Atom>> _ownedAtoms;
	std::vector<std::unique_ptr<AtomGroup>> _ownedGroups;
	std::map<const void *, long> _ranks;
	std::map<Atom *, int> _order;
	std::map<std::string, int> _chainStarts;
	std::map<AtomGroup *, std::map<std::array<int, 3>, std::vector<int>>> _cubes;
	long _nextRank = 0;
	std::ostream *_out;
};

/** The atoms whose element is not exactly "H", in group order; new. */
AtomGroup *nonHydrogensFrom(AtomGroup *const &group);
/** The atoms whose element is exactly "N", "O" or "S"; new. */
AtomGroup *hydrogenDonorsFrom(AtomGroup *const &group);
/** Symmetry copies of the group's atoms that come within `distance` of an
 *  atom of the group, one per operation (centring included) and lattice
 *  shift that brings them there; a new group whose atoms the network
 *  adopts. Empty for an empty or unknown space group name. */
AtomGroup *getSymmetryMates(Network &network, AtomGroup *const &group,
                            std::string const &spaceGroupName,
                            std::array<double, 6> const &unitCell,
                            float distance);
/** The first atom of that name at an end of one of the atom's bond angles. */
Atom *find_partner(Atom *atom, std::string const &name);

#endif
