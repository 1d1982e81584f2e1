/*
 * Ties one occurrence of an entity to its model and serves atoms, B factors, superpositions and
 * contacts from it. Model and entity are looked up by name on first use and cached. Work on atoms
 * happens between a load and an unload of the model, which has the instance build its own atom
 * group from the model's atoms and wipe it when they are freed. Two numbers support the cached
 * position lists: a serial that names the object and a generation that moves on when its data
 * changes. A cached list counts only while both instances' generations are those it was stored
 * with.
 */
#include "core/entities/Instance.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/Parameter.h"
#include "core/data/Metadata.h"
#include "core/data/RAFloats.h"
#include "core/data/RTAngles.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Entity.h"
#include "core/entities/Interface.h"
#include "core/entities/Model.h"
#include "core/entities/Residue.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/metadata_rows.h"
#include "core/utils/FileReader.h"
#include "core/utils/Superpose.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace
{
// Shared by all instances and incremented before use, so real numbers start at 1 and the 0 in a
// fresh CachedPositions matches none of them.
std::atomic<uint64_t> serial_counter{0};
std::atomic<uint64_t> generation_counter{0};

const float nan_f = std::numeric_limits<float>::quiet_NaN();
}

Instance::Instance()
: _serial(++serial_counter), _generation(++generation_counter)
{
}

// The copy gets its own serial but keeps the generation, because the position lists copied with it
// are stamped with that generation and would otherwise count as stale at once. The atom pointers
// stay null, so two objects never delete the same group.
Instance::Instance(const Instance &other)
: _modelId(other._modelId), _entityId(other._entityId),
  _model(other._model.load()), _entity(other._entity.load()),
  _refined(other._refined), _transforms(other._transforms),
  _serial(++serial_counter), _generation(other._generation),
  _positionCache(other._positionCache)
{
}

Instance &Instance::operator=(const Instance &other)
{
	// Without this test, assigning an object to itself would delete its own atom group below.
	if (this == &other)
	{
		return *this;
	}
	_modelId = other._modelId;
	_entityId = other._entityId;
	_model = other._model.load();
	_entity = other._entity.load();
	_refined = other._refined;
	_transforms = other._transforms;
	_positionCache = other._positionCache;
	// The atoms this object held are not the other's.
	delete _currentAtoms;
	_currentAtoms = nullptr;
	_sourceAtoms = nullptr;
	// Must match the position lists taken over above. The serial stays, since it names this object
	// and not its content.
	_generation = other._generation;
	return *this;
}

Instance::~Instance()
{
	delete _currentAtoms;
}

void Instance::touch()
{
	// Drawn from the shared counter rather than incremented locally. A copy and its source may
	// both stand at 5; after each is touched they hold 6 and 7, so different content does not end
	// up under one number.
	_generation = ++generation_counter;
}

Model *Instance::model()
{
	Model *m = _model;
	if (m == nullptr)
	{
		std::string lower = _modelId;
		to_lower(lower);
		m = Model::byName(lower);
		// A failed lookup stores null, so the next call tries again and finds a model that has
		// been registered since.
		_model = m;
	}
	return m;
}

Entity *Instance::entity()
{
	Entity *e = _entity;
	if (e == nullptr && !_entityId.empty())
	{
		e = Entity::byName(_entityId);
		_entity = e;
	}
	return e;
}

void Instance::housekeeping()
{
	// Without a lookup to ask, the cached model pointer is left as it is rather than cleared.
	if (Model::hasLookup())
	{
		std::string lower = _modelId;
		to_lower(lower);
		_model = Model::byName(lower);
	}
	_entity = _entityId.empty() ? nullptr : Entity::byName(_entityId);
}

int Instance::loadCount()
{
	Model *m = model();
	return m ? m->loadCount() : 0;
}

Atom *Instance::equivalentForAtom(Polymer *, Atom *) { return nullptr; }
Atom *Instance::equivalentForAtom(Ligand *, Atom *) { return nullptr; }
Atom *Instance::atomForIdentifier(const Atom3DPosition &) { return nullptr; }
Residue *Instance::equivalentMaster(const ResidueId &) { return nullptr; }
Residue *Instance::equivalentLocal(Residue *) { return nullptr; }
Residue *Instance::equivalentLocal(const ResidueId &) { return nullptr; }
Residue *Instance::localForLocalId(const ResidueId &) { return nullptr; }

std::map<Atom *, Atom *> Instance::mapAtoms(Polymer *)
{
	return {};
}

std::vector<ResidueTorsion> Instance::residueTorsionList()
{
	return {};
}

std::vector<Posular>
Instance::atomPositionList(Instance *, const std::vector<Atom3DPosition> &,
                           std::map<ResidueId, int> &)
{
	return {};
}

Atom *Instance::equivalentForAtom(Instance *other, Atom *atom)
{
	// hasSequence() decides the cast, so a subclass must answer true exactly when it is a Polymer.
	// The cast also picks the overload for that type; without it this function would call itself.
	if (other->hasSequence())
	{
		return equivalentForAtom(static_cast<Polymer *>(other), atom);
	}
	return equivalentForAtom(static_cast<Ligand *>(other), atom);
}

Residue *Instance::localResidueForResidueTorsion(const ResidueTorsion &rt)
{
	return equivalentLocal(rt._masterResidue);
}

/* loading */

void Instance::load()
{
	Model *m = model();
	// Thrown before any load is taken, so the caller owes no unload after this exception.
	if (m == nullptr)
	{
		throw std::runtime_error("Instance " + id() + " has no model "
		                         + _modelId + " to load");
	}
	m->load(Model::Full);
	setAtomGroupSubset();
}

void Instance::unload()
{
	unloadFreed();
}

bool Instance::unloadFreed()
{
	Model *m = model();
	// The model wipes every subset itself when it frees the atoms.
	return m ? m->unload() : false;
}

bool Instance::reload()
{
	Model *m = model();
	if (m == nullptr)
	{
		return false;
	}
	// Has to be asked before reload(), after which the model may hold atoms either way.
	bool loadedNow = !m->hasAtoms();
	bool ok = m->reload();
	setAtomGroupSubset();
	return ok || loadedNow;
}

void Instance::wipeAtoms()
{
	delete _currentAtoms;
	_currentAtoms = nullptr;
	// Cleared together with the group: a later set of atoms could be allocated at the same address
	// and would then pass for the source already used.
	_sourceAtoms = nullptr;
}

void Instance::buildSubset(AtomContent *atoms)
{
	// The subset is current as long as it was built from this very atom content, so repeated calls
	// cost one comparison. Null atoms leave an existing subset alone.
	if (atoms == nullptr ||
	    (_currentAtoms != nullptr && _sourceAtoms == atoms))
	{
		return;
	}

	// A subset replaced while loaded means the atoms were read anew.
	bool replacing = (_currentAtoms != nullptr);
	delete _currentAtoms;
	_sourceAtoms = atoms;
	_currentAtoms = new AtomGroup();
	_currentAtoms->setInheritsAll(true);
	// Added all at once, the group looks ahead through the list.
	std::vector<Atom *> members;
	for (Atom *a : atoms->atomVector())
	{
		if (atomBelongsToInstance(a))
		{
			members.push_back(a);
		}
	}
	_currentAtoms->reserve(members.size());
	_currentAtoms->add(members);
	// A first build, or one after wipeAtoms(), keeps the generation, so position lists survive an
	// ordinary unload and load.
	if (replacing)
	{
		touch();
	}
}

void Instance::setAtomGroupSubset()
{
	Model *m = model();
	if (m != nullptr)
	{
		m->refreshSubset(this);
	}
}

AtomGroup *Instance::currentAtoms()
{
	// Refreshed on each call, so the pointer returned should be fetched again after a reload and
	// not kept past the unload.
	setAtomGroupSubset();
	return _currentAtoms;
}

Atom *Instance::atomByIdName(const ResidueId &id, std::string name,
                             std::string chain)
{
	load();
	// Only the atom name is upper-cased; the chain is passed on as given.
	to_upper(name);
	Atom *found = nullptr;
	if (AtomGroup *group = currentAtoms())
	{
		found = group->atomByIdName(id, name, chain);
	}
	unload();
	return found;
}

/* anchors */

void Instance::extractTransformedAnchors(AtomContent *atoms)
{
	if (atoms == nullptr)
	{
		return;
	}
	for (Atom *a : atoms->atomVector())
	{
		if (a->transformationSet() && atomBelongsToInstance(a))
		{
			// Keyed by the atom's description, under which insertTransforms finds the atom again
			// in another load. A repeated description keeps the last transformation, and entries
			// from earlier calls stay.
			_transforms[a->desc()] = a->transformation();
		}
	}
}

void Instance::insertTransforms(AtomContent *atoms)
{
	for (const auto &entry : _transforms)
	{
		Atom *a = atoms->atomByDesc(entry.first);
		if (a == nullptr)
		{
			Line() << "Warning! - missing anchor definition "
			       << entry.first;
			continue;
		}
		a->setAbsoluteTransformation(entry.second);
	}
}

/* metadata and data */

void Instance::updateRmsdMetadata()
{
	load();
	AtomGroup *group = currentAtoms();
	// Computed before unload(), which may free the group. Without a group the figure is NaN.
	float rmsd = group ? group->rmsd() : nan_f;
	unload();

	kelvo::MetadataRow row;
	row["molecule"] = id();
	row["rmsd"] = f_to_str(rmsd, 3);
	// A second refinement's figure replaces the first.
	kelvo::update_metadata_row(row);
}

KeyValues Instance::metadata(Metadata *source) const
{
	// The earlier edition reads the master table whatever it is given.
	Metadata *table = source && !earlier_edition() ? source : Metadata::master();
	if (table == nullptr)
	{
		return KeyValues();
	}
	// Resolved without caching: this is a reader's question.
	Model *m = _model;
	if (m == nullptr)
	{
		std::string lower = _modelId;
		to_lower(lower);
		m = Model::byName(lower);
	}
	// With no model known, the id stands in for the model's name and the file name stays empty.
	std::string name = m ? m->name() : _modelId;
	std::string file = m ? m->filename() : "";
	return table->rowForInstance(id(), name, file);
}

std::vector<DataFloat> Instance::bFactorRow(const RAFloats &headers)
{
	Model *m = model();
	if (m == nullptr)
	{
		throw std::runtime_error("Instance " + id() + " has no model "
		                         + _modelId + " to read B factors from");
	}
	// The load must enclose grabBFactors, which reads the atom subset. The catch below gives it
	// back before passing the exception on.
	m->load(Model::NoRestraints);
	RAFloats values = headers;
	try
	{
		grabBFactors(values);
	}
	catch (...)
	{
		m->unload();
		throw;
	}
	m->unload();
	return values.storage_only();
}

void Instance::grabBFactors(RAFloats &values)
{
	if (earlier_edition())
	{
		return;
	}
	RAFloats found;
	double sum = 0;
	int count = 0;

	// Every atom with a master residue enters the mean, also those the given headers do not ask
	// for, so the scale does not depend on the choice of headers. B factors 10, 20 and 30 have
	// mean 20 and become 0.5, 1 and 1.5.
	AtomGroup *group = currentAtoms();
	for (size_t i = 0; group != nullptr && i < group->size(); i++)
	{
		Atom *a = (*group)[(int)i];
		Residue *master = equivalentMaster(a->residueId());
		if (master == nullptr)
		{
			continue;
		}
		// Keyed by master residue and atom name, not by local numbering, so that equivalent atoms
		// of different instances meet under one header.
		Atom3DPosition header(master, a->atomName());
		Entity *e = entity();
		header._entity = e;
		header._entityName = _entityId;
		float b = a->initialBFactor();
		found.addAtom3DPosition(header, b);
		// One NaN or infinite B factor would otherwise spoil the mean and with it every value.
		if (std::isfinite(b))
		{
			sum += b;
			count++;
		}
	}

	// With no atom there is no mean, and no value to put over it.
	double mean = count > 0 ? sum / count : nan_f;
	std::vector<DataFloat> ordered = found.storage_according_to(values);

	// Models without B factors (NMR ensembles write 0 throughout) have a
	// mean of 0: their atoms stand at 0, not at 0 over 0.
	RAFloats result;
	for (size_t i = 0; i < values.size(); i++)
	{
		float v = i < ordered.size() ? ordered[i].value : nan_f;
		float relative = (float)(v / mean);
		if (mean == 0 && std::isfinite(v))
		{
			relative = 0;
		}
		// Built from the caller's entries in their own order, so headers and row length stay as
		// given and atoms not found get NaN.
		result.addAtom3DPosition(values.entries()[i].header,
		                         DataFloat(relative));
	}
	values = result;
}

int Instance::indexForParameterFromList(Parameter *p, const RTAngles &list)
{
	// A residue without a master counterpart cannot fit a header, so the scan of the list is
	// spared. Otherwise the first fitting entry wins.
	if (equivalentMaster(p->residueId()) == nullptr)
	{
		return -1;
	}
	for (size_t i = 0; i < list.size(); i++)
	{
		if (list.entries()[i].header.fitsParameter(p, this))
		{
			return (int)i;
		}
	}
	return -1;
}

double Instance::valueForTorsionFromList(Parameter *p, const RTAngles &list)
{
	int idx = indexForParameterFromList(p, list);
	if (idx < 0)
	{
		return std::nan("");
	}
	return list.entries()[idx].storage;
}

/* superposition and contacts */

void Instance::superposeOn(Instance *other)
{
	AtomGroup *theirs = other->currentAtoms();
	AtomGroup *mine = currentAtoms();
	if (theirs == nullptr || mine == nullptr)
	{
		return;
	}

	// All own atoms are reset first, so one without a counterpart this time does not keep the
	// "original" of an earlier superposition.
	glm::vec3 none(nan_f);
	// The named position is what readers of "original" (a residual
	// against it) see; the list keeps every superposition's record.
	for (Atom *a : mine->atomVector())
	{
		a->addOtherPosition("original", none);
		a->otherPositions()["original"].pos.ave = none;
	}

	Superpose pose;
	for (Atom *a : theirs->atomVector())
	{
		// Maps the other's atom to this instance's own, so mate is the atom that moves and a stays
		// where it is.
		Atom *mate = equivalentForAtom(other, a);
		if (mate == nullptr)
		{
			continue;
		}
		glm::vec3 target = a->derivedPosition();
		glm::vec3 mobile = mate->derivedPosition();
		mate->addOtherPosition("original", target);
		mate->otherPositions()["original"].pos.ave = target;
		// Hydrogens the engine cannot place (a charged terminus's three)
		// would drag the fit; the heavy atoms carry the frame.
		if (a->elementSymbol() != "H")
		{
			pose.addPositionPair(target, mobile);
		}
	}
	pose.superpose();

	// Moved only after all pairs are collected and the fit is done, since the fit reads these same
	// derived positions. The fourth component 1 lets the translation part of the matrix take
	// effect.
	for (Atom *a : mine->atomVector())
	{
		glm::vec4 p = pose.transformation * glm::vec4(a->derivedPosition(), 1.f);
		a->setDerivedPosition(glm::vec3(p));
	}
}

void Instance::addToInterface(Instance *other, Interface *interface,
                              double maxDistance, bool calculated)
{
	// Loads this instance's model only. If the other belongs to a different model that is not
	// loaded, it has no atoms and no contact is added.
	load();
	if (AtomGroup *theirs = other->currentAtoms())
	{
		addContacts(theirs->atomVector(), interface, maxDistance, calculated);
	}
	unload();
}

void Instance::addToInterface(const std::vector<Atom *> &theirs,
                              Interface *interface, double maxDistance,
                              bool calculated)
{
	load();
	addContacts(theirs, interface, maxDistance, calculated);
	unload();
}

void Instance::addContacts(const std::vector<Atom *> &theirs,
                           Interface *interface, double maxDistance,
                           bool calculated)
{
	AtomGroup *mine = currentAtoms();
	if (mine == nullptr)
	{
		return;
	}

	// One choice for both atoms of a pair, so a distance never mixes calculated and initial
	// positions.
	auto position = [calculated](Atom *a) -> glm::vec3
	{
		return calculated ? a->derivedPosition() : a->initialPosition();
	};

	for (Atom *a : theirs)
	{
		// Atoms of this instance may be in the given list; skipping them avoids contacts of the
		// instance with itself, including an atom at distance 0 from itself.
		if (mine->hasAtom(a))
		{
			continue;
		}
		glm::vec3 pa = position(a);
		for (Atom *b : mine->atomVector())
		{
			float d = glm::length(position(b) - pa);
			// A missing position gives no distance, and no contact.
			if (!std::isfinite(d) || (double)d > maxDistance)
			{
				continue;
			}
			Interaction contact(a, b);
			contact.setDistance(d);
			interface->addInteraction(contact);
		}
	}
}

std::unique_ptr<Interface> Instance::interfaceWithOther(Instance *other)
{
	// Other comes first here, in the same order in which addContacts puts the two atoms of each
	// contact.
	std::unique_ptr<Interface> face(new Interface(other, this));
	addToInterface(other, face.get(), 4.0, false);
	Line() << face->desc();
	return face;
}

std::unique_ptr<Interface>
Instance::interfaceWithOther(Instance *other, const std::vector<Atom *> &theirs)
{
	std::unique_ptr<Interface> face(new Interface(other, this));
	addToInterface(theirs, face.get(), 4.0, false);
	Line() << face->desc();
	return face;
}

/* position lists */

const std::vector<Posular> *
Instance::cachedPositions(Instance *reference, size_t headerCount) const
{
	// Looked up by serial and not by address, since a new instance may be allocated where a
	// deleted one stood.
	auto it = _positionCache.find(reference->serial());
	if (it == _positionCache.end())
	{
		return nullptr;
	}
	const CachedPositions &c = it->second;
	// A change on either side makes the list stale. Header lists are told apart by their length
	// alone.
	if (c.referenceGeneration != reference->generation() ||
	    c.ownGeneration != _generation || c.headerCount != headerCount)
	{
		return nullptr;
	}
	// Points into the map, whose nodes do not move on insertion. It holds until this reference's
	// list is stored again or this instance is assigned to or destroyed.
	return &c.positions;
}

void Instance::cachePositions(Instance *reference, size_t headerCount,
                              const std::vector<Posular> &positions)
{
	// One list per reference: an existing entry is overwritten. The generations are read now, so
	// the positions must have been computed after the last change to either instance.
	CachedPositions &c = _positionCache[reference->serial()];
	c.referenceGeneration = reference->generation();
	c.ownGeneration = _generation;
	c.headerCount = headerCount;
	c.positions = positions;
}
