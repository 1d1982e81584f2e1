#ifndef KELVO_TESTS_ATOMS_FIXTURES_H
#define KELVO_TESTS_ATOMS_FIXTURES_H

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <memory>
#include <string>
#include <vector>

/* A group that owns its restraints, plus the atoms it lists, freed
 * together (the group first, since it deletes restraints that the atoms
 * still list). */
struct OwnedAtoms
{
	std::unique_ptr<AtomGroup> group{new AtomGroup()};
	std::vector<std::unique_ptr<Atom>> atoms;

	OwnedAtoms() { group->setOwnsBondstraints(true); }
	~OwnedAtoms() { group.reset(); }

	Atom *add(const std::string &code, const std::string &name,
	          const std::string &res, glm::vec3 pos,
	          const std::string &element = "", const std::string &chain = "A",
	          bool het = false)
	{
		Atom *a = new Atom();
		a->setCode(code);
		a->setAtomName(name);
		a->setResidueId(res);
		a->setHetatm(het);
		a->setChain(chain);
		a->setElementSymbol(element.empty() ? name.substr(0, 1) : element);
		a->setInitialPosition(pos, 20);
		atoms.emplace_back(a);
		group->add(a);
		return a;
	}
};

/* Reads the first model of a PDB file with gemmi into owned atoms, as the
 * coordinate reader will: names, codes, residue ids, chains, elements,
 * hetero flags and positions (first alternate location only). */
void read_pdb_atoms(const std::string &path, OwnedAtoms &out);

#endif
