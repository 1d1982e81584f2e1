// The B factors of a set of instances of one entity, each relative to the
// instance's own mean: one column per atom of the master sequence, NaN
// where an instance lacks the atom. Columns are not normalised, so the
// comparable numbers are the raw differences from the average. One thread
// at a time.
#ifndef KELVO_DATA_BFACTOR_DATA_H
#define KELVO_DATA_BFACTOR_DATA_H

#include "core/data/ObjectTypedData.h"
#include "core/data/RAFloats.h"
#include "core/data/TypedDataKinds.h"

class BFactorData : public ObjectTypedData<DataFloat, Atom3DPosition>
{
public:
	explicit BFactorData(size_t headerCount);
	/** The copy builds its empty vector again when first asked. */
	BFactorData(const BFactorData &other);
	BFactorData &operator=(const BFactorData &other);

	std::string csvFirstLine() override { return "atom_id,b_factor_norm"; }

	/** One entry per header (as the table held them at the first call),
	 *  every value NaN or 0; callers copy it. */
	RAFloats &emptyBFactors(bool nan);

private:
	RAFloats _emptyBFactorCache;
};

#endif
