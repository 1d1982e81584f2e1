#ifndef KELVO_CHAIN_H
#define KELVO_CHAIN_H

#include "core/atoms/AtomGroup.h"

#include <mutex>
#include <string>

class Sequence;

/** The atoms of one chain id. Admits only atoms of its chain and takes
 *  over their angles, hyper values and the torsions that stay inside the
 *  chain. Never deletes its atoms. */
class Chain : public AtomGroup
{
public:
	explicit Chain(std::string id) : _chainId(std::move(id)) {}
	~Chain() override;

	void add(Atom *atom) override;
	const std::string &chainId() const { return _chainId; }

	/** Grows an atom graph over every piece of two atoms or more, from its
	 *  lowest-numbered anchor, so a broken piece is found early. */
	void assignMainChain();

	/** The chain's residues over its pieces joined by preferred bonds,
	 *  with fillers (code " ") for the numbers missing between pieces;
	 *  built on first use and kept; owned by the chain. Any thread may
	 *  ask: the first builds it while the others wait. */
	Sequence *fullSequence();

private:
	std::string _chainId;
	Sequence *_fullSequence = nullptr;
	std::mutex _sequenceMutex;
};

#endif
