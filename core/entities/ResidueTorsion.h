#ifndef KELVO_RESIDUE_TORSION_H
#define KELVO_RESIDUE_TORSION_H

#include "core/entities/BitIdentifier.h"
#include "core/entities/TorsionRef.h"

#include <string>

class Parameter;

/** One torsion of one residue of an entity, valid across its instances:
 *  the column header of torsion tables and the key of angle vectors. Its
 *  text form names the torsion in every table and CSV file. */
class ResidueTorsion : public BitIdentifier
{
public:
	ResidueTorsion() = default;
	ResidueTorsion(const ResidueTorsion &) = default;
	ResidueTorsion &operator=(const ResidueTorsion &) = default;
	~ResidueTorsion() override = default;

	/** Also caches the instance's local residue for this torsion. */
	void housekeeping() override;

	const TorsionRef &torsion() const { return _torsion; }
	void setTorsion(const TorsionRef &torsion) { _torsion = torsion; }

	/** t23:C-N-CA-C, or t-null:C-N-CA-C while no master residue is cached;
	 *  reads the cache without resolving. */
	std::string desc() const;
	/** Seven lines: description, both flags, both pointers and both ids. */
	std::string status() const;
	/** Whether the parameter is this torsion in the instance (cached
	 *  pointers only). */
	bool fitsParameter(Parameter *p, Instance *instance) const;
	/** The instance's bond torsion this names, or null. It loads and
	 *  unloads the instance, so the pointer is only safe while the caller
	 *  holds a load of its own. Throws when no instance is set. */
	Parameter *parameter();

	/** Same master residue object, entity name and torsion. */
	bool operator==(const ResidueTorsion &other) const;

	TorsionRef _torsion;
};

#endif
