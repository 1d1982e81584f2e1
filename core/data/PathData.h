// The paths of one start and end instance as a data set: one row per path,
// two numbers per residue torsion (the shape of that torsion's way there),
// from which a Kelvo space of paths is made. One thread at a time.
#ifndef KELVO_DATA_PATH_DATA_H
#define KELVO_DATA_PATH_DATA_H

#include "core/data/ObjectTypedData.h"
#include "core/data/TypedDataKinds.h"

class PathData : public ObjectTypedData<DataFloat, ResidueTorsion>
{
public:
	// Room for `length` numbers per row: twice the number of headers.
	explicit PathData(int length) : ObjectTypedData<DataFloat, ResidueTorsion>(length) {}

	std::string csvFirstLine() override { return "residue_id,quadratic,cubic"; }
};

#endif
