/*
 * Holds the one set of edition hooks and finds the entity behind a data group.
 */
#include "scenes/edition.h"

#include "core/data/ObjectData.h"
#include "core/entities/Instance.h"

EditionHooks &edition_hooks()
{
	static EditionHooks hooks;
	return hooks;
}

Entity *entity_of_data(ObjectData *data)
{
	if (data == nullptr)
	{
		return nullptr;
	}
	for (HasMetadata *object : data->objects())
	{
		// Other kinds of object are passed over; the first Instance decides the answer.
		if (Instance *molecule = dynamic_cast<Instance *>(object))
		{
			return molecule->entity();
		}
	}
	return nullptr;
}
