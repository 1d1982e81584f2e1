#ifndef KELVO_ENTITY_H
#define KELVO_ENTITY_H

#include "core/data/BFactorData.h"
#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"
#include "core/data/VisualPreferences.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class Atom;
class Instance;
class Ligand;
class Metadata;
class Model;
class Polymer;
class Sequence;

/** A kind of molecule seen across many models: its name, how it is drawn,
 *  the models holding an occurrence of it (not owned) and a reference
 *  instance chosen on first need; it builds the torsion, position and
 *  B-factor tables of its instances. Polymer and ligand entities add their
 *  instance lists.
 *
 *  Callers run on the command thread or the main thread; only the torsion
 *  table may be built while models change elsewhere, and it refuses then. */
class Entity : public HasResponder<Responder<Entity> >
{
public:
	typedef std::vector<std::pair<Atom *, Instance *> > AtomFinds;
	typedef std::function<AtomFinds(Model *, Instance *)> Finder;

	virtual ~Entity() = default;

	const std::string &name() const { return _name; }
	void setName(const std::string &name) { _name = name; }

	virtual bool hasSequence() { return false; }
	/** The master sequence; null for entities without one (ligands). */
	virtual Sequence *sequence() { return nullptr; }
	virtual void throwOutInstance(Polymer *polymer) {}
	virtual void throwOutInstance(Ligand *ligand) {}
	virtual void appendIfMissing(Instance *instance) {}
	virtual std::vector<Instance *> instances() const { return {}; }
	virtual size_t instanceCount() const { return 0; }
	virtual void housekeeping() {}
	/** A new table the caller owns; null for entities without atoms to
	 *  measure. */
	virtual Metadata *funcBetweenAtoms(const std::vector<Finder> &finders,
	                                   const std::string &key,
	                                   const std::function<float(
	                                       const std::vector<Atom *> &)> &measure,
	                                   const std::function<float(
	                                       const std::vector<float> &)> &combine)
	{
		return nullptr;
	}
	virtual TorsionData prepareTorsionGroup() { return TorsionData(0); }
	virtual PositionData preparePositionGroup() { return PositionData(0); }
	virtual BFactorData prepareBFactorGroup() { return BFactorData(0); }

	/** Adopts the model and its instances of this entity, then notifies. */
	void checkModel(Model &model);
	/** Forgets the model and its instances (the reference among them). */
	void throwOutModel(Model *model);

	size_t unrefinedProlineCount() const;
	size_t unrefinedInstanceCount() const;
	std::set<Model *> unrefinedModels() const;

	/** The reference, chosen once by the largest completeness score; null
	 *  (said once) while no instance has a positive score. */
	Instance *chooseRepresentativeInstance();
	Instance *reference() const { return _reference; }
	/** Makes the instance the reference (null lets the next need choose). */
	void setReference(Instance *instance) { _reference = instance; }

	/** Rows of refined instances; throws "Busy modifying models, please
	 *  wait" while the models mutex is held elsewhere. */
	TorsionData makeTorsionDataGroup(bool empty = false);
	/** The positions of this entity's instances in model order, against
	 *  the reference; no rows without one. */
	PositionData makePositionalDataGroup();
	PositionData makePositionalDataGroup(std::vector<Instance *> &instances);
	/** Empty in the earlier edition, which keeps no B-factor table. */
	BFactorData makeBFactorGroup(bool empty = false);

	/** One tick of the polymer-entity manager's progress. */
	void clickTicker();

	VisualPreferences &visualPreferences() { return _visuals; }
	const std::vector<Model *> &models() const { return _models; }

	/** The program's entity of that name, or null. Names resolve through
	 *  the lookup the entity manager installs; with none, nothing is found. */
	static Entity *byName(const std::string &name);
	static void setLookup(std::function<Entity *(const std::string &)> lookup);

	/** The mutex the model manager holds while it changes models (null for
	 *  none); the torsion table only ever tries it. */
	static void setModelsMutex(std::mutex *mutex);

protected:
	/** Drops the reference when it is that instance. */
	void forgetReference(const Instance *instance);

	std::string _name;
	VisualPreferences _visuals;
	std::vector<Model *> _models;
	Instance *_reference = nullptr;

private:
	bool _saidNoReference = false;
};

/** Appends the object unless the list holds it already. */
template <class T, class U>
void append_if_missing(std::vector<T *> &list, U *object)
{
	for (T *t : list)
	{
		if (t == object)
		{
			return;
		}
	}
	list.push_back(object);
}

#endif
