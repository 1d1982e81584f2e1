/*
 * Tables the torsion angles of two instances, subtracts the first row from the second and gives
 * the differences to a new route as its destination. The start must be added before the end,
 * because the rows are read back by position.
 */
#include "motion/NewPath.h"

#include <stdexcept>

#include "core/data/TorsionData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "motion/PlausibleRoute.h"

PlausibleRoute *NewPath::operator()()
{
	Entity *entity = start ? start->entity() : nullptr;
	if (entity == nullptr || end == nullptr)
	{
		throw std::runtime_error("A new path needs two instances of one entity");
	}

	TorsionData table = entity->makeTorsionDataGroup(true);
	start->addTorsionsToGroup(table, kelvo::TorsionAngle);
	end->addTorsionsToGroup(table, kelvo::TorsionAngle);
	if (table.vectorCount() < 2)
	{
		// Without both rows there is nothing to subtract.
		throw std::runtime_error("Both instances must be refined before a path "
		                         "can be made between them");
	}

	const std::vector<Angular> &from = table.entries[0].values;
	const std::vector<Angular> &to = table.entries[1].values;
	RTAngles angles = table.emptyAngles(true);
	// Angles and rows are matched by index; angles beyond the shorter row keep their value from
	// emptyAngles().
	for (size_t k = 0; k < angles.size() && k < to.size() && k < from.size(); k++)
	{
		angles.entries()[k].storage.value = to[k].value - from[k].value;
	}
	return new PlausibleRoute(start, end, angles);
}
