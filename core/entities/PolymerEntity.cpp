/*
 * Ties a master sequence to the polymers assigned to it. Adding or removing a polymer neither
 * sorts the list nor touches the master; housekeeping() does both, and belongs after a copy or a
 * rename, because the master stores its entity's pointer and name. Table headers are read from the
 * master's residues, whereas funcBetweenAtoms() measures atoms of the models, loading one model at
 * a time and handing AtomCombinator's combinations to the caller's functions.
 */
#include "core/entities/PolymerEntity.h"

#include "core/data/Metadata.h"
#include "core/entities/Model.h"
#include "core/entities/Polymer.h"
#include "core/entities/Sequence.h"
#include "core/utils/FileReader.h"

#include <algorithm>

PolymerEntity::PolymerEntity() : _master(new Sequence())
{
}

PolymerEntity::~PolymerEntity() = default;

// The master is copied deeply, the polymer pointers are shared. The new master still names other's
// entity until housekeeping() runs here.
PolymerEntity::PolymerEntity(const PolymerEntity &other)
: Entity(other), KindSender(other), _master(new Sequence(*other._master)),
  _polymers(other._polymers)
{
}

PolymerEntity &PolymerEntity::operator=(const PolymerEntity &other)
{
	if (this != &other)
	{
		Entity::operator=(other);
		KindSender::operator=(other);
		_master.reset(new Sequence(*other._master));
		_polymers = other._polymers;
	}
	return *this;
}

void PolymerEntity::triggerResponse()
{
	EntitySender::triggerResponse();
	KindSender::triggerResponse();
}

void PolymerEntity::sendResponse(std::string tag, void *data)
{
	EntitySender::sendResponse(tag, data);
	KindSender::sendResponse(tag, data);
}

void PolymerEntity::setSequence(Sequence *sequence)
{
	// The copy is made before reset() deletes the old master, so this entity's own sequence() may
	// be passed. Null gives an empty sequence, which keeps _master non-null for the methods that
	// dereference it.
	_master.reset(sequence ? new Sequence(*sequence) : new Sequence());
}

void PolymerEntity::throwOutInstance(Polymer *polymer)
{
	forgetReference(polymer);
	_polymers.erase(std::remove(_polymers.begin(), _polymers.end(), polymer),
	                _polymers.end());
}

void PolymerEntity::appendIfMissing(Instance *instance)
{
	if (Polymer *polymer = dynamic_cast<Polymer *>(instance))
	{
		append_if_missing(_polymers, polymer);
	}
}

std::vector<Instance *> PolymerEntity::instances() const
{
	return std::vector<Instance *>(_polymers.begin(), _polymers.end());
}

bool compare_id(const Polymer *a, const Polymer *b)
{
	return b->id() < a->id();
}

void PolymerEntity::housekeeping()
{
	std::sort(_polymers.begin(), _polymers.end(),
	          [](const Polymer *a, const Polymer *b)
	          { return compare_id(a, b); });
	Entity::housekeeping();
	// This stores the current name along with the pointer, so a renamed entity needs another pass.
	_master->setEntity(this);
}

std::vector<Atom3DPosition> PolymerEntity::atomHeaders()
{
	std::vector<Atom3DPosition> headers;
	_master->addAtomPositionHeaders(headers, false);
	// Instances name their atoms after this entity; so must the columns.
	for (Atom3DPosition &h : headers)
	{
		h._entity = this;
		h._entityName = _name;
	}
	return headers;
}

TorsionData PolymerEntity::prepareTorsionGroup()
{
	std::vector<ResidueTorsion> torsions;
	_master->addResidueTorsions(torsions);
	TorsionData data(torsions.size());
	data.addHeaders(torsions);
	return data;
}

PositionData PolymerEntity::preparePositionGroup()
{
	std::vector<Atom3DPosition> headers = atomHeaders();
	PositionData data(headers.size());
	data.addHeaders(headers);
	return data;
}

BFactorData PolymerEntity::prepareBFactorGroup()
{
	std::vector<Atom3DPosition> headers = atomHeaders();
	BFactorData data(headers.size());
	data.addHeaders(headers);
	return data;
}

// Each first atom gives at most one row: all its combinations are measured, and combine() folds
// the values into one. Rows need at least two finders, as a first atom alone forms no combination.
// The caller owns the returned table.
Metadata *PolymerEntity::funcBetweenAtoms(
    const std::vector<Finder> &finders, const std::string &key,
    const std::function<float(const std::vector<Atom *> &)> &measure,
    const std::function<float(const std::vector<float> &)> &combine)
{
	std::unique_ptr<Metadata> table(new Metadata());

	for (Model *model : _models)
	{
		model->load(Model::NoRestraints);
		try
		{
			// at() throws on an empty finder list; inside the try, that still unloads the model.
			AtomFinds firsts = finders.at(0)(model, nullptr);
			for (const auto &candidate : firsts)
			{
				std::vector<AtomFinds> lists;
				for (size_t f = 1; f < finders.size(); f++)
				{
					// Partners are looked up with the first atom's own instance, where the first
					// finder was given null.
					lists.push_back(finders[f](model, candidate.second));
				}

				AtomCombinator combinator(candidate.first, lists);
				// Skipping here means combine() is not called with an empty vector.
				if (combinator.size() == 0)
				{
					continue;
				}

				std::vector<float> values;
				for (const std::vector<Atom *> &atoms :
				     combinator.combinations())
				{
					values.push_back(measure(atoms));
				}
				float value = combine(values);
				std::string id = candidate.second ? candidate.second->id() : "";
				table->addKeyValues({{"instance", Value(id)},
				                     {key, Value(f_to_str(value, 2))}},
				                    true);
			}
			table->clickTicker();
		}
		catch (...)
		{
			model->unload();
			throw;
		}
		model->unload();
	}

	table->finishTicker();
	return table.release();
}

AtomCombinator::AtomCombinator(Atom *first,
                               const std::vector<Entity::AtomFinds> &lists)
{
	if (lists.empty())
	{
		return;
	}
	for (const Entity::AtomFinds &list : lists)
	{
		// Empty lists must be caught first, because the loop below reads an element of each list
		// before any bounds test.
		if (list.empty())
		{
			return;
		}
	}

	// The indices turn like an odometer. Lists of 2 and 3 atoms give (0,0), (0,1), (0,2), (1,0),
	// (1,1), (1,2); then index 0 wraps and the constructor returns with six combinations.
	std::vector<size_t> index(lists.size(), 0);
	while (true)
	{
		std::vector<Atom *> combination{first};
		for (size_t l = 0; l < lists.size(); l++)
		{
			combination.push_back(lists[l][index[l]].first);
		}
		_combinations.push_back(combination);

		size_t l = lists.size();
		while (l > 0)
		{
			l--;
			if (++index[l] < lists[l].size())
			{
				break;
			}
			index[l] = 0;
			if (l == 0)
			{
				return;
			}
		}
	}
}
