// Values keyed by residue torsion: a molecule's torsion angles, a route's
// motions and twists.
#ifndef KELVO_DATA_RT_VECTOR_H
#define KELVO_DATA_RT_VECTOR_H

#include "core/data/HeadedVector.h"
#include "core/entities/ResidueTorsion.h"

#include <vector>

class Parameter;

template <class V>
class RTVector : public HeadedVector<ResidueTorsion, V>
{
public:
	typedef typename HeadedVector<ResidueTorsion, V>::HeaderValue
	    HeaderValue;

	void addResidueTorsion(const ResidueTorsion &header, const V &value)
	{
		this->append(header, value);
	}

	// One entry per parameter, in the parameters' order: the first entry
	// whose header names that parameter, or a default header with the
	// missing value. Each header loads its instance to find its parameter,
	// so each is asked once and only when reached.
	void filter_according_to(const std::vector<Parameter *> &parameters)
	{
		std::vector<HeaderValue> copy = this->_entries;
		std::vector<Parameter *> named(copy.size(), nullptr);
		size_t asked = 0;

		this->_entries.clear();
		this->_entries.reserve(parameters.size());

		for (Parameter *p : parameters)
		{
			const HeaderValue *found = nullptr;
			for (size_t i = 0; p != nullptr && i < copy.size(); i++)
			{
				if (i == asked)
				{
					named[i] = copy[i].header.parameter();
					asked++;
				}
				if (named[i] == p)
				{
					found = &copy[i];
					break;
				}
			}

			this->_entries.push_back(found ? *found
			                               : HeaderValue{ResidueTorsion(),
			                                             missing_value<V>()});
		}
	}

	// One entry per header, paired with the value at the same place, or
	// the missing value where the values run out.
	void vector_from(const std::vector<ResidueTorsion> &headers,
	                 const std::vector<V> &values)
	{
		this->_entries.clear();
		this->_entries.reserve(headers.size());
		for (size_t i = 0; i < headers.size(); i++)
		{
			this->append(headers[i], i < values.size() ? values[i]
			                                           : missing_value<V>());
		}
	}
};

#endif
