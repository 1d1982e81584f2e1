#ifndef KELVO_ATOM_CONTENT_H
#define KELVO_ATOM_CONTENT_H

#include "core/atoms/AtomGroup.h"

#include <map>
#include <string>
#include <vector>

class Chain;

/** Everything a model file yields: owns its atoms (and, once built, the
 *  restraints among them) and splits them into one chain per chain id. */
class AtomContent : public AtomGroup
{
public:
	AtomContent() = default;
	/** Takes the group's atoms and restraint ownership, then groups by chain. */
	explicit AtomContent(AtomGroup &group);
	~AtomContent() override;

	void groupByChain();

	std::vector<Chain *> &chains() { return _chains; }
	Chain *chain(std::string id);

private:
	std::vector<Chain *> _chains;
	std::map<std::string, Chain *> _chainMap;
};

#endif
