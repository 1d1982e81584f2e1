/*
 * Fills the chooser lists from an entity's rows in the master metadata table. Counts are gathered
 * in a map first, so each call's entries come out sorted by text, and _keys or _values is then
 * filled in step with _counts so that equal indices belong together.
 */
#include "earlier/HeaderChoosers.h"

#include <iostream>
#include <set>
#include <vector>

#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/utils/Line.h"

namespace earlier
{

namespace
{
	Entity *entity_named(const std::string &name)
	{
		EntityManager *entities = EntityManager::manager();
		return entities != nullptr ? entities->entity(name) : nullptr;
	}
}

std::map<std::string, int> all_metadata_headers(Entity *entity)
{
	std::map<std::string, int> counts;
	for (Instance *instance : entity->instances())
	{
		for (const auto &pair : instance->metadata(Metadata::master()))
		{
			counts[pair.first]++;
		}
	}
	return counts;
}

void ChooseHeader::setEntity(std::string name)
{
	Entity *found = entity_named(name);
	if (found == nullptr)
	{
		return;
	}
	_entity = found;
	for (const auto &pair : all_metadata_headers(found))
	{
		_keys.push_back(pair.first);
		_counts.push_back(std::to_string(pair.second));
	}
}

void ChooseHeaderValue::setEntity(std::string name)
{
	// The rule must be set before this call, since its header is what is looked up. An unknown
	// name leaves the lists empty.
	_entity = entity_named(name);
	_values.clear();
	_counts.clear();
	if (_entity == nullptr)
	{
		return;
	}

	std::vector<HasMetadata *> models, instances;
	std::set<Model *> seen;
	for (Instance *instance : _entity->instances())
	{
		instances.push_back(instance);
		Model *model = instance->model();
		// Instances can share a model, so the set lets its row count once.
		if (model != nullptr && seen.insert(model).second)
		{
			models.push_back(model);
		}
	}

	std::map<std::string, int> counts;
	for (const std::vector<HasMetadata *> *rows : {&models, &instances})
	{
		for (HasMetadata *object : *rows)
		{
			KeyValues row = object->metadata(Metadata::master());
			auto it = row.find(_rule.header);
			if (it != row.end())
			{
				Line() << it->second.text;
				counts[it->second.text]++;
			}
		}
		// Model rows win: a value held by one model with two instances counts 1, and the instance
		// rows are not read. Held only by the two instances, it counts 2.
		if (!counts.empty())
		{
			break;
		}
	}
	for (const auto &pair : counts)
	{
		_values.push_back(pair.first);
		_counts.push_back(std::to_string(pair.second));
	}
}

}
