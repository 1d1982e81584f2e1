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

// Writes the ATOM records of `chains` from residue `firstResidue` up to
// `lastResidue` of a PDB deposit to a file of this process's own (the tests
// of one program run side by side) and returns its path; the caller
// removes it.
std::string deposit_excerpt(const char *name, const std::string &chains, int lastResidue,
                            int firstResidue = -9999);

// Under the sanitizers the refinement tests run a smaller share of the same
// work, on the same code paths and threads.
#ifdef KELVO_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
