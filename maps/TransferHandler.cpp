/*
 * Narrows an inside-out box onto the atoms, then pads it; with no atoms it is centred on zero.
 */
#include "maps/TransferHandler.h"
#include "core/atoms/Atom.h"

void TransferHandler::supplyAtomGroup(const std::vector<Atom *> &atoms)
{
	_min = glm::vec3(FLT_MAX);
	_max = glm::vec3(-FLT_MAX);
	for (Atom *a : atoms)
	{
		glm::vec3 p = a->initialPosition();
		_min = glm::min(_min, p);
		_max = glm::max(_max, p);
	}
	if (atoms.empty())
	{
		_min = _max = glm::vec3(0.f);
	}
	_min -= 2.f * _pad;
	_max += 2.f * _pad;
}
