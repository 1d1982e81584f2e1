/*
 * Matches atoms to a master residue and atom name, whichever instance they come from.
 */
#include "core/entities/Atom3DPosition.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Instance.h"
#include "core/entities/Residue.h"

bool Atom3DPosition::fitsAtom(Atom *atom, Instance *instance) const
{
	if (instance == nullptr)
	{
		instance = _instance;
	}
	if (instance == nullptr || atom == nullptr)
	{
		return false;
	}
	if (_entity != instance->entity())
	{
		return false;
	}

	// The atom carries its instance's own numbering, so the id is mapped to a master residue and
	// compared by pointer; one without a counterpart never fits.
	Residue *master = instance->equivalentMaster(atom->residueId());
	if (master == nullptr || master != _masterResidue)
	{
		return false;
	}
	return atom->atomName() == _atomName;
}

Atom *Atom3DPosition::atom(AtomGroup *group)
{
	return group->atomByIdName(local_id(), _atomName, "");
}

std::string Atom3DPosition::desc() const
{
	if (_masterResidue == nullptr)
	{
		return "p-null:" + _atomName;
	}
	return "p" + _masterResidue->id().as_string() + ":" + _atomName;
}

bool Atom3DPosition::operator==(const Atom3DPosition &other) const
{
	// A header whose entity name housekeeping() has filled in differs from an otherwise equal one
	// where it is still empty.
	return _masterResidue == other._masterResidue &&
	       _entityName == other._entityName && _atomName == other._atomName;
}
