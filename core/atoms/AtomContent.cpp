/*
 * Takes over a group's atoms and restraint ownership, builds one chain for each distinct chain id,
 * and deletes atoms and chains on destruction.
 */
#include "core/atoms/AtomContent.h"
#include "core/atoms/Atom.h"
#include "core/atoms/Chain.h"

#include <set>

AtomContent::AtomContent(AtomGroup &group) : AtomGroup(group)
{
	group.giveBondstraintOwnership(this);
	groupByChain();
}

AtomContent::~AtomContent()
{
	for (Atom *atom : _atoms)
	{
		delete atom;
	}
	for (Chain *c : _chains)
	{
		delete c;
	}
}

void AtomContent::groupByChain()
{
	// The set yields each id once and in sorted order, so the chains are built and listed by id.
	std::set<std::string> ids;
	for (Atom *atom : _atoms)
	{
		ids.insert(atom->chain());
	}

	for (const std::string &id : ids)
	{
		Chain *c = new Chain(id);
		for (Atom *atom : _atoms)
		{
			*c += atom;
		}
		c->assignMainChain();
		_chains.push_back(c);
		_chainMap[id] = c;
	}
}

Chain *AtomContent::chain(std::string id)
{
	auto it = _chainMap.find(id);
	return it == _chainMap.end() ? nullptr : it->second;
}
