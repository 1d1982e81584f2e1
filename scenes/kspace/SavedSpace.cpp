/*
 * Holds one owned item per entity and ConfType in a map of maps. load searches without inserting,
 * save takes ownership, and drop, forget and clear delete items, take their entries out of the map
 * and then call Item::resolveDeletions.
 */
#include "scenes/kspace/SavedSpace.h"

#include "core/data/Item.h"
#include "core/data/Metadata.h"
#include "scenes/kspace/KelvoSpaceItem.h"

SavedSpace SavedSpace::_defaultSpace;

SavedSpace::SavedSpace()
{
}

SavedSpace::~SavedSpace()
{
	clear();
}

KelvoSpaceItem *SavedSpace::load(Entity *entity,
                                 kelvo::ConfType const &type) const
{
	auto it = _spaces.find(entity);
	if (it == _spaces.end())
	{
		return nullptr;
	}
	auto jt = it->second.find(type);
	return jt == it->second.end() ? nullptr : jt->second;
}

void SavedSpace::save(KelvoSpaceItem *item, Entity *entity,
                      kelvo::ConfType const &type)
{
	// Indexing creates a null slot for a new pair. The reference lets the old item be compared and
	// replaced in place, and saving the same item twice does not delete it.
	KelvoSpaceItem *&slot = _spaces[entity][type];
	if (slot != nullptr && slot != item)
	{
		delete slot;
	}
	slot = item;
}

void SavedSpace::addAssociatedMetadata(Metadata *metadata)
{
	if (!_metadata)
	{
		_metadata.reset(new Metadata());
	}
	if (metadata != nullptr)
	{
		*_metadata += *metadata;
	}
}

void SavedSpace::drop(Entity *entity, kelvo::ConfType const &type)
{
	auto it = _spaces.find(entity);
	if (it == _spaces.end() || !it->second.count(type))
	{
		return;
	}
	delete it->second[type];
	// The entity's inner map stays even when this empties it; spaceCount then adds 0 for it.
	it->second.erase(type);
	Item::resolveDeletions();
}

void SavedSpace::forget(Entity *entity)
{
	auto it = _spaces.find(entity);
	if (it == _spaces.end())
	{
		return;
	}
	for (auto &pair : it->second)
	{
		delete pair.second;
	}
	_spaces.erase(it);
	Item::resolveDeletions();
}

void SavedSpace::clear()
{
	// The default record is also destroyed at exit, after other statics.
	if (_spaces.empty() && !_metadata)
	{
		return;
	}
	for (auto &entity : _spaces)
	{
		for (auto &pair : entity.second)
		{
			delete pair.second;
		}
	}
	// The map lets go of the deleted pointers before resolveDeletions runs.
	_spaces.clear();
	_metadata.reset();
	Item::resolveDeletions();
}

size_t SavedSpace::spaceCount() const
{
	size_t n = 0;
	for (auto &entity : _spaces)
	{
		n += entity.second.size();
	}
	return n;
}
