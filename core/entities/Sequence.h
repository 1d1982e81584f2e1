#ifndef KELVO_SEQUENCE_H
#define KELVO_SEQUENCE_H

#include "core/entities/IndexedSequence.h"
#include "core/entities/Residue.h"
#include "core/entities/TorsionType.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class Atom;
class AtomGroup;
class Atom3DPosition;
class Entity;
class RTAngles;
class ResidueTorsion;
class SequenceComparison;

/** The ordered residues of a master sequence or of one polymer, with the
 *  polymer's mapping onto its entity's master sequence: a master list
 *  parallel to the residues (a copy of each one's master residue, or a
 *  placeholder) that survives saving, and residue maps rebuilt from it.
 *
 *  Residues live in a deque, so pointers to them stay valid as residues
 *  are appended. Changed only by the thread that owns the polymer or
 *  entity; the maps are rebuilt lazily by readers, so it must not be read
 *  from two threads while they are still empty. */
class Sequence : public IndexedSequence
{
public:
	Sequence() = default;
	/** One residue per letter, numbered offset + 1 on, chain " ". Letters
	 *  that name no amino acid (J, non-letters) become UNK. */
	Sequence(std::string letters, int offset = 0);
	/** The chain read from the structure starting at the anchor. */
	explicit Sequence(Atom *anchor);
	Sequence(const Sequence &other);
	Sequence &operator=(const Sequence &) = delete;
	~Sequence() override = default;

	/** Points every residue here and rebuilds the id map. */
	void housekeeping();
	Sequence &operator+=(const Residue &residue);
	Sequence &operator+=(Sequence *other);

	/** One letter per residue; modified residues give their parent's
	 *  upper-case letter, so they align as the residue they stand for;
	 *  "X" where the table has none and for placeholders. */
	std::string str() const;
	size_t torsionCount() const;
	size_t modelledResidueCount() const;
	size_t size() const { return _residues.size(); }
	std::deque<Residue> &residues() { return _residues; }
	std::deque<Residue> &masterList() { return _master; }
	Atom *anchor() const { return _anchor; }

	size_t rowCount() override { return 1; }
	size_t entryCount() override { return _residues.size(); }
	Residue *residue(int row, int index) override;
	bool hasResidue(int row, int index) override;
	std::string displayString(int row, int index) override;

	/** First residue whose id equals (blank and empty codes alike). */
	Residue *residueLike(const ResidueId &id);
	/** The residue the id map holds under exactly this id, or null. */
	Residue *residueForId(const ResidueId &id);
	bool torsionByName(std::string name, Residue **out);

	Entity *entity();
	void setEntity(Entity *entity);
	const std::string &entityName() const { return _entityName; }
	/** Names the entity, found when first asked (as read from a file). */
	void setEntityName(const std::string &name)
	{ _entityName = name; _entity = nullptr; }

	/** Aligns the entity's master sequence (first) with this one; the
	 *  caller owns the comparison. */
	SequenceComparison *newComparison();
	void mapFromMaster(SequenceComparison *comparison);
	void remapFromMaster();
	Residue *master_residue(Residue *local);
	Residue *local_residue(Residue *master);
	void addBufferResidue();

	void addAtomPositionHeaders(std::vector<Atom3DPosition> &out,
	                            bool mainChainOnly);
	/** Headers of every torsion that names no hydrogen. */
	void addResidueTorsions(std::vector<ResidueTorsion> &out);
	/** Fills the entries whose master residue maps to one of ours with our
	 *  stored angle of that kind, NaN where we hold no such torsion; other
	 *  entries keep their values. */
	void torsionsFromMapped(RTAngles &angles, kelvo::TorsionType kind);

	/** Ideal atoms for these residues, built with chain ends. */
	AtomGroup *convertToAtoms();
	/** 2n + 1 residues centred on the id, or an empty sequence. */
	Sequence fragment(ResidueId id, int n);

private:
	void findSequence();

	std::deque<Residue> _residues;
	std::deque<Residue> _master;
	std::map<ResidueId, Residue *> _idMap;
	std::map<Residue *, Residue *> _local2Master;
	std::map<Residue *, Residue *> _master2Local;
	Atom *_anchor = nullptr;
	Entity *_entity = nullptr;
	std::string _entityName;
};

#endif
