/*
 * Ties the serial job to one entity, whose models fill `objects` only while that list is empty.
 */
#include "core/engine/SerialRefineJob.h"

#include "core/entities/Entity.h"

SerialRefineJob::SerialRefineJob(Entity *entity, SerialJobResponder<Model *> *responder)
: SerialJob<Model *, ThreadWorksOnModel>(responder), entity(entity)
{
}

void SerialRefineJob::settings()
{
	if (objects.empty() && entity != nullptr)
	{
		objects = entity->models();
	}
}
