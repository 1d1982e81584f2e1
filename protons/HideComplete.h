#ifndef KELVO_HNET_HIDE_COMPLETE_H
#define KELVO_HNET_HIDE_COMPLETE_H

#include <cstddef>
#include <list>
#include <map>

class Atom;
class AtomProbe;
class Network;
class Probe;

/** Hides the groups of atom probes, joined by settled candidate hydrogens,
 *  in which nothing is left to choose. A group holding a contradiction is
 *  never hidden: the user must see where the network has no solution. */
class HideComplete
{
public:
	explicit HideComplete(Network &network) : _network(network) {}

	void operator()(bool hide)
	{
		if (hide)
		{
			hide_closed();
		}
	}

	void hide_closed();
private:
	typedef std::map<AtomProbe *, bool> Checked;

	void add_if_unchecked(Atom *atom, Checked &checked,
	                      std::list<AtomProbe *> &stack);
	bool add_connected_hydrogens(Checked &checked, Atom *atom,
	                             std::list<AtomProbe *> &stack,
	                             std::list<Probe *> &group);
	bool add_next_unchecked_probe(Checked &checked,
	                              std::list<AtomProbe *> &stack);

	Network &_network;
	/* probes before it are all checked: the walk never starts over */
	size_t _next = 0;
};

#endif
