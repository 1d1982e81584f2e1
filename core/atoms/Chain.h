#ifndef KELVO_CHAIN_H
#define KELVO_CHAIN_H

#include "core/atoms/AtomGroup.h"

#include <string>

/** The atoms of one chain id. Admits only atoms of its chain and takes
 *  over their angles, hyper values and the torsions that stay inside the
 *  chain. Never deletes its atoms. */
class Chain : public AtomGroup
{
public:
	explicit Chain(std::string id) : _chainId(std::move(id)) {}
	~Chain() override = default;

	void add(Atom *atom) override;
	const std::string &chainId() const { return _chainId; }

	/** Grows an atom graph over every piece of two atoms or more, from its
	 *  lowest-numbered anchor, so a broken piece is found early. */
	void assignMainChain();

private:
	std::string _chainId;
};

#endif
