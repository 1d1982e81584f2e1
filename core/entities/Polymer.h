#ifndef KELVO_POLYMER_H
#define KELVO_POLYMER_H

#include "core/entities/Instance.h"

#include <memory>
#include <set>
#include <string>

class Chain;
class Sequence;
class SequenceComparison;

/** The chain or chains of one model assigned to a polymer entity, with a
 *  sequence of their own mapped residue by residue onto the entity's
 *  master. Stores the torsion angles extracted from the atoms in that
 *  sequence's residues. A plain value, held by its model. */
class Polymer : public Instance
{
public:
	Polymer();
	/** Maps the sequence onto the master of the entity of that name (when
	 *  there is one) and harvests the differences as mutations. */
	Polymer(std::string modelId, std::string chainId, std::string entityId,
	        Sequence *sequence);
	Polymer(const Polymer &other);
	/** A copy that takes the other's sequence instead of copying it; the
	 *  other is left an empty sequence. */
	Polymer(Polymer &&other);
	Polymer &operator=(const Polymer &other);
	~Polymer() override;

	/** The model id, "_" and the chain ids in order: m1_AB. */
	std::string id() const override { return model_chain_id(); }
	std::string desc() const override { return id(); }
	std::string model_chain_id() const;
	std::string chain_id_str() const;
	const std::set<std::string> &chainIds() const { return _chainIds; }
	/** For the state-file reader. */
	void setChainIds(const std::set<std::string> &ids) { _chainIds = ids; }
	void setTransforms(const std::map<std::string, glm::mat4> &transforms)
	{ _transforms = transforms; }
	bool hasSequence() const override { return true; }
	bool isProlined() const override { return _prolined; }
	void setProlined(bool prolined) { _prolined = prolined; }
	int completenessScore() const override;
	Sequence *sequence() { return _sequence.get(); }
	/** The cached entity, without a lookup. */
	Entity *polymerEntity() const { return _entity; }

	Residue *equivalentMaster(const ResidueId &id) override;
	Residue *equivalentLocal(Residue *master) override;
	Residue *equivalentLocal(const ResidueId &master) override;
	Residue *localForLocalId(const ResidueId &id) override;
	bool atomBelongsToInstance(Atom *atom) override;

	void grabTorsions(RTAngles &angles, kelvo::TorsionType type) override;
	std::vector<ResidueTorsion> residueTorsionList() override;
	void putTorsionRefsInSequence(Chain *chain);
	/** Writes the stored angles (refined polymers only) into the
	 *  parameters of the polymer's chains, then the anchor transforms. */
	void insertTorsionAngles(AtomContent *content) override;
	/** Stores each torsion's angle measured on the calculated atoms (its
	 *  value, once refined), as the second angle when asked. */
	void extractTorsionAngles(AtomContent *content, bool second) override;

	/** Joins another polymer of the same entity onto this one's end, with
	 *  placeholders for the residues missing between them. */
	void mergeWith(Polymer *other);

	std::map<Atom *, Atom *> mapAtoms(Polymer *other) override;
	Atom *equivalentForAtom(Polymer *other, Atom *atom) override;
	using Instance::equivalentForAtom;
	Atom *atomForIdentifier(const Atom3DPosition &id) override;
	/** One position per header, superposed onto the reference (which the
	 *  caller has loaded), NaN where this polymer lacks the atom. Kept per
	 *  reference until either polymer's torsions or atoms change or the
	 *  headers grow or shrink. */
	std::vector<Posular>
	atomPositionList(Instance *reference, const std::vector<Atom3DPosition> &ids,
	                 std::map<ResidueId, int> &residueIndex) override;

private:
	void harvestMutations(SequenceComparison *comparison);

	std::set<std::string> _chainIds;
	bool _prolined = true;
	std::unique_ptr<Sequence> _sequence;
};

/** The part of a text after its last ':' (the whole text without one). */
std::string get_desc(std::string text);

#endif
