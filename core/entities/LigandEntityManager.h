/*
 * Fits the shared entity manager to ligand entities: move assignment is passed on to the base, and
 * progress gets its own label.
 */
#ifndef KELVO_LIGAND_ENTITY_MANAGER_H
#define KELVO_LIGAND_ENTITY_MANAGER_H

#include "core/entities/EntityKindManager.h"
#include "core/entities/LigandEntity.h"

class LigandEntityManager : public EntityKindManager<LigandEntity>
{
public:
	LigandEntityManager &operator=(LigandEntityManager &&other)
	{
		EntityKindManager<LigandEntity>::operator=(std::move(other));
		return *this;
	}

	std::string progressName() const override { return "ligand entities"; }
};

#endif
