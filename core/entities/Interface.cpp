/*
 * Writes both instances and their contacts as one line; both instance pointers must be non-null.
 */
#include "core/entities/Interface.h"

#include "core/entities/Instance.h"

std::string Interface::desc() const
{
	std::string text = _left->desc() + " to " + _right->desc() + ": ";
	for (const Interaction &i : _interactions)
	{
		text += i.desc() + ", ";
	}
	return text + "\n";
}
