/*
 * Links an entity to the models and instances that hold it, and builds its torsion, B-factor and
 * position tables. checkModel and throwOutModel update the model list here and the instance lists
 * through virtual methods of the entity kinds. Each table starts from a prepared group to which
 * instances add their rows; positions also need the reference that chooseRepresentativeInstance
 * picks and caches. The name lookup and the pointer to the models mutex are shared by all
 * entities.
 */
#include "core/entities/Entity.h"

#include "core/atoms/AtomGroup.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Ligand.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <stdexcept>

namespace
{
// Guards the two variables below, but not the models that the pointed-to mutex protects.
std::mutex lookup_mutex;
std::function<Entity *(const std::string &)> lookup;
std::mutex *models_mutex = nullptr;

// Polymers and ligands leave through their own kind's overload.
void throw_out(Entity *entity, Instance *instance)
{
	// Overloads are picked by static type, so the cast has to come first; an instance of neither
	// kind is left alone.
	if (Polymer *p = dynamic_cast<Polymer *>(instance))
	{
		entity->throwOutInstance(p);
	}
	else if (Ligand *l = dynamic_cast<Ligand *>(instance))
	{
		entity->throwOutInstance(l);
	}
}
}

Entity *Entity::byName(const std::string &name)
{
	std::function<Entity *(const std::string &)> copy;
	{
		// The callback is copied and then run with the lock released, so it may itself call
		// byName() or setLookup() without deadlock.
		std::lock_guard<std::mutex> lock(lookup_mutex);
		copy = lookup;
	}
	return copy ? copy(name) : nullptr;
}

void Entity::setLookup(std::function<Entity *(const std::string &)> f)
{
	std::lock_guard<std::mutex> lock(lookup_mutex);
	lookup = std::move(f);
}

void Entity::setModelsMutex(std::mutex *mutex)
{
	std::lock_guard<std::mutex> lock(lookup_mutex);
	models_mutex = mutex;
}

void Entity::checkModel(Model &model)
{
	// Ligands are assigned by their entity id alone, with no chain.
	if (model.hasEntity(_name) || model.instanceCountForEntity(_name) > 0)
	{
		append_if_missing(_models, &model);
		for (Instance *instance : model.instances())
		{
			if (instance->entityId() == _name)
			{
				appendIfMissing(instance);
			}
		}
	}

	triggerResponse();
}

void Entity::throwOutModel(Model *model)
{
	size_t before = instanceCount();
	if (_reference && _reference->modelId() == model->name())
	{
		_reference = nullptr;
	}

	// instances() returns a separate vector, so removing instances from the entity inside the loop
	// does not upset the iteration.
	for (Instance *instance : instances())
	{
		if (instance->modelId() == model->name())
		{
			forgetReference(instance);
			throw_out(this, instance);
		}
	}

	Line() << "Removed " << before - instanceCount() << " polymers of model "
	       << model->name() << ".";

	_models.erase(std::remove(_models.begin(), _models.end(), model),
	              _models.end());
	triggerResponse();
}

void Entity::forgetReference(const Instance *instance)
{
	if (_reference == instance)
	{
		_reference = nullptr;
		_saidNoReference = false;
	}
}

size_t Entity::unrefinedProlineCount() const
{
	size_t n = 0;
	for (Instance *i : instances())
	{
		// Counts only refined instances that are not prolined; those not refined at all are left
		// out.
		n += (i->isRefined() && !i->isProlined());
	}
	return n;
}

size_t Entity::unrefinedInstanceCount() const
{
	size_t n = 0;
	for (Instance *i : instances())
	{
		// Either flag missing is enough, so this includes whatever unrefinedProlineCount() counts.
		// With one instance refined only, one neither and one both, this gives 2 and the other 1.
		n += (!i->isRefined() || !i->isProlined());
	}
	return n;
}

std::set<Model *> Entity::unrefinedModels() const
{
	std::set<Model *> models;
	for (Instance *i : instances())
	{
		if (!i->isRefined() || !i->isProlined())
		{
			models.insert(i->model());
		}
	}
	return models;
}

Instance *Entity::chooseRepresentativeInstance()
{
	if (_reference)
	{
		return _reference;
	}

	Instance *best = nullptr;
	unsigned bestScore = 0;
	for (Instance *i : instances())
	{
		unsigned score = (unsigned)i->completenessScore();
		// The comparison is strict, so a score of 0 is never chosen and a tie keeps the earlier
		// instance: scores 0, 7, 7 pick the second.
		if (score > bestScore)
		{
			best = i;
			bestScore = score;
		}
	}

	if (best == nullptr)
	{
		if (!_saidNoReference)
		{
			Line() << "No reference for " << _name
			       << ": no instance has any modelled residue";
			_saidNoReference = true;
		}
		return nullptr;
	}

	Line() << "Choosing reference: " << best->id();
	_reference = best;
	return best;
}

TorsionData Entity::makeTorsionDataGroup(bool empty)
{
	TorsionData data = prepareTorsionGroup();
	if (empty)
	{
		return data;
	}

	// Declared outside the block so that the models lock, once taken, lasts until the rows are
	// added, while lookup_mutex is released at the block's end.
	std::unique_lock<std::mutex> busy;
	{
		std::lock_guard<std::mutex> lock(lookup_mutex);
		if (models_mutex)
		{
			// Waiting here would keep lookup_mutex held and stall every byName() call until the
			// model change ended. The calling thread must not already own this mutex, as trying it
			// again is undefined for std::mutex.
			busy = std::unique_lock<std::mutex>(*models_mutex,
			                                    std::try_to_lock);
			if (!busy.owns_lock())
			{
				throw std::runtime_error("Busy modifying models, please wait");
			}
		}
	}

	for (Instance *instance : instances())
	{
		instance->addTorsionsToGroup(data, kelvo::TorsionAngle);
	}
	return data;
}

BFactorData Entity::makeBFactorGroup(bool empty)
{
	// The earlier edition keeps no B-factor table.
	if (earlier_edition())
	{
		return BFactorData(0);
	}
	BFactorData data = prepareBFactorGroup();
	if (!empty)
	{
		for (Instance *instance : instances())
		{
			// One model whose file cannot be read leaves out its rows only.
			try
			{
				instance->addBFactorsToGroup(data);
			}
			catch (const std::runtime_error &err)
			{
				Line() << "Warning: " << instance->id()
				       << " left out of the B factors: " << err.what();
			}
		}
	}
	return data;
}

PositionData Entity::makePositionalDataGroup()
{
	// Only this entity's polymers, in model order.
	std::vector<Instance *> chosen;
	std::vector<Instance *> mine = instances();
	for (Model *model : _models)
	{
		for (Polymer &p : model->polymers())
		{
			if (std::find(mine.begin(), mine.end(), &p) != mine.end())
			{
				chosen.push_back(&p);
			}
		}
	}
	return makePositionalDataGroup(chosen);
}

PositionData Entity::makePositionalDataGroup(std::vector<Instance *> &list)
{
	PositionData data = preparePositionGroup();

	std::map<ResidueId, int> residueIndex;
	Residue *previous = nullptr;
	for (size_t i = 0; i < data.headers.size(); i++)
	{
		Residue *master = data.headers[i]._masterResidue;
		// Records where each run of headers with the same master residue starts, so headers of one
		// residue need to be adjacent. Headers for residues A, A, B give A index 0 and B index 2.
		if (i == 0 || master != previous)
		{
			if (master)
			{
				residueIndex[master->id()] = (int)i;
			}
			previous = master;
		}
	}

	Instance *reference = chooseRepresentativeInstance();
	if (reference == nullptr)
	{
		return data;
	}

	// Loaded once for the whole list, because each instance is compared against it; both the
	// normal and the throwing way out unload it again.
	reference->load();
	try
	{
		if (AtomGroup *atoms = reference->currentAtoms())
		{
			atoms->recalculate();
		}
		for (Instance *instance : list)
		{
			std::vector<Posular> positions;
			try
			{
				positions = instance->atomPositionList(reference, data.headers,
				                                       residueIndex);
			}
			catch (const std::runtime_error &err)
			{
				Line() << "Warning: " << instance->id()
				       << " left out of the positions: " << err.what();
				// Skips this instance only; an exception of another type ends the whole build
				// through the outer handler.
				continue;
			}
			data.addMetadataArray(instance, positions);
		}
	}
	catch (...)
	{
		reference->unload();
		throw;
	}
	reference->unload();
	return data;
}

void Entity::clickTicker()
{
	if (EntityManager *manager = EntityManager::manager())
	{
		manager->polymerEntityManager().clickTicker();
	}
}
