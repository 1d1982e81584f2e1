#pragma once

#include <functional>

#include "core/atoms/Atom.h"

namespace kelvo
{
// False for a null atom and for hydrogens.
inline std::function<bool(Atom *const &)> atom_is_not_hydrogen()
{
	return [](Atom *const &a) { return a != nullptr && a->elementSymbol() != "H"; };
}
}
