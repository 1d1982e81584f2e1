#ifndef KELVO_INSTANCE_H
#define KELVO_INSTANCE_H

class AtomGroup;
class Entity;
class Residue;
class ResidueTorsion;
struct ResidueId;

/** One occurrence of an entity in a model. Only what residue and torsion
 *  identities ask of it is here; polymers and ligands answer it. */
class Instance
{
public:
	virtual ~Instance() = default;

	virtual Entity *entity() = 0;
	/** The master residue equivalent to this instance's residue of that id. */
	virtual Residue *equivalentMaster(const ResidueId &id) = 0;
	/** This instance's residue equivalent to a master residue. */
	virtual Residue *equivalentLocal(Residue *master) = 0;
	/** This instance's own residue with that id. */
	virtual Residue *localForLocalId(const ResidueId &id) = 0;
	/** True for a polymer, false for a ligand. */
	virtual bool hasSequence() const = 0;
	virtual Residue *localResidueForResidueTorsion(const ResidueTorsion &rt) = 0;

	/** Every load is paired with an unload; the atoms live in between. */
	virtual void load() = 0;
	virtual void unload() = 0;
	virtual AtomGroup *currentAtoms() = 0;
};

#endif
