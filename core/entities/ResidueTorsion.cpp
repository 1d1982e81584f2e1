/*
 * Names a torsion by master residue and atom names, and finds its counterpart in one instance. The
 * link runs from the master residue to the instance's local residue, cached by housekeeping(), and
 * from there to a parameter among the instance's loaded atoms. desc() and fitsParameter() use the
 * pointers already cached, while parameter() resolves them first.
 */
#include "core/entities/ResidueTorsion.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Parameter.h"
#include "core/entities/Instance.h"
#include "core/entities/Residue.h"

#include <sstream>
#include <stdexcept>

void ResidueTorsion::housekeeping()
{
	BitIdentifier::housekeeping();
	if (_instance && _localResidue == nullptr)
	{
		_localResidue = _instance->localResidueForResidueTorsion(*this);
	}
}

std::string ResidueTorsion::desc() const
{
	if (_masterResidue == nullptr)
	{
		return "t-null:" + _torsion.desc();
	}
	return "t" + _masterResidue->id().as_string() + ":" + _torsion.desc();
}

std::string ResidueTorsion::status() const
{
	auto flag = [](bool b) { return b ? "true" : "false"; };
	std::ostringstream ss;
	ss << "ResidueTorsion: " << desc() << "\n";
	ss << "Local set: " << flag(_localSet) << "\n";
	ss << "Master set: " << flag(_masterSet) << "\n";
	ss << "Local ptr: " << (const void *)_localResidue << "\n";
	ss << "Master ptr: " << (const void *)_masterResidue << "\n";
	ss << "Local ID: " << _local.as_string() << "\n";
	ss << "Master ID: " << _master.as_string() << "\n";
	return ss.str();
}

bool ResidueTorsion::fitsParameter(Parameter *p, Instance *instance) const
{
	if (p == nullptr || instance == nullptr || _entity != instance->entity())
	{
		return false;
	}

	// The parameter carries the instance's own numbering, so its residue is translated to the
	// master before the pointers are compared.
	Residue *master = instance->equivalentMaster(p->residueId());
	if (master == nullptr || master != _masterResidue)
	{
		return false;
	}
	return p->hasDesc(_torsion.desc());
}

Parameter *ResidueTorsion::parameter()
{
	// This test comes before the instance check, so an empty torsion gives null instead of
	// throwing.
	if (_torsion.desc().empty())
	{
		return nullptr;
	}
	if (_instance == nullptr)
	{
		throw std::runtime_error("Cannot find parameter for ResidueTorsion "
		                         "when the instance is not set.");
	}

	housekeeping();
	// Checked before loading, so a torsion the local residue lacks costs no load.
	if (_localResidue == nullptr || !_localResidue->hasTorsionRef(_torsion))
	{
		return nullptr;
	}

	_instance->load();
	Parameter *found = nullptr;
	try
	{
		AtomGroup *atoms = _instance->currentAtoms();
		found = atoms ? atoms->findParameter(_torsion.desc(), _localResidue->id())
		              : nullptr;
	}
	catch (...)
	{
		// The load is released before rethrowing, so a failed search leaves none behind.
		_instance->unload();
		throw;
	}
	_instance->unload();
	return found;
}

bool ResidueTorsion::operator==(const ResidueTorsion &other) const
{
	// Master residues are compared by address, so headers made from two copies of a sequence are
	// unequal even where the ids match.
	return _masterResidue == other._masterResidue &&
	       _entityName == other._entityName && _torsion == other._torsion;
}
