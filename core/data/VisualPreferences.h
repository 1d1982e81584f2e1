// How an entity's molecules are drawn: the C-alpha trace (ribbon and
// helices) on or off, and which atoms are balls and thick bonds: every
// atom, or the side-chain atoms of listed residues (master numbering).
// A plain value, copied member by member.
#ifndef KELVO_DATA_VISUAL_PREFERENCES_H
#define KELVO_DATA_VISUAL_PREFERENCES_H

#include "core/atoms/ResidueId.h"
#include "core/data/TabulatedData.h"

#include <vector>

class Atom;
class Instance;

class VisualPreferences
{
public:
	VisualPreferences() = default;

	/** With an instance, the atom's residue is looked up in master
	 *  numbering through it; an atom it maps to no master residue is not
	 *  picked. Main-chain atoms are never picked by residue. */
	bool isBallStickAtom(const Atom *atom, Instance *instance) const;
	std::vector<Atom *> selectBallStickAtoms(const std::vector<Atom *> &atoms,
	                                         Instance *instance) const;
	/** "Residue number" and "Ball-and-stick" ("Yes"), one row per residue. */
	TabulatedData asData() const;

	bool showsCAlpha() const { return _cAlpha; }
	void setShowsCAlpha(bool show) { _cAlpha = show; }
	bool ballAndStick() const { return _ballAndStick; }
	void setBallAndStick(bool all) { _ballAndStick = all; }
	const std::vector<ResidueId> &residues() const { return _residues; }
	std::vector<ResidueId> &residues() { return _residues; }
	void setResidues(const std::vector<ResidueId> &ids) { _residues = ids; }
	/** Appends a copy; a residue already listed is listed again. */
	void addBallStickResidue(const ResidueId &id) { _residues.push_back(id); }

private:
	bool _cAlpha = true;
	bool _ballAndStick = true;
	std::vector<ResidueId> _residues;
};

#endif
