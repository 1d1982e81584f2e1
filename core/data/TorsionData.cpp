/*
 * Feeds rows of torsion angles to the typed table as plain arrays, using one cached set of angles,
 * built from the headers, as the template for column order.
 */
#include "core/data/TorsionData.h"

#include <cmath>

TorsionData::TorsionData(size_t headerCount)
: DegreeTypedData<ResidueTorsion>((int)headerCount)
{
}

std::string TorsionData::csvFirstLine()
{
	return "torsion_id,torsion(degrees)";
}

void TorsionData::clearAverages()
{
	TypedData<Angular, ResidueTorsion>::clearAverages();
}

void TorsionData::addMetadataArray(HasMetadata *object, const RTAngles &angles)
{
	// The cache is recognised by address and needs no reordering. Its values must be taken out
	// before emptyAngles overwrites them with NaN for the next caller.
	if (&angles == &_emptyAngleCache)
	{
		std::vector<Angular> values = angles.storage_only();
		emptyAngles(true);
		addMetadataArray(object, std::move(values));
		return;
	}
	std::vector<Angular> ordered = angles.storage_according_to(emptyAngles(true));
	addMetadataArray(object, std::move(ordered));
}

RTAngles &TorsionData::emptyAngles(bool nan)
{
	if (_emptyAngleCache.size() == 0)
	{
		for (const ResidueTorsion &header : headers)
		{
			_emptyAngleCache.addResidueTorsion(header, Angular());
		}
	}

	float value = nan ? std::nanf("") : 0.f;
	for (auto &entry : _emptyAngleCache.entries())
	{
		entry.storage = Angular(value);
	}
	return _emptyAngleCache;
}
