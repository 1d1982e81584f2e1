// The root Kelvo-space item of every space opened, by entity and data
// kind, with a metadata table that those spaces read instead of the master
// table once something is added to it. The record owns its items and its
// table: reopening a space finds its tree, axes and layout again, and
// dropping the record (or clear()) frees them. Kept for one run only.
// Main thread only.
#ifndef KELVO_SCENES_KSPACE_SAVEDSPACE_H
#define KELVO_SCENES_KSPACE_SAVEDSPACE_H

#include <map>
#include <memory>

#include "scenes/kspace/ConfType.h"

class Entity;
class KelvoSpaceItem;
class Metadata;

class SavedSpace
{
public:
	SavedSpace();
	~SavedSpace();

	SavedSpace(const SavedSpace &) = delete;
	SavedSpace &operator=(const SavedSpace &) = delete;

	// Null when the pair was never saved.
	KelvoSpaceItem *load(Entity *entity, kelvo::ConfType const &type) const;
	// The record takes the item; an earlier item of the pair is freed.
	void save(KelvoSpaceItem *item, Entity *entity,
	          kelvo::ConfType const &type);
	// Merges a copy of the table into the associated one, made on first use.
	void addAssociatedMetadata(Metadata *metadata);

	// Null until the first addAssociatedMetadata.
	Metadata *associatedMetadata() const
	{
		return _metadata.get();
	}

	// Frees the space of the pair, which the next opening builds afresh.
	void drop(Entity *entity, kelvo::ConfType const &type);
	// Frees the spaces of one entity (when it goes away).
	void forget(Entity *entity);
	// Frees every space and the associated table.
	void clear();

	size_t spaceCount() const;

	// The record the entity hub opens every space on. The window clears it
	// at shutdown, while the drawing context still exists.
	static SavedSpace _defaultSpace;
private:
	std::map<Entity *, std::map<kelvo::ConfType, KelvoSpaceItem *> > _spaces;
	std::unique_ptr<Metadata> _metadata;
};

#endif
