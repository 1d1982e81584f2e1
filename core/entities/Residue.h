#ifndef KELVO_RESIDUE_H
#define KELVO_RESIDUE_H

#include "core/atoms/ResidueId.h"
#include "core/entities/TorsionRef.h"

#include <set>
#include <string>
#include <vector>

class Sequence;

/** One residue of a Sequence: its id, three-letter code and chain, the
 *  torsions stored for it (one per description, kept sorted by description
 *  in one flat vector, so a table read walks them in memory order) and the
 *  atom names those torsions use. A residue made without arguments is a placeholder: it
 *  stands for no modelled residue. Copied with every field. */
class Residue
{
public:
	/** The placeholder: residue 1, empty code and chain. */
	Residue() : _nothing(true) {}
	Residue(ResidueId id, std::string code, std::string chain)
	: _id(std::move(id)), _code(std::move(code)), _chain(std::move(chain)) {}

	const ResidueId &id() const { return _id; }
	const std::string &code() const { return _code; }
	const std::string &chain() const { return _chain; }
	bool nothing() const { return _nothing; }
	void setNothing(bool nothing) { _nothing = nothing; }
	Sequence *sequence() const { return _sequence; }
	void setSequence(Sequence *sequence) { _sequence = sequence; }

	/** Code and residue number, never the insertion code: ALA23, ALA-3. */
	std::string desc() const;
	/** The residue table's letter as it gives it (lower case for modified
	 *  residues); "X" where it has none. */
	std::string one_letter_code() const;

	bool hasTorsionRef(const TorsionRef &ref) const;
	/** Keeps an existing reference of the same description. */
	void addTorsionRef(const TorsionRef &ref);
	void replaceTorsionRef(const TorsionRef &ref);
	/** The reference named in either direction, or the empty one. */
	TorsionRef copyTorsionRef(const std::string &desc) const;
	/** False, changing nothing, when no such torsion is held. */
	bool supplyRefinedAngle(std::string desc, double angle, bool second);
	size_t torsionCount() const { return _refs.size(); }
	/** Sorted by description, one per description. */
	const std::vector<TorsionRef> &torsionRefs() const { return _refs; }

	/** Refills the atom names from the torsion descriptions. */
	void housekeeping();
	const std::set<std::string> &atomNames() const { return _atomNames; }

private:
	ResidueId _id;
	std::string _code;
	std::string _chain;
	bool _nothing = false;
	Sequence *_sequence = nullptr;
	std::vector<TorsionRef>::const_iterator findRef(const std::string &desc) const;

	std::vector<TorsionRef> _refs;
	std::set<std::string> _atomNames;
};

/** The residue table's one-letter code for a three-letter code, ' ' when
 *  the table lacks the code or gives it no letter. */
char tabulated_letter(const std::string &code);

#endif
