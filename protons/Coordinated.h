#ifndef KELVO_HNET_COORDINATED_H
#define KELVO_HNET_COORDINATED_H

#include "protons/BondPair.h"
#include "protons/Connector.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class AtomProbe;
class Network;

namespace hnet
{

/** One nitrogen, oxygen or sulphur atom (or symmetry copy) as a
 *  hydrogen-bond donor or acceptor: its element, its bonds towards every
 *  possible partner and, once prepared, its counts tied to them. The
 *  network owns it and everything it makes. */
class Coordinated
{
public:
	typedef Connector<Count::Values> CountConnector;
	typedef Connector<Bond::Values> BondConnector;

	Coordinated(::Atom *atom, Network &network);

	void probeAtom();
	void attachToNeighbours(AtomGroup *group);
	void prepareCoordinated(Count::Values const &charge,
	                        Count::Values const &positions,
	                        Count::Values const &neutralHydrogens);
	void mutualExclusions(AtomGroup *clashGroup);
	void equilibrateBonds();
	void attachAdderConstraints();

	/** Atoms of the group within `cutoff` of `centre`, leaving out this
	 *  atom and those within five bonds of it; new, the caller's. */
	AtomGroup *findNeighbours(AtomGroup *group, glm::vec3 const &centre,
	                          float cutoff, bool laterOnly);
	CountConnector *add_zero_or_positive_connector();
	void addBond(BondPair const &pair) { _bonds.insert(pair); }
	std::vector<BondConnector *> bonds_only() const;
	BondPair bondedSymmetricAtom(::Atom *atom);

	BondPairSets expandAllSeeds(AtomGroup *clashGroup);
	BondPairSets findSeeds();
	void comparePairs(BondPairSets &seeds, BondPair const &a,
	                  BondPair const &b, glm::vec3 &centre);
	BondPairs developSeed(BondPairs const &seed, BondPairs const &bonders,
	                      glm::vec3 const &centre, AtomGroup *clashGroup,
	                      int &fakeCount);
	BondPair makePossibleHydrogen(glm::vec3 const &position);
	void eitherOr(BondPair const &a, BondPair const &b);
	BondPairs uninvolvedCoordinators();

	::Atom *atom() const { return _atom; }
	AtomProbe *probe() const { return _probe; }
	bool failed() const { return _failed; }
	void setFailed() { _failed = true; }

	Connector<Atom::Values> *_identity = nullptr;
	CountConnector *_charge = nullptr;
	CountConnector *_neutralHydrogens = nullptr;
	CountConnector *_strongCount = nullptr;
	CountConnector *_weakCount = nullptr;
	CountConnector *_presentCount = nullptr;
	CountConnector *_absentCount = nullptr;
	CountConnector *_notBrokenCount = nullptr;
	BondPairs _bonds;
	int _positionCount = 0;
	bool _failed = false;
	AtomProbe *_probe = nullptr;
private:
	template <class Adder>
	void trappedAdder(CountConnector *count, std::string const &name);
	float angleAt(glm::vec3 const &centre, glm::vec3 const &a,
	              glm::vec3 const &b) const;

	Network &_network;
	::Atom *_atom;
};

/** The covalent heavy neighbours of an atom that take coordination
 *  positions of a polar atom; pairs with no connector. */
BondPairs uninvolvedCoordinators(Network &network, ::Atom *atom);

}

#endif
