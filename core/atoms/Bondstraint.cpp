#include "core/atoms/Bondstraint.h"
#include "core/atoms/AtomGroup.h"

#include <stdexcept>

void Bondstraint::checkOwnership(Atom *atom, const char *message) const
{
	if (_owner && !_owner->hasAtom(atom))
	{
		throw std::runtime_error(message);
	}
}
