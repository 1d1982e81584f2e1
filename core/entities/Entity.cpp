#include "core/entities/Entity.h"

#include <mutex>

namespace
{
std::mutex lookup_mutex;
std::function<Entity *(const std::string &)> lookup;
}

Entity *Entity::byName(const std::string &name)
{
	std::function<Entity *(const std::string &)> copy;
	{
		std::lock_guard<std::mutex> lock(lookup_mutex);
		copy = lookup;
	}
	return copy ? copy(name) : nullptr;
}

void Entity::setLookup(std::function<Entity *(const std::string &)> f)
{
	std::lock_guard<std::mutex> lock(lookup_mutex);
	lookup = std::move(f);
}
