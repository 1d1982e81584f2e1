/*
 * Walks the atom probes in groups, depth first, and sets the alpha of a whole group to -1 when
 * nothing in it is open. hide_closed takes a start from add_next_unchecked_probe, and
 * add_connected_hydrogens then feeds the stack with the atoms at the ends of settled hydrogens.
 * The checked map, shared by the helpers, keeps an atom probe from entering a second group.
 */
#include "protons/HideComplete.h"

#include "protons/Network.h"
#include "protons/Probe.h"

namespace
{
void make_hidden(std::list<Probe *> probes)
{
	for (Probe *probe : probes)
	{
		probe->setAlpha(-1);
	}
}
}

void HideComplete::add_if_unchecked(Atom *atom, Checked &checked,
                                    std::list<AtomProbe *> &stack)
{
	auto it = _network._atomToProbe.find(atom);
	if (it == _network._atomToProbe.end() || checked[it->second])
	{
		return;
	}
	// Marked along with the push, so that a probe reached through two hydrogens is not stacked
	// twice.
	stack.push_back(it->second);
	checked[it->second] = true;
}

bool HideComplete::add_connected_hydrogens(Checked &checked, Atom *atom,
                                           std::list<AtomProbe *> &stack,
                                           std::list<Probe *> &group)
{
	auto it = _network._atomToHydrogenProbes.find(atom);
	if (it == _network._atomToHydrogenProbes.end())
	{
		return true;
	}
	for (HydrogenProbe *h : it->second)
	{
		if (!h->is_certain() || h->is_contradiction())
		{
			return false;
		}
		// A hydrogen inside the group is met from both ends and listed twice, which only sets its
		// alpha twice.
		group.push_back(h);
		add_if_unchecked(h->_first->_atom, checked, stack);
		add_if_unchecked(h->_second->_atom, checked, stack);
	}
	return true;
}

/* The network's list order, not the map's address order, picks the next
 * group's start, so every run walks alike. */
bool HideComplete::add_next_unchecked_probe(Checked &checked,
                                            std::list<AtomProbe *> &stack)
{
	for (; _next < _network._atomProbes.size(); _next++)
	{
		AtomProbe *probe = _network._atomProbes[_next].get();
		if (!checked[probe])
		{
			stack.push_back(probe);
			checked[probe] = true;
			return true;
		}
	}
	return false;
}

void HideComplete::hide_closed()
{
	if (_network._atomProbes.empty())
	{
		return;
	}

	_next = 0;
	Checked checked;
	for (auto &probe : _network._atomProbes)
	{
		checked[probe.get()] = false;
	}
	std::list<AtomProbe *> stack;
	std::list<Probe *> group;

	add_next_unchecked_probe(checked, stack);
	bool settled = true;
	while (!stack.empty())
	{
		AtomProbe *p = stack.back();
		stack.pop_back();
		group.push_back(p);

		bool certain = p->is_certain() && !p->is_contradiction();
		// Called before the && below, which would skip the call, and so the neighbours, once the
		// group is unsettled.
		bool hydrogens = add_connected_hydrogens(checked, p->_atom, stack,
		                                         group);
		settled = settled && certain && hydrogens;

		// The group is complete only when the stack runs dry.
		if (!stack.empty())
		{
			continue;
		}
		if (settled)
		{
			make_hidden(group);
		}
		group.clear();
		if (!add_next_unchecked_probe(checked, stack))
		{
			break;
		}
		settled = true;
	}
}
