// A list of values in which every value carries the header it belongs to
// (a residue torsion, an atom of an entity), for passing values between
// parts that order them differently. A header without a value on the
// receiving side gets the kind's missing value (NaN where it has one), so
// that averages skip it rather than count a zero.
//
// Headers compare by their own operator==, which reads only what the
// owner has already resolved. A plain value: no lock.
#ifndef KELVO_DATA_HEADED_VECTOR_H
#define KELVO_DATA_HEADED_VECTOR_H

#include "core/data/ValueKind.h"

#include <vector>

template <class H, class V>
class HeadedVector
{
public:
	struct HeaderValue
	{
		H header{};
		V storage{};
	};

	virtual ~HeadedVector() = default;

	std::vector<HeaderValue> &entries() { return _entries; }
	const std::vector<HeaderValue> &entries() const { return _entries; }
	size_t size() const { return _entries.size(); }

	std::vector<H> headers_only() const
	{
		std::vector<H> result;
		result.reserve(_entries.size());
		for (const HeaderValue &hv : _entries)
		{
			result.push_back(hv.header);
		}
		return result;
	}

	std::vector<V> storage_only() const
	{
		std::vector<V> result;
		result.reserve(_entries.size());
		for (const HeaderValue &hv : _entries)
		{
			result.push_back(hv.storage);
		}
		return result;
	}

	// This vector's values in the order of the other's headers. The same
	// position is tried first, so vectors over the same headers in the same
	// order match in one pass.
	std::vector<V> storage_according_to(const HeadedVector<H, V> &other) const
	{
		std::vector<V> result;
		result.reserve(other._entries.size());

		for (size_t i = 0; i < other._entries.size(); i++)
		{
			const H &wanted = other._entries[i].header;
			if (i < _entries.size() && _entries[i].header == wanted)
			{
				result.push_back(_entries[i].storage);
				continue;
			}

			const HeaderValue *found = find(wanted);
			result.push_back(found ? found->storage : missing_value<V>());
		}
		return result;
	}

protected:
	void append(const H &header, const V &value)
	{
		_entries.push_back(HeaderValue{header, value});
	}

	const HeaderValue *find(const H &header) const
	{
		for (const HeaderValue &hv : _entries)
		{
			if (hv.header == header)
			{
				return &hv;
			}
		}
		return nullptr;
	}

	std::vector<HeaderValue> _entries;
};

#endif
