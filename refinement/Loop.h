// One run of residues that a polymer's model lacks between two residues it
// has: where the run lies in the alignment of the entity's sequence with
// the polymer's, the letters to build, and the residue number just before
// it. Plain record.
#ifndef KELVO_REFINEMENT_LOOP_H
#define KELVO_REFINEMENT_LOOP_H

#include <string>

class Atom;
class Polymer;

struct Loop
{
	int start = 0;         // first alignment position of the gap
	int end = 0;           // alignment position just past the gap
	std::string sequence;  // one-letter codes of the missing residues
	int residueBefore = 0; // the instance residue just before the gap
	Polymer *polymer = nullptr;

	int lastResidue() const { return residueBefore + end - start; }
};

// Whether an atom lies in the rebuilt residues (residue number alone).
bool atom_in_loop(const Atom *atom, const Loop *loop);

#endif
