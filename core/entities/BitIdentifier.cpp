/*
 * Completes a residue reference from whichever parts are known. The order matters, as each step
 * can feed the next: entity, then master id and residue, then local residue and id. Parts already
 * set are kept, and what cannot be derived stays unset, so a later call tries again.
 */
#include "core/entities/BitIdentifier.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"

void BitIdentifier::housekeeping()
{
	if (_entity && _entityName.empty())
	{
		_entityName = _entity->name();
	}

	if (!_entityName.empty() && _entity == nullptr)
	{
		_entity = Entity::byName(_entityName);
	}

	if (_masterResidue && !_masterSet)
	{
		_master = _masterResidue->id();
		_masterSet = true;
	}

	if (_masterSet && _masterResidue == nullptr && _entity)
	{
		Sequence *master = _entity->sequence();
		_masterResidue = master ? master->residueForId(_master) : nullptr;
	}

	if (_localResidue && !_localSet)
	{
		_local = _localResidue->id();
		_localSet = true;
	}

	if (_localSet && _localResidue == nullptr && _instance)
	{
		_localResidue = _instance->localForLocalId(_local);
	}
	else if (!_localSet && _localResidue == nullptr && _instance &&
	         _instance->hasSequence())
	{
		_localResidue = _instance->equivalentLocal(_masterResidue);
		if (_localResidue)
		{
			_local = _localResidue->id();
			_localSet = true;
		}
	}
}

const ResidueId &BitIdentifier::id()
{
	if (!_masterSet)
	{
		housekeeping();
	}
	// Still the unresolved value if housekeeping() lacked the parts to derive it.
	return _master;
}

const ResidueId &BitIdentifier::local_id()
{
	if (!_localSet)
	{
		housekeeping();
	}
	return _local;
}
