/*
 * Builds the table of B factor differences and lends out one reusable blank vector, filled from
 * the headers on first use and overwritten with NaN or 0 at each request.
 */
#include "core/data/BFactorData.h"

#include <cmath>

BFactorData::BFactorData(size_t headerCount)
: ObjectTypedData<DataFloat, Atom3DPosition>((int)headerCount)
{
	normaliseColumns = false;
}

BFactorData::BFactorData(const BFactorData &other)
: ObjectTypedData<DataFloat, Atom3DPosition>(other)
{
}

BFactorData &BFactorData::operator=(const BFactorData &other)
{
	ObjectTypedData<DataFloat, Atom3DPosition>::operator=(other);
	// With the cache empty, the next emptyBFactors() call rebuilds it from the current headers.
	_emptyBFactorCache = RAFloats();
	return *this;
}

RAFloats &BFactorData::emptyBFactors(bool nan)
{
	if (_emptyBFactorCache.size() == 0)
	{
		for (const Atom3DPosition &header : headers)
		{
			_emptyBFactorCache.addAtom3DPosition(header, DataFloat());
		}
	}

	float value = nan ? std::nanf("") : 0.f;
	for (auto &entry : _emptyBFactorCache.entries())
	{
		entry.storage = DataFloat(value);
	}
	return _emptyBFactorCache;
}
