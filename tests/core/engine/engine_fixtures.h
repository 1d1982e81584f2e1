#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

// Atoms of one chain of a deposited structure, knotted with the standard
// dictionary; the group owns the restraints, the fixture the atoms.
struct KnottedChain
{
	std::unique_ptr<AtomGroup> group;
	std::vector<std::unique_ptr<Atom>> atoms;

	KnottedChain(const std::string &file, const std::string &chain);
	~KnottedChain() { group.reset(); }
};

std::string engine_data(const char *name);
