/*
 * Builds the network of atoms, bonds, hydrogens and counts from a structure. build strips the
 * hydrogens, places new ones on the carbons, adds symmetry copies and gives each N, O and S atom,
 * copies included, a Coordinated. It then takes the original atoms through five passes, each
 * finished before the next, in which the set-up functions choose charges and counts by residue and
 * atom name. A constraint that cannot be made marks its atom as failed, while a stop request ends
 * the build with an exception.
 */
#include "protons/Network.h"

#include "protons/Constant.h"
#include "protons/Coordinated.h"
#include "protons/CountAdder.h"
#include "protons/HideComplete.h"
#include "protons/Hydrogenate.h"
#include "protons/Probe.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

using hnet::Bond;
using hnet::BondPair;
using hnet::Connector;
using hnet::Constant;
using hnet::Coordinated;
using hnet::Count;
using hnet::CountAdder;
using hnet::Hydrogen;
using hnet::count_values_from;

namespace
{
/* Takes every line and keeps none. */
struct NullBuffer : std::streambuf
{
	// With no buffer set, each character comes here; returning it rather than eof counts as
	// success, so the stream stays usable.
	int overflow(int c) override { return c; }
};

std::ostream &null_stream()
{
	static NullBuffer buffer;
	static std::ostream stream(&buffer);
	return stream;
}

bool is_polar(Atom *atom)
{
	const std::string &el = atom->elementSymbol();
	return el == "N" || el == "O" || el == "S";
}
}

// Gives each kind of value its own store, found by type. Specialisations have to come before a use
// that would instantiate the general form.
template <>
std::deque<std::unique_ptr<Connector<hnet::Atom::Values>>> &
Network::connectors<hnet::Atom::Values>() { return _atomConnectors; }
template <>
std::deque<std::unique_ptr<Connector<Bond::Values>>> &
Network::connectors<Bond::Values>() { return _bondConnectors; }
template <>
std::deque<std::unique_ptr<Connector<Hydrogen::Values>>> &
Network::connectors<Hydrogen::Values>() { return _hydrogenConnectors; }
template <>
std::deque<std::unique_ptr<Connector<Count::Values>>> &
Network::connectors<Count::Values>() { return _countConnectors; }

AtomGroup *nonHydrogensFrom(AtomGroup *const &group)
{
	AtomGroup *out = new AtomGroup();
	for (Atom *atom : group->atomVector())
	{
		if (atom->elementSymbol() != "H")
		{
			out->add(atom);
		}
	}
	return out;
}

// Takes N, O and S atoms whether or not they carry a hydrogen, so carbonyl oxygens, which only
// accept one, are in the group too.
AtomGroup *hydrogenDonorsFrom(AtomGroup *const &group)
{
	AtomGroup *out = new AtomGroup();
	for (Atom *atom : group->atomVector())
	{
		if (is_polar(atom))
		{
			out->add(atom);
		}
	}
	return out;
}

// Looks at the ends of the atom's angles: for ASP OD1, the angle over CG has OD2 at its other end.
// The middle atom is not compared, and the answer is null when no angle ends in the name.
Atom *find_partner(Atom *atom, std::string const &name)
{
	for (size_t i = 0; i < atom->bondAngleCount(); i++)
	{
		BondAngle *angle = atom->bondAngle(i);
		if (angle->atom(0)->atomName() == name)
		{
			return angle->atom(0);
		}
		if (angle->atom(2)->atomName() == name)
		{
			return angle->atom(2);
		}
	}
	return nullptr;
}

Network::Network() : _out(&std::cout)
{
}

// quiet wins over a stream given in out; without either, messages go to std::cout. A given stream
// is kept by pointer and must stay alive while the network may write to it.
Network::Network(AtomGroup *group, std::string const &spaceGroupName,
                 Cell const &unitCell, NetworkOptions const &options)
: _out(options.quiet ? &null_stream()
       : (options.out ? options.out : &std::cout))
{
	build(group, spaceGroupName, unitCell, options);
}

Network::~Network() = default;

Atom *Network::adopt(Atom *atom)
{
	_ownedAtoms.emplace_back(atom);
	rank(atom);
	return atom;
}

// Numbers pointers in the order they are first seen, so that sorting by rank does not depend on
// addresses. A pointer seen before gets its old number, so ranked objects must live as long as the
// network.
long Network::rank(const void *p)
{
	auto it = _ranks.find(p);
	if (it != _ranks.end())
	{
		return it->second;
	}
	_ranks[p] = _nextRank;
	return _nextRank++;
}

BondPair Network::pair(Atom *atom, Connector<Bond::Values> *c)
{
	BondPair pair;
	pair.first = atom;
	pair.second = c;
	pair.atomRank = atom ? rank(atom) : -1;
	pair.bondRank = c ? rank(c) : -1;
	return pair;
}

int Network::order(Atom *atom) const
{
	auto it = _order.find(atom);
	return it == _order.end() ? INT_MAX : it->second;
}

// Gives candidates, not neighbours: the atoms in the cubes around the point, without a distance
// test. With cutoff 2.5 the reach is one cube, so a point at x = 0 can also get an atom at x =
// 6.3. The cubes are filled on the first request for a group and kept, so the group must be
// complete by then.
std::vector<int> Network::atomsNear(AtomGroup *group, glm::vec3 const &point,
                                    float cutoff)
{
	const float size = 3.2f;
	auto cube = [size](glm::vec3 const &p)
	{
		// A plain cast would round towards zero, putting -0.5 and 0.5 in the same cube and making
		// it twice as wide.
		return std::array<int, 3>{(int)std::floor(p.x / size),
		                          (int)std::floor(p.y / size),
		                          (int)std::floor(p.z / size)};
	};
	auto it = _cubes.find(group);
	if (it == _cubes.end())
	{
		auto &cubes = _cubes[group];
		for (size_t i = 0; i < group->size(); i++)
		{
			cubes[cube((*group)[i]->initialPosition())].push_back(i);
		}
		it = _cubes.find(group);
	}

	std::vector<int> found;
	std::array<int, 3> c = cube(point);
	int reach = (int)std::ceil(cutoff / size);
	for (int x = -reach; x <= reach; x++)
		for (int y = -reach; y <= reach; y++)
			for (int z = -reach; z <= reach; z++)
			{
				auto jt = it->second.find({c[0] + x, c[1] + y, c[2] + z});
				if (jt != it->second.end())
				{
					found.insert(found.end(), jt->second.begin(),
					             jt->second.end());
				}
			}
	// Cubes are visited by place; sorting brings the indices back to the group's order.
	std::sort(found.begin(), found.end());
	return found;
}

Coordinated *Network::coordinated(Atom *atom) const
{
	auto it = _coordinated.find(atom);
	return it == _coordinated.end() ? nullptr : it->second;
}

glm::vec3 Network::centre() const
{
	return _polar ? _polar->initialCentre() : glm::vec3(0.f);
}

Decree *Network::newDecree(std::string const &name)
{
	_decrees.emplace_back(new Decree{name});
	return _decrees.back().get();
}

AtomProbe *Network::add_probe(AtomProbe *const &probe)
{
	_atomProbes.emplace_back(probe);
	// A second probe for the same atom takes over the lookup, while _atomProbes keeps both.
	_atomToProbe[probe->_atom] = probe;
	return probe;
}

HydrogenProbe *Network::add_probe(HydrogenProbe *const &probe)
{
	_hydrogenProbes.emplace_back(probe);
	_atomToHydrogenProbes[probe->_first->_atom].push_back(probe);
	_atomToHydrogenProbes[probe->_second->_atom].push_back(probe);
	return probe;
}

BondProbe *Network::add_probe(BondProbe *const &probe)
{
	_bondProbes.emplace_back(probe);
	return probe;
}

CountProbe *Network::add_probe(CountProbe *const &probe)
{
	_countProbes.emplace_back(probe);
	return probe;
}

Coordinated *Network::establishAtom(Atom *atom)
{
	_ownedCoordinated.emplace_back(new Coordinated(atom, *this));
	_coordinated[atom] = _ownedCoordinated.back().get();
	return _coordinated[atom];
}

size_t Network::failedCount() const
{
	size_t failed = 0;
	for (Atom *atom : _polar->atomVector())
	{
		Coordinated *c = coordinated(atom);
		failed += (c && c->failed()) ? 1 : 0;
	}
	return failed;
}

void Network::markFailed(Atom *atom, std::string const &step,
                         std::exception const &err)
{
	Coordinated *c = coordinated(atom);
	if (c)
	{
		c->setFailed();
		c->probe()->_colour = glm::vec3(0.f, 0.6f, 0.f);
	}
	out() << "Could not " << step << " " << atom->desc() << ": "
	      << err.what() << std::endl;
}

void Network::writeDebug(std::string const &path)
{
	if (std::filesystem::exists(path))
	{
		out() << "Not writing " << path << " over an existing file."
		      << std::endl;
		return;
	}
	_clashGroup->writeToFile(path);
}

void Network::build(AtomGroup *group, std::string const &spaceGroupName,
                    Cell const &unitCell, NetworkOptions const &options)
{
	auto own = [this](AtomGroup *g)
	{
		_ownedGroups.emplace_back(g);
		return g;
	};

	_hydrogenated = own(nonHydrogensFrom(group));
	// A copy of the list, since Hydrogenate adds to the same group while this one is walked.
	std::vector<Atom *> heavy = _hydrogenated->atomVector();
	for (Atom *atom : heavy)
	{
		rank(atom);
	}
	std::vector<Atom *> placed;
	for (Atom *atom : heavy)
	{
		if (options.stop != nullptr && options.stop->load())
		{
			break;
		}
		hnet::Hydrogenate(atom, _hydrogenated, placed, out())();
	}
	// adopted before giving up, so that the network frees them
	for (Atom *atom : placed)
	{
		adopt(atom);
	}
	throwIfStopped(options);

	AtomGroup *mates = own(getSymmetryMates(*this, _hydrogenated,
	                                        spaceGroupName, unitCell, 2.5));
	_clashGroup = own(new AtomGroup());
	_clashGroup->add(mates);
	_clashGroup->add(_hydrogenated);
	if (!options.debugFile.empty())
	{
		writeDebug(options.debugFile);
	}

	_polar = own(hydrogenDonorsFrom(_hydrogenated));
	_polarMates = own(getSymmetryMates(*this, _polar, spaceGroupName,
	                                   unitCell, 3.2));
	/* originals in structure order, then their copies; the order is kept
	 * by the network, so the model's atom numbers stay as they were */
	_polarWithMates = own(new AtomGroup());
	_polarWithMates->add(_polar);
	_polarWithMates->add(_polarMates);
	for (size_t i = 0; i < _polarWithMates->size(); i++)
	{
		// With 100 originals and 30 copies, the originals get 0 to 99 and the copies 100 to 129.
		_order[(*_polarWithMates)[i]] = i;
	}

	for (Atom *atom : _hydrogenated->atomVector())
	{
		if (atom->isHetatm() || atom->elementSymbol() == "H")
		{
			continue;
		}
		auto it = _chainStarts.find(atom->chain());
		int num = atom->residueId().num;
		if (it == _chainStarts.end() || num < it->second)
		{
			_chainStarts[atom->chain()] = num;
		}
	}

	out() << _polar->size() << " original atoms." << std::endl;
	out() << _polarMates->size() << " symmetry atoms." << std::endl;
	out() << _polarWithMates->size() << " original+symmetry atoms."
	      << std::endl;

	for (Atom *atom : _polar->atomVector())
	{
		establishAtom(atom);
	}
	for (Atom *atom : _polarMates->atomVector())
	{
		establishAtom(atom);
	}

	/* Each pass is complete before the next; an atom whose own step meets
	 * a constraint that cannot be made is marked failed and the rest of the
	 * network goes on without what that step would have added. */
	auto pass = [this, &options](std::string const &step, auto &&work)
	{
		for (Atom *atom : _polar->atomVector())
		{
			// Stands outside the try because it throws a runtime_error as well: inside, a stop
			// would be taken for a failure of this atom and the build would go on.
			throwIfStopped(options);
			try
			{
				work(atom);
			}
			catch (std::runtime_error const &err)
			{
				markFailed(atom, step, err);
			}
		}
	};

	// Linking comes first because setupAtom passes over an atom whose _bonds is empty.
	pass("link", [this](Atom *a)
	     { coordinated(a)->attachToNeighbours(_polarWithMates); });
	pass("set up", [this](Atom *a) { setupAtom(a); });
	pass("exclude", [this](Atom *a)
	     { coordinated(a)->mutualExclusions(_clashGroup); });
	pass("equilibrate", [this](Atom *a)
	     { coordinated(a)->equilibrateBonds(); });
	pass("count", [this](Atom *a)
	     { coordinated(a)->attachAdderConstraints(); });

	out() << "Out of " << _coordinated.size() << " coordinated atoms, "
	      << failedCount() << " failed some logical check." << std::endl;
	out() << std::endl;

	// Run last, when the passes have added their constraints and it shows what is still open.
	HideComplete(*this)(true);
}

void Network::throwIfStopped(NetworkOptions const &options)
{
	if (options.stop != nullptr && options.stop->load())
	{
		throw std::runtime_error("The proton network's set-up was stopped.");
	}
}

bool Network::isChainStart(Atom *atom) const
{
	auto it = _chainStarts.find(atom->chain());
	// The same number with an insertion code, such as 3A beside 3, is not the start.
	return it != _chainStarts.end() && atom->residueId().num == it->second &&
	       (atom->residueId().insert.empty() ||
	        atom->residueId().insert == " ");
}

// The lists hold alternatives: {0, 1} leaves either value open. The atom must have a Coordinated,
// which is used without a test.
void Network::prepare(Atom *atom, std::vector<int> charge, int positions,
                      std::vector<int> neutral)
{
	coordinated(atom)->prepareCoordinated(count_values_from(charge),
	                                      count_values_from({positions}),
	                                      count_values_from(neutral));
}

void Network::setupAtom(Atom *atom)
{
	Coordinated *c = coordinated(atom);
	if (!c || c->_bonds.empty())
	{
		return;
	}
	// Each function returns if the residue and atom name are not its own. ASP OD2, GLU OE2 and HIS
	// NE2 are set up from their partner, and an atom such as CYS SG fits none of them.
	setupAmineNitrogen(atom);
	setupLysineAmine(atom);
	setupAsnGlnNitrogen(atom);
	setupCarbonylOxygen(atom);
	setupCarboxylOxygen(atom);
	setupSingleAlcohol(atom);
	setupHistidine(atom);
	setupWater(atom);
}

void Network::setupAmineNitrogen(Atom *atom)
{
	if (atom->atomName() != "N")
	{
		return;
	}
	// proline's nitrogen is bonded to its own CD and carries one H fewer
	int ring = (atom->code() == "PRO") ? 1 : 0;
	// A first residue gets neutral {2}, or {1} if it is proline; further along the chain the
	// values are {1} and {0}.
	if (isChainStart(atom))
	{
		prepare(atom, {0, 1}, 4, {2 - ring});
	}
	else
	{
		prepare(atom, {0}, 3, {1 - ring});
	}
}

void Network::setupLysineAmine(Atom *atom)
{
	if (atom->code() != "LYS" || atom->atomName() != "NZ")
	{
		return;
	}
	prepare(atom, {1}, 4, {2});
	findAtomAndNameIt(atom, "CE", "Lys");
}

void Network::setupAsnGlnNitrogen(Atom *atom)
{
	if (!(atom->code() == "ASN" && atom->atomName() == "ND2") &&
	    !(atom->code() == "GLN" && atom->atomName() == "NE2"))
	{
		return;
	}
	// Only one of the two finds anything: ND2 is bonded to CG and NE2 to CD, and a name not among
	// the bonded atoms does nothing.
	findAtomAndNameIt(atom, "CG", "Asn");
	findAtomAndNameIt(atom, "CD", "Gln");
	prepare(atom, {0}, 3, {2});
}

void Network::setupCarbonylOxygen(Atom *atom)
{
	if ((atom->code() == "ASN" && atom->atomName() == "OD1") ||
	    (atom->code() == "GLN" && atom->atomName() == "OE1"))
	{
		findAtomAndNameIt(atom, "CG", "Asn");
		findAtomAndNameIt(atom, "CD", "Gln");
		prepare(atom, {0}, 3, {0});
	}
	else if (atom->atomName() == "O" && atom->code() != "HOH")
	{
		prepare(atom, {0}, 2, {0});
	}
}

void Network::setupCarboxylOxygen(Atom *atom)
{
	std::string partnerName;
	// Started from OD1 or OE1 alone, so that the pair is tied together once and not twice.
	if (atom->code() == "ASP" && atom->atomName() == "OD1")
	{
		partnerName = "OD2";
	}
	else if (atom->code() == "GLU" && atom->atomName() == "OE1")
	{
		partnerName = "OE2";
	}
	else
	{
		return;
	}

	Atom *partner = find_partner(atom, partnerName);
	if (!partner)
	{
		return;
	}
	for (Atom *a : {atom, partner})
	{
		if (coordinated(a))
		{
			prepare(a, {-1, 0}, 3, {1});
			showCarboxylAtom(a);
		}
	}
	// Each oxygen may be -1 or 0, which alone would allow -2 in all. The shared total rules that
	// out: with one at -1, the other is left with -1 + 1 or 0 + 1, and of these only 0 is open to
	// it.
	shareCharges(atom, partner, count_values_from({-1, 0}));
	shareStrong(atom, partner, count_values_from({0, 1}));
}

void Network::setupSingleAlcohol(Atom *atom)
{
	const std::string &code = atom->code();
	const std::string &name = atom->atomName();
	if (code == "SER" && name == "OG")
	{
		findAtomAndNameIt(atom, "CB", "Ser");
	}
	else if (code == "THR" && name == "OG1")
	{
		findAtomAndNameIt(atom, "CB", "Thr");
	}
	else if (code == "TYR" && name == "OH")
	{
		findAtomAndNameIt(atom, "CZ", "Tyr");
	}
	else
	{
		return;
	}
	prepare(atom, {0}, 4, {1});
}

void Network::setupHistidine(Atom *atom)
{
	if (atom->code() != "HIS" || atom->atomName() != "ND1")
	{
		return;
	}
	Atom *partner = find_partner(atom, "NE2");
	if (!partner)
	{
		return;
	}
	for (Atom *a : {atom, partner})
	{
		if (coordinated(a))
		{
			prepare(a, {0, 1}, 3, {0, 1});
			findAtomAndNameIt(a, "CE1", "His");
		}
	}
	// The charge total of 0 or 1 keeps both nitrogens from being charged together; the Strong
	// total of 1 or 2 keeps both from having none.
	shareCharges(atom, partner, count_values_from({0, 1}));
	shareStrong(atom, partner, count_values_from({1, 2}));
}

void Network::setupWater(Atom *atom)
{
	if (atom->code() == "HOH")
	{
		prepare(atom, {0}, 4, {2});
	}
}

// Ties two atoms' counts through a total fixed to the set. The total is fixed first, so that the
// adder's own first check already tests against it; a contradiction throws, and the pass marks the
// atom as failed.
void Network::shareStrong(Atom *a, Atom *b, Count::Values const &set)
{
	Connector<Count::Values> *sum = newConnector<Count::Values>();
	make<Constant<Connector<Count::Values>, Count::Values>>(sum, set);
	Coordinated *ca = coordinated(a), *cb = coordinated(b);
	if (ca && cb && ca->_strongCount && cb->_strongCount)
	{
		make<CountAdder>(ca->_strongCount, cb->_strongCount, sum);
	}
}

void Network::shareCharges(Atom *a, Atom *b, Count::Values const &set)
{
	Connector<Count::Values> *sum = newConnector<Count::Values>();
	make<Constant<Connector<Count::Values>, Count::Values>>(sum, set);
	Coordinated *ca = coordinated(a), *cb = coordinated(b);
	if (ca && cb && ca->_charge && cb->_charge)
	{
		make<CountAdder>(ca->_charge, cb->_charge, sum);
	}
}

// Gives each bonded atom of that name a labelled probe and a bond fixed as Strong, as a covalent
// bond leaves nothing to choose. Neither is handed to the atom's Coordinated here.
void Network::findAtomAndNameIt(Atom *atom, std::string const &name,
                                std::string const &label)
{
	AtomProbe *own = coordinated(atom)->probe();
	for (size_t i = 0; i < atom->bondLengthCount(); i++)
	{
		Atom *c = atom->connectedAtom(i);
		if (c->atomName() != name)
		{
			continue;
		}
		Connector<hnet::Atom::Values> *ac = newConnector<hnet::Atom::Values>();
		Connector<Bond::Values> *bc = newConnector<Bond::Values>();
		make<Constant<Connector<Bond::Values>, Bond::Values>>(bc,
		                                                      Bond::Strong);
		AtomProbe *labelProbe =
		add_probe(new AtomProbe(*ac, c, label + atom->residueId().as_string()));
		labelProbe->_size = 15;
		BondProbe *bp = new BondProbe(*bc, *own, *labelProbe);
		bp->_size = 25;
		_bondProbes.emplace_back(bp);
	}
}

void Network::showCarboxylAtom(Atom *atom)
{
	// Called for both oxygens, so their shared carbon gets two probes, of which _atomToProbe keeps
	// the later.
	findAtomAndNameIt(atom, "CG", "Asp");
	findAtomAndNameIt(atom, "CD", "Glu");
}
