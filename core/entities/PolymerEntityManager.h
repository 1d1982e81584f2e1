/*
 * Binds the generic entity manager to PolymerEntity, adding only move assignment and the name its
 * progress is reported under.
 */
#ifndef KELVO_POLYMER_ENTITY_MANAGER_H
#define KELVO_POLYMER_ENTITY_MANAGER_H

#include "core/entities/EntityKindManager.h"
#include "core/entities/PolymerEntity.h"

class PolymerEntityManager : public EntityKindManager<PolymerEntity>
{
public:
	/* Declaring this deletes the implicit copy operations, so managers are not copyable. */
	PolymerEntityManager &operator=(PolymerEntityManager &&other)
	{
		EntityKindManager<PolymerEntity>::operator=(std::move(other));
		return *this;
	}

	std::string progressName() const override { return "polymer entities"; }
};

#endif
