/*
 * Copies two atoms' descriptions at construction and prints them before the distance, which reads
 * 0 until it is set.
 */
#include "core/entities/Interaction.h"

#include "core/atoms/Atom.h"

#include <sstream>

Interaction::Interaction(Atom *first, Atom *second)
{
	_descs.push_back(first->desc());
	_descs.push_back(second->desc());
}

std::string Interaction::desc() const
{
	std::ostringstream ss;
	for (const std::string &d : _descs)
	{
		ss << d << ":";
	}
	ss << _distance;
	return ss.str();
}
