#ifndef KELVO_ATOMS_FROM_SEQUENCE_H
#define KELVO_ATOMS_FROM_SEQUENCE_H

#include "core/atoms/ResidueId.h"

#include <string>
#include <vector>

class AtomGroup;
class GeometryTable;
class Sequence;

/** Builds an ideal atom model of a residue sequence from the geometry
 *  dictionary: heavy atoms, peptide bonds, the other restraints, starting
 *  torsions (peptide bonds trans, the rest 0) and positions. */
class AtomsFromSequence
{
public:
	/** One residue to build: its id and three-letter code. */
	struct Entry
	{
		ResidueId id;
		std::string code;
	};

	/** With termini, the first and last residues are built as chain ends. */
	AtomsFromSequence(Sequence &sequence, bool termini);
	AtomsFromSequence(std::vector<Entry> residues, bool termini)
	: _residues(std::move(residues)), _termini(termini) {}
	~AtomsFromSequence() = default;

	GeometryTable *geometry();

	/** A new group owned by the caller, owning its restraints. Residues
	 *  whose code is not three letters, or is UNK, are skipped, and no
	 *  peptide bond is made across one. */
	AtomGroup *atoms();

private:
	std::vector<Entry> _residues;
	bool _termini = true;
};

#endif
