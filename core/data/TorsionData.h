// The torsion angles of a set of objects (as a rule the instances of one
// entity): one row per object, one column per residue torsion of the
// entity's master sequence, in degrees, each row wrapped against the rows
// before it. One thread at a time.
#ifndef KELVO_DATA_TORSION_DATA_H
#define KELVO_DATA_TORSION_DATA_H

#include "core/data/DegreeTypedData.h"
#include "core/data/RTAngles.h"
#include "core/data/TypedDataKinds.h"

class TorsionData : public DegreeTypedData<ResidueTorsion>
{
public:
	explicit TorsionData(size_t headerCount);
	TorsionData(const TorsionData &other) = default;
	TorsionData &operator=(const TorsionData &other) = default;

	std::string csvFirstLine() override;
	void clearAverages() override;

	using DegreeTypedData<ResidueTorsion>::addMetadataArray;
	/** The angles put into the table's column order first; a torsion of
	 *  the table the vector lacks is NaN, and torsions the table lacks are
	 *  left out. The table's own empty row, filled in, is in that order
	 *  already, and is emptied again. */
	virtual void addMetadataArray(HasMetadata *object, const RTAngles &angles);

	/** One entry per header (as the table held them at the first call),
	 *  every angle NaN or 0; callers copy it or fill it for
	 *  addMetadataArray. */
	RTAngles &emptyAngles(bool nan);

	int groupCount() const { return numGroups(); }

private:
	RTAngles _emptyAngleCache;
};

#endif
