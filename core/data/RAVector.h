// Values keyed by atom of an entity: motions per atom, B factors.
#ifndef KELVO_DATA_RA_VECTOR_H
#define KELVO_DATA_RA_VECTOR_H

#include "core/data/HeadedVector.h"
#include "core/entities/Atom3DPosition.h"

#include <vector>

class Atom;

template <class V>
class RAVector : public HeadedVector<Atom3DPosition, V>
{
public:
	typedef typename HeadedVector<Atom3DPosition, V>::HeaderValue
	    HeaderValue;

	void addAtom3DPosition(const Atom3DPosition &header, const V &value)
	{
		this->append(header, value);
	}

	// One entry per atom, in the atoms' order: the first entry whose header
	// fits the atom in the header's own instance, or a default header with
	// the missing value (also for a null atom).
	void filter_according_to(const std::vector<Atom *> &atoms)
	{
		std::vector<HeaderValue> copy = this->_entries;
		this->_entries.clear();
		this->_entries.reserve(atoms.size());

		for (Atom *atom : atoms)
		{
			const HeaderValue *found = nullptr;
			for (size_t i = 0; atom != nullptr && i < copy.size(); i++)
			{
				if (copy[i].header.fitsAtom(atom, nullptr))
				{
					found = &copy[i];
					break;
				}
			}

			this->_entries.push_back(found ? *found
			                               : HeaderValue{Atom3DPosition(),
			                                             missing_value<V>()});
		}
	}
};

#endif
