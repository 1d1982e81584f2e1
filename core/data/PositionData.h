// The atom positions of a set of instances of one entity: one row per
// instance, one column per atom of the master sequence, NaN where an
// instance lacks the atom. One thread at a time.
#ifndef KELVO_DATA_POSITION_DATA_H
#define KELVO_DATA_POSITION_DATA_H

#include "core/data/ObjectTypedData.h"
#include "core/data/TypedDataKinds.h"
#include "core/utils/edition.h"

class PositionData : public ObjectTypedData<Posular, Atom3DPosition>
{
public:
	explicit PositionData(size_t headerCount)
	: ObjectTypedData<Posular, Atom3DPosition>((int)headerCount) {}

	std::string csvFirstLine() override
	{
		if (earlier_edition())
		{
			return "atom_id,position_change(xyz),magnitude";
		}
		return "atom_id,delta_position_x,delta_position_y,delta_position_z";
	}
};

#endif
