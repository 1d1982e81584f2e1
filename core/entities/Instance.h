#ifndef KELVO_INSTANCE_H
#define KELVO_INSTANCE_H

#include "core/data/DataFloat.h"
#include "core/data/HasMetadata.h"
#include "core/data/Posular.h"
#include "core/entities/TorsionType.h"
#include "core/utils/edition.h"

#include <glm/glm.hpp>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Atom;
class Atom3DPosition;
class AtomContent;
class AtomGroup;
class Entity;
class Interface;
class Ligand;
class Model;
class Parameter;
class Metadata;
class Polymer;
class RAFloats;
class RTAngles;
class Residue;
class ResidueTorsion;
struct ResidueId;

/** One occurrence of an entity in a model: a polymer or a ligand. It knows
 *  its model and entity by name and finds them lazily. While its model is
 *  loaded it owns its own subset of the model's atoms; between loads it
 *  keeps only what it stored (anchor transformations, and the torsion
 *  angles its kind keeps).
 *
 *  No lock of its own: the subset is built and wiped under its model's
 *  mutex, and everything else is touched by the thread that holds a load
 *  of the model. Resolve model() before sharing an instance with threads. */
class Instance : public HasMetadata
{
public:
	Instance();
	/** Copies ids, caches, transforms and position lists, never the atom
	 *  subset: a copy builds its own at its model's next load. */
	Instance(const Instance &other);
	Instance &operator=(const Instance &other);
	virtual ~Instance();

	/** Unique text id; base: empty. */
	std::string id() const override { return ""; }
	virtual std::string desc() const { return ""; }
	bool displayable() const override { return true; }
	/** The model's row (by model name, else file name) with this
	 *  instance's own row laid over it, read from the table given or, for
	 *  null, from the master table; empty when neither has one. */
	KeyValues metadata(Metadata *source) const override;
	/** True for a polymer, false for a ligand. */
	virtual bool hasSequence() const = 0;

	const std::string &modelId() const { return _modelId; }
	void setModelId(const std::string &id) { _modelId = id; _model = nullptr; }
	const std::string &entityId() const { return _entityId; }
	void setEntityId(const std::string &id) { _entityId = id; _entity = nullptr; }

	/** The cached model, else the model of the lower-cased id. */
	Model *model();
	/** The cached entity, else the entity of exactly this name. */
	virtual Entity *entity();
	/** Looks both up again; a name no longer known clears the cache. A
	 *  model that owns the instance links it again itself. */
	void housekeeping();
	void setModel(Model *model) { _model = model; }
	int loadCount();

	/* residue correspondence: base answers null */
	virtual Atom *equivalentForAtom(Polymer *other, Atom *atom);
	virtual Atom *equivalentForAtom(Ligand *other, Atom *atom);
	Atom *equivalentForAtom(Instance *other, Atom *atom);
	virtual Atom *atomForIdentifier(const Atom3DPosition &id);
	/** The master residue equivalent to this instance's residue of that id. */
	virtual Residue *equivalentMaster(const ResidueId &id);
	/** This instance's residue equivalent to a master residue. */
	virtual Residue *equivalentLocal(Residue *master);
	virtual Residue *equivalentLocal(const ResidueId &master);
	/** This instance's own residue with that id. */
	virtual Residue *localForLocalId(const ResidueId &id);
	virtual std::map<Atom *, Atom *> mapAtoms(Polymer *other);
	virtual Residue *localResidueForResidueTorsion(const ResidueTorsion &rt);

	virtual bool isProlined() const { return true; }
	virtual int completenessScore() const { return 0; }
	virtual void insertTorsionAngles(AtomContent *atoms) {}
	virtual void extractTorsionAngles(AtomContent *atoms, bool second) {}
	virtual std::vector<ResidueTorsion> residueTorsionList();
	virtual bool atomBelongsToInstance(Atom *atom) { return false; }
	virtual void grabTorsions(RTAngles &angles, kelvo::TorsionType type) {}
	virtual std::vector<Posular>
	atomPositionList(Instance *reference, const std::vector<Atom3DPosition> &ids,
	                 std::map<ResidueId, int> &residueIndex);

	/** Every load is paired with an unload; the atoms live in between. A
	 *  load takes its model's full load. Throws when the model is unknown. */
	virtual void load();
	virtual void unload();
	/** Unloads; true when that freed the model's atoms (and the subset). */
	bool unloadFreed();
	/** Re-reads the model when the caller is its only holder (or loads it
	 *  when nobody holds it); false, changing nothing, while others hold
	 *  loads, since their atoms must stay where they are. */
	bool reload();
	/** Deletes the subset; its model calls this when it frees the atoms. */
	void wipeAtoms();
	/** Builds the subset anew when it is missing or stale. */
	void setAtomGroupSubset();
	/** The instance's atoms; null while its model is not loaded. */
	virtual AtomGroup *currentAtoms();
	/** The first atom of that residue and name (and chain, when given).
	 *  Loads and unloads, so the atom stays valid only while the caller
	 *  holds a load of its own. */
	Atom *atomByIdName(const ResidueId &id, std::string name,
	                   std::string chain = "");

	void extractTransformedAnchors(AtomContent *atoms);
	void insertTransforms(AtomContent *atoms);
	const std::map<std::string, glm::mat4> &transforms() const
	{ return _transforms; }

	bool isRefined() const { return _refined; }
	void setRefined(bool refined) { _refined = refined; }

	/** Adds {"molecule": id, "rmsd": x.xxx} to the master metadata. */
	void updateRmsdMetadata();
	/** Fills the values of the vector's headers with this instance's B
	 *  factors over its own mean B factor; atoms it lacks stay NaN, and an
	 *  instance with no mapped atom gives NaN throughout. The earlier
	 *  edition reads no B factors and leaves the values as they are. */
	void grabBFactors(RAFloats &values);

	/** Adds this instance's angles of that kind as its row of a torsion
	 *  table (anything with emptyAngles(bool) and addMetadataArray); an
	 *  instance never refined adds no row. The angles are taken into the
	 *  table's own empty row, which grabTorsions fills without adding or
	 *  removing entries. */
	template <class Table>
	void addTorsionsToGroup(Table &data, kelvo::TorsionType type)
	{
		if (!_refined)
		{
			return;
		}
		auto &angles = data.emptyAngles(true);
		grabTorsions(angles, type);
		data.addMetadataArray(this, angles);
	}

	/** Adds this instance's relative B factors as its row of a B-factor
	 *  table (anything with emptyBFactors(bool) and addMetadataArray),
	 *  under a load of its own. The earlier edition adds no row. */
	template <class Table>
	void addBFactorsToGroup(Table &data)
	{
		if (earlier_edition())
		{
			return;
		}
		data.addMetadataArray(this, bFactorRow(data.emptyBFactors(true)));
	}

	/** grabBFactors on a copy of the headers, under an unrestrained load. */
	std::vector<DataFloat> bFactorRow(const RAFloats &headers);

	int indexForParameterFromList(Parameter *p, const RTAngles &list);
	/** NaN when the parameter fits no entry. */
	double valueForTorsionFromList(Parameter *p, const RTAngles &list);

	/** Moves the calculated positions rigidly onto the other instance's;
	 *  each atom with a counterpart carries its position as "original". */
	void superposeOn(Instance *other);

	/** Adds every pair (other's atom first) not farther apart than the
	 *  limit; pairs without a distance are never added. Takes and releases
	 *  its own load. */
	void addToInterface(Instance *other, Interface *interface,
	                    double maxDistance, bool calculated);
	/** Contacts up to 4.0 Å between initial positions, printed; the
	 *  caller owns the interface. */
	std::unique_ptr<Interface> interfaceWithOther(Instance *other);
	/** The same two, with the other's atoms given (in its subset's order)
	 *  instead of its subset, for a caller that has them already. */
	void addToInterface(const std::vector<Atom *> &theirs,
	                    Interface *interface, double maxDistance,
	                    bool calculated);
	std::unique_ptr<Interface> interfaceWithOther(Instance *other,
	                                              const std::vector<Atom *> &theirs);

	/** Changes whenever the torsions or atoms of this instance change, so
	 *  lists computed from them can tell they are stale. */
	uint64_t generation() const { return _generation; }
	/** Unique per object, never reused, unlike its address. */
	uint64_t serial() const { return _serial; }

protected:
	/** Marks lists computed from this instance as stale. */
	void touch();

	struct CachedPositions
	{
		uint64_t referenceGeneration = 0;
		uint64_t ownGeneration = 0;
		size_t headerCount = 0;
		std::vector<Posular> positions;
	};

	/** The list kept for a reference, or null when it is stale. */
	const std::vector<Posular> *cachedPositions(Instance *reference,
	                                           size_t headerCount) const;
	void cachePositions(Instance *reference, size_t headerCount,
	                    const std::vector<Posular> &positions);

	std::string _modelId;
	std::string _entityId;
	std::atomic<Model *> _model{nullptr};
	std::atomic<Entity *> _entity{nullptr};
	bool _refined = false;
	std::map<std::string, glm::mat4> _transforms;

private:
	friend class Model;
	/** Under the model's mutex, with its atoms present. */
	void buildSubset(AtomContent *atoms);
	void addContacts(const std::vector<Atom *> &theirs, Interface *interface,
	                 double maxDistance, bool calculated);

	AtomGroup *_currentAtoms = nullptr;
	AtomGroup *_sourceAtoms = nullptr;
	uint64_t _serial = 0;
	uint64_t _generation = 0;
	std::map<uint64_t, CachedPositions> _positionCache;
};

#endif
