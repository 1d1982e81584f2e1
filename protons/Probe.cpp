/*
 * Turns the current value sets of network variables into what a view can show: a short text or an
 * image name, with flags for settled and impossible. Constructors hang each hydrogen on its two
 * atoms and each bond on its two ends, and setAlpha and the flags of an atom walk down those
 * links. Values are read from the connectors on each call, so answers change as the network
 * narrows.
 */
#include "protons/Probe.h"

#include "core/atoms/Atom.h"

// A probe hanging on two others, as a hydrogen between two atoms does, is reached from either and
// keeps the alpha set last. The recursion relies on the links having no cycle.
void Probe::setAlpha(float alpha)
{
	_alpha = alpha;
	for (Probe *probe : _probes)
	{
		probe->setAlpha(alpha);
	}
	sendResponse("alpha", this);
}

AtomProbe::AtomProbe(hnet::Connector<hnet::Atom::Values> &connector,
                     Atom *atom, std::string text)
: _connector(connector), _text(text)
{
	_atom = atom;
	if (atom)
	{
		_position = atom->initialPosition();
		_colour = (atom->code() == "HOH") ? glm::vec3(0.f) : glm::vec3(-0.3f);
	}
}

std::string AtomProbe::display()
{
	if (!_text.empty())
	{
		return _text;
	}
	// Only a single remaining element gets its letter: a set of O and N, value 3, falls through to
	// "?".
	switch (_connector.value())
	{
	case 0: return "!";
	case hnet::Atom::O: return "O";
	case hnet::Atom::N: return "N";
	case hnet::Atom::S: return "S";
	default: return "?";
	}
}

bool AtomProbe::is_certain()
{
	// An empty set also counts as certain, so a contradiction has to be asked for separately.
	bool certain = hnet::certain(_connector.value());
	for (Probe *probe : _probes)
	{
		certain = probe->is_certain() && certain;
	}
	return certain;
}

bool AtomProbe::is_contradiction()
{
	bool contradiction = (_connector.value() == 0);
	for (Probe *probe : _probes)
	{
		contradiction = probe->is_contradiction() || contradiction;
	}
	return contradiction;
}

HydrogenProbe::HydrogenProbe(hnet::Connector<hnet::Hydrogen::Values> &c,
                             AtomProbe &first, AtomProbe &second)
: _connector(c), _first(&first), _second(&second)
{
	_position = (first.position() + second.position()) / 2.f;
	first.register_probe(this);
	second.register_probe(this);
}

std::string HydrogenProbe::display()
{
	switch (_connector.value())
	{
	case 0: return "!";
	case hnet::Hydrogen::Absent: return " ";
	case hnet::Hydrogen::Present: return "H";
	default: return "?";
	}
}

bool HydrogenProbe::is_certain()
{
	return hnet::certain(_connector.value());
}

bool HydrogenProbe::is_contradiction()
{
	return _connector.value() == 0;
}

BondProbe::BondProbe(hnet::Connector<hnet::Bond::Values> &connector,
                     Probe &first, Probe &second)
: _connector(connector), _first(&first), _second(&second)
{
	_position = first.position();
	first.register_probe(this);
	second.register_probe(this);
}

std::string BondProbe::display()
{
	// Mixed sets without a case, such as NotAbsent (14), share the default image with the empty
	// set.
	switch (_connector.value())
	{
	case hnet::Bond::Absent:
	case hnet::Bond::Broken:
	case hnet::Bond::NotPresent:
		return "transparency";
	case hnet::Bond::Weak: return "weak_bond";
	case hnet::Bond::Strong: return "strong_bond";
	case hnet::Bond::Present: return "present_bond";
	default: return "unassigned_bond";
	}
}

bool BondProbe::is_certain()
{
	return hnet::certain(_connector.value());
}

bool BondProbe::is_contradiction()
{
	return _connector.value() == 0;
}

CountProbe::CountProbe(hnet::Connector<hnet::Count::Values> &connector,
                       Atom *atom)
: _connector(connector)
{
	_atom = atom;
}

std::string CountProbe::display()
{
	std::string out;
	// Bits 0, 2 and 16 give "0/2/-1"; an empty set gives an empty string.
	for (int v : hnet::possible_values(_connector.value()))
	{
		out += (out.empty() ? "" : "/") + std::to_string(v);
	}
	return out;
}

bool CountProbe::is_certain()
{
	return hnet::certain(_connector.value());
}

bool CountProbe::is_contradiction()
{
	return _connector.value() == 0;
}
