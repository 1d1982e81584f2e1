/*
 * Keeps a list of ligand pointers and hands it to callers as plain instances. Responses go through
 * both responder bases, entity watchers first and ligand entity watchers second. housekeeping()
 * puts the list in descending id order before the base class does its own work.
 */
#include "core/entities/LigandEntity.h"

#include "core/entities/Ligand.h"

#include <algorithm>

void LigandEntity::triggerResponse()
{
	EntitySender::triggerResponse();
	KindSender::triggerResponse();
}

void LigandEntity::sendResponse(std::string tag, void *data)
{
	EntitySender::sendResponse(tag, data);
	KindSender::sendResponse(tag, data);
}

void LigandEntity::throwOutInstance(Ligand *ligand)
{
	forgetReference(ligand);
	_ligands.erase(std::remove(_ligands.begin(), _ligands.end(), ligand),
	               _ligands.end());
}

void LigandEntity::appendIfMissing(Instance *instance)
{
	if (Ligand *ligand = dynamic_cast<Ligand *>(instance))
	{
		append_if_missing(_ligands, ligand);
	}
}

std::vector<Instance *> LigandEntity::instances() const
{
	// Builds a new list, so changing it leaves _ligands as it was.
	return std::vector<Instance *>(_ligands.begin(), _ligands.end());
}

bool compare_id(const Ligand *a, const Ligand *b)
{
	return b->id() < a->id();
}

void LigandEntity::housekeeping()
{
	std::sort(_ligands.begin(), _ligands.end(),
	          [](const Ligand *a, const Ligand *b) { return compare_id(a, b); });
	Entity::housekeeping();
}
