/*
 * Builds the constraint network around one polar atom. Construction fixes its element,
 * attachToNeighbours() creates bonds shared with nearby atoms, and prepareCoordinated() creates
 * the counts of bond states and the sums between them. equilibrateBonds() then ties bonds that are
 * symmetry images of each other, and attachAdderConstraints() ties the counts to the bonds. Bonds
 * must exist before the steps that walk _bonds, since each step covers just those present when it
 * runs.
 */
#include "protons/Coordinated.h"

#include "protons/BondAdder.h"
#include "protons/Constant.h"
#include "protons/CountAdder.h"
#include "protons/EqualBonds.h"
#include "protons/HydrogenBond.h"
#include "protons/Network.h"
#include "protons/Probe.h"
#include "protons/StricterBond.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <cmath>

namespace hnet
{

std::ostream &operator<<(std::ostream &ss, BondPair const &pair)
{
	ss << (pair.first ? pair.first->desc() : std::string("(nullptr)"));
	if (!pair.second)
	{
		ss << "(nullptr)";
	}
	return ss;
}

std::ostream &operator<<(std::ostream &ss, BondPairs const &pairs)
{
	for (BondPair const &pair : pairs)
	{
		ss << pair << " ";
	}
	ss << "(" << pairs.size() << ")";
	return ss;
}

Coordinated::Coordinated(::Atom *atom, Network &network)
: _network(network), _atom(atom)
{
	probeAtom();
}

void Coordinated::probeAtom()
{
	const std::string &el = _atom->elementSymbol();
	// Inside hnet, Atom holds the element values, while ::Atom is the atom class itself. An
	// element other than N, O or S gets Unassigned.
	Atom::Values value = (el == "N") ? Atom::N
	                     : (el == "O") ? Atom::O
	                     : (el == "S") ? Atom::S : Atom::Unassigned;
	_identity = _network.newConnector<Atom::Values>();
	_network.make<Constant<Connector<Atom::Values>, Atom::Values>>
	(_identity, value);

	_probe = _network.add_probe(new AtomProbe(*_identity, _atom, ""));
	if (_atom->symmetrySource())
	{
		_probe->_colour = glm::vec3(0.6f, 0.f, 0.f);
	}
}

AtomGroup *Coordinated::findNeighbours(AtomGroup *group,
                                       glm::vec3 const &centre, float cutoff,
                                       bool laterOnly)
{
	AtomGroup *found = new AtomGroup();
	int own = laterOnly ? _network.order(_atom) : 0;
	for (int i : _network.atomsNear(group, centre, cutoff))
	{
		::Atom *x = (*group)[i];
		// Keeps a link from being made twice: of two atoms with orders 3 and 7, the first makes
		// the link and the second passes over the first.
		if (laterOnly && _network.order(x) < own)
		{
			continue;
		}
		glm::vec3 d = x->initialPosition() - centre;
		// A cheap box test first, which spares distant atoms the walk along covalent bonds below;
		// the exact distance is tested last.
		if (std::fabs(d.x) > cutoff || std::fabs(d.y) > cutoff ||
		    std::fabs(d.z) > cutoff)
		{
			continue;
		}
		if (x == _atom || _atom->isConnectedToAtom(x) ||
		    _atom->bondsBetween(x, 5, false) >= 0)
		{
			continue;
		}
		if (glm::length(d) < cutoff)
		{
			found->add(x);
		}
	}
	return found;
}

// Links this atom to each later coordinated neighbour through a chain of bond, hydrogen and bond.
// The neighbour's Coordinated must already be registered with the network, or the pair is skipped.
void Coordinated::attachToNeighbours(AtomGroup *group)
{
	AtomGroup *neighbours = findNeighbours(group, _atom->initialPosition(),
	                                       3.2f, true);
	AtomProbe *a = _probe;
	for (::Atom *n : neighbours->atomVector())
	{
		Coordinated *other = _network.coordinated(n);
		if (!other)
		{
			continue;
		}
		AtomProbe *b = other->_probe;
		Connector<Hydrogen::Values> *h =
		_network.newConnector<Hydrogen::Values>();
		HydrogenProbe *hp = _network.add_probe(new HydrogenProbe(*h, *a, *b));

		BondConnector *ah = _network.newConnector<Bond::Values>();
		BondConnector *hb = _network.newConnector<Bond::Values>();
		// Each atom keeps the half of the chain on its own side, but pairs it with the heavy atom
		// at the far end, not with the hydrogen. Angles are later measured towards that partner.
		addBond(_network.pair(n, ah));
		other->addBond(_network.pair(_atom, hb));

		_network.add_probe(new BondProbe(*ah, *a, *hp));
		_network.add_probe(new BondProbe(*hb, *hp, *b));
		_network.make<HydrogenBond>(ah, h, hb);
	}
	delete neighbours;
}

Coordinated::CountConnector *Coordinated::add_zero_or_positive_connector()
{
	CountConnector *c = _network.newConnector<Count::Values>();
	_network.make<Constant<CountConnector, Count::Values>>
	(c, static_cast<Count::Values>(0xffff));
	return c;
}

// Sets up the sums absent + weak = absentPlusWeak, strong + absentPlusWeak = notBroken and neutral
// + charge = strong. With 2 neutral hydrogens and a charge of 1, strong is 3; if notBroken is 4,
// one bond is left to be absent or weak.
void Coordinated::prepareCoordinated(Count::Values const &charge,
                                     Count::Values const &positions,
                                     Count::Values const &neutralHydrogens)
{
	std::vector<int> pos = possible_values(positions);
	// When several numbers of positions are possible, _positionCount stays 0 and ideal_angle() has
	// no geometry for the atom.
	if (pos.size() == 1)
	{
		_positionCount = pos[0];
	}

	CountConnector *strong = add_zero_or_positive_connector();
	CountConnector *weak = add_zero_or_positive_connector();
	CountConnector *absent = add_zero_or_positive_connector();
	CountConnector *absentPlusWeak = add_zero_or_positive_connector();
	CountConnector *present = add_zero_or_positive_connector();
	CountConnector *notBroken = add_zero_or_positive_connector();

	CountConnector *chargeC = _network.newConnector<Count::Values>();
	CountConnector *neutral = _network.newConnector<Count::Values>();
	_network.make<Constant<CountConnector, Count::Values>>(chargeC, charge);
	_network.make<Constant<CountConnector, Count::Values>>(neutral,
	                                                       neutralHydrogens);

	_network.make<CountAdder>(absent, weak, absentPlusWeak);
	_network.make<CountAdder>(strong, absentPlusWeak, notBroken);
	_network.make<CountAdder>(neutral, chargeC, strong);

	// While these are null the atom counts as unprepared, and mutualExclusions() and
	// trappedAdder() return without doing anything.
	_charge = chargeC;
	_neutralHydrogens = neutral;
	_strongCount = strong;
	_weakCount = weak;
	_presentCount = present;
	_absentCount = absent;
	_notBrokenCount = notBroken;

	for (BondPair const &pair : _bonds)
	{
		if (!pair.second)
		{
			continue;
		}
		_network.make<StricterBond>(pair.second, [](Bond::Values const &v)
		{
			return (v & (Bond::Weak | Bond::Strong)) && !(v & Bond::Broken);
		}, Bond::Present);
	}

	CountProbe *cp = _network.add_probe(new CountProbe(*_charge, _atom));
	cp->_size = 25;
	Network *network = &_network;
	::Atom *atom = _atom;
	// Set after the constraints above, so their first narrowing of the charge is not printed by
	// it. It captures plain pointers, which must stay valid for as long as the charge can change.
	_charge->_changeCallback = [network, atom, cp]()
	{
		network->out() << atom->desc() << " charge: " << cp->display()
		               << std::endl;
	};
}

// Leaves out pairs without a connector, because the adders dereference each entry.
std::vector<Coordinated::BondConnector *> Coordinated::bonds_only() const
{
	std::vector<BondConnector *> bonds;
	for (BondPair const &pair : _bonds)
	{
		if (pair.second)
		{
			bonds.push_back(pair.second);
		}
	}
	return bonds;
}

// Returns the first bond whose partner is a symmetry copy of the given atom, or an empty pair,
// whose null connector tells the caller that there is none.
BondPair Coordinated::bondedSymmetricAtom(::Atom *atom)
{
	BondPair found;
	for (BondPair const &pair : _bonds)
	{
		_network.out() << pair << " ";
		if (pair.first && pair.first->symmetrySource() == atom)
		{
			found = pair;
			break;
		}
	}
	_network.out() << std::endl;
	return found;
}

// A bond from this atom to a copy of B must equal the bond from B to a copy of this atom. A
// missing mirror marks this atom as failed, but the remaining bonds are still tied.
void Coordinated::equilibrateBonds()
{
	for (BondPair const &pair : _bonds)
	{
		::Atom *source = pair.first ? pair.first->symmetrySource() : nullptr;
		if (!source || !pair.second)
		{
			continue;
		}
		Coordinated *other = _network.coordinated(source);
		BondPair mirror = other ? other->bondedSymmetricAtom(_atom)
		                        : BondPair();
		if (mirror.second)
		{
			_network.make<EqualBonds>(pair.second, mirror.second);
		}
		else
		{
			_failed = true;
		}
	}
}

template <class Adder>
void Coordinated::trappedAdder(CountConnector *count, std::string const &name)
{
	if (!count)
	{
		return;
	}
	// Collected outside the try so that the handler can still report the number of bonds.
	std::vector<BondConnector *> bonds = bonds_only();
	try
	{
		_network.make<Adder>(bonds, count, _network.out());
	}
	catch (std::runtime_error const &err)
	{
		// By now the adder has withdrawn its own assertions, so this prints the count as it stood
		// without them.
		_network.out() << "Adding " << name << " problem: "
		               << to_string(count->value()) << " for "
		               << bonds.size() << " bonds." << std::endl;
		_network.out() << "\tThey are: " << _bonds << std::endl;
		throw std::runtime_error(err.what());
	}
}

// Call it once the bonds are complete, with the possible hydrogens from mutualExclusions(),
// because each adder copies the list. For example, if one of three undecided bonds can no longer
// be strong and the strong count is 2, both others become strong. The first failure skips the
// remaining adders but keeps those already made; it is recorded in _failed and not passed on to
// the caller.
void Coordinated::attachAdderConstraints()
{
	_network.out() << "Adding adder constraints to " << _atom->desc()
	               << std::endl;
	try
	{
		trappedAdder<BondAdder<Bond::Strong>>(_strongCount, "strong adder");
		trappedAdder<BondAdder<Bond::Weak>>(_weakCount, "weak adder");
		trappedAdder<BondAdder<Bond::Absent>>(_absentCount, "absent adder");
		trappedAdder<BondAdder<Bond::Present>>(_presentCount,
		                                       "present adder");
		trappedAdder<BondAdder<Bond::NotBroken>>(_notBrokenCount,
		                                         "not broken adder");
	}
	catch (std::runtime_error const &err)
	{
		_failed = true;
		_network.out() << "Could not initialise adder constraints on "
		               << _atom->desc() << " as they are immediately violated"
		               << std::endl;
		_network.out() << "\t -> " << err.what() << std::endl;
		_probe->_colour = glm::vec3(0.f, 0.6f, 0.f);
	}
}

}
