#ifndef KELVO_BIT_IDENTIFIER_H
#define KELVO_BIT_IDENTIFIER_H

#include "core/atoms/ResidueId.h"

#include <string>

class Entity;
class Instance;
class Residue;

/** A lazily resolved reference to one residue of an entity: its id in the
 *  master sequence and in one instance, with cached pointers (none owned).
 *  Users set whichever members they know; housekeeping() fills in what can
 *  be derived from them. */
class BitIdentifier
{
public:
	virtual ~BitIdentifier() = default;

	virtual void housekeeping();

	/** The master id, resolving first when it is not yet known. */
	const ResidueId &id();
	/** The local id, resolving first when it is not yet known. */
	const ResidueId &local_id();

	ResidueId _master;
	ResidueId _local;
	bool _masterSet = false;
	bool _localSet = false;
	std::string _entityName;
	Residue *_masterResidue = nullptr;
	Entity *_entity = nullptr;
	Instance *_instance = nullptr;
	Residue *_localResidue = nullptr;
};

#endif
