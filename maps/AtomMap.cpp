#include "maps/AtomMap.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomSegment.h"
#include "core/engine/Result.h"

#include <algorithm>

AtomMap::AtomMap()
{
}

void AtomMap::copyShape(int nx, int ny, int nz, glm::vec3 origin, float edge)
{
	setDimensions(nx, ny, nz, false);
	_origin = origin;
	setRealDim(edge);
	_array = new float[_nn];
}

AtomMap::AtomMap(AtomSegment &segment)
{
	copyShape(segment.nx(), segment.ny(), segment.nz(), segment.origin(),
	          segment.realDim());
	// Planning overwrites the array, so it comes before the values.
	populatePlan(_dims);
	copyData(segment);
}

// The bases are default-initialised, not value-initialised: zeroing a base
// that has virtual bases is instrumented by the thread checker as a write
// of the base's whole-object size, which reaches past the end of this map.
AtomMap::AtomMap(AtomMap &other)
{
	copyShape(other.nx(), other.ny(), other.nz(), other.origin(), other.realDim());
	_status = Reciprocal;
	takePlansFrom(other);
}

AtomMap::~AtomMap()
{
	delete[] _array;
}

void AtomMap::populatePlan(PlanDims &dims)
{
	dims = complex_pair_plans(reinterpret_cast<fftwf_complex *>(_data), _nx, _ny, _nz);
	_fftData = _data;
}

void AtomMap::multiply(float f)
{
	for (size_t i = 0; i < _nn; i++)
	{
		_data[i][0] *= f;
		_data[i][1] *= f;
	}
}

float AtomMap::elementValue(long i) const
{
	return _data[i][0];
}

// The segments are transformed with the opposite exponent sign to this
// map's plans; the conjugate reconciles the two.
void AtomMap::copyData(AtomSegment &segment)
{
	if (segment.nn() < _nn)
	{
		throw std::runtime_error("Atom segment has fewer voxels than the map "
		                         "it is copied into");
	}
	copyData(segment, 0, _nn);
}

void AtomMap::copyData(AtomSegment &segment, size_t from, size_t to)
{
	if (segment.nn() < _nn)
	{
		throw std::runtime_error("Atom segment has fewer voxels than the map "
		                         "it is copied into");
	}
	to = std::min(to, _nn);
	for (size_t i = from; i < to; i++)
	{
		_data[i][0] = segment.density((int)i, 0);
		_data[i][1] = -segment.density((int)i, 1);
	}
}

ArbitraryMap *AtomMap::operator()()
{
	ArbitraryMap *map = new ArbitraryMap(static_cast<OriginGrid<float[2]> &>(*this));
	for (size_t i = 0; i < _nn; i++)
	{
		map->element(i)[0] = _data[i][0];
		map->element(i)[1] = _data[i][1];
	}
	return map;
}

float *AtomMap::arrayPtr()
{
	if (_array == nullptr)
	{
		_array = new float[_nn];
	}
	for (size_t i = 0; i < _nn; i++)
	{
		_array[i] = elementValue((long)i);
	}
	return _array;
}

// The engine only declares maps; results take ownership here, where the
// type is whole.
void TaskInputRule<Result, AtomMap *>::store(Result &r, AtomMap *const &map)
{
	if (map != nullptr)
	{
		r.map = std::shared_ptr<AtomMap>(map);
	}
}
