// The earlier edition's data groups: per-object vectors over a value and a
// header kind, on the shared typed tables, with the objects behind them.
#ifndef KELVO_EARLIER_GROUPS_H
#define KELVO_EARLIER_GROUPS_H

#include <cmath>
#include <string>
#include <vector>

#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"

namespace earlier
{
	template <class T, class Header>
	struct TableFor;

	template <>
	struct TableFor<Angular, ResidueTorsion>
	{
		typedef TorsionData type;
	};

	template <>
	struct TableFor<Posular, Atom3DPosition>
	{
		typedef PositionData type;
	};

	template <class T, class Header>
	class DataGroup : public TableFor<T, Header>::type
	{
	public:
		typedef typename TableFor<T, Header>::type Table;
		typedef T Value;
		typedef Header HeaderType;

		explicit DataGroup(const Table &table) : Table(table) {}

		// The header count.
		size_t length() const
		{
			return this->headerCount();
		}

		// Floats per vector once comparable: two an angle, three a position.
		size_t comparable_length() const
		{
			return ValueKind<T>::comparables * length();
		}

		// The stored values of the vector.
		const std::vector<T> &values(size_t i) const
		{
			return this->entries.at(i).values;
		}

		// Off: differences are the values themselves.
		void setSubtractAverage(bool subtract)
		{
			_subtractAverage = subtract;
		}

		bool subtractsAverage() const
		{
			return _subtractAverage;
		}

		void findDifferences() override
		{
			if (_subtractAverage)
			{
				Table::findDifferences();
				return;
			}
			this->comparables.resize(this->entries.size());
			for (size_t r = 0; r < this->entries.size(); r++)
			{
				this->entries[r].differences = this->entries[r].values;
				this->convertToComparable(this->entries[r].differences,
				                          this->comparables[r]);
			}
			this->normalise();
		}

		// The values in the form the vectors are compared in: less the
		// first group's average (when subtracted), comparable, divided by
		// the normals; every non-finite float 0.
		std::vector<float> comparableOf(std::vector<T> values)
		{
			findDifferences();
			values.resize(length(), missing_value<T>());
			if (_subtractAverage && !this->averages.empty())
			{
				this->convertToDifferences(values, &this->averages[0]);
			}
			std::vector<float> out;
			this->convertToComparable(values, out);
			this->applyNormals(out);
			for (float &f : out)
			{
				if (!std::isfinite(f))
				{
					f = 0;
				}
			}
			return out;
		}
	private:
		bool _subtractAverage = true;
	};

	template <class Header>
	class DegreeDataGroup : public DataGroup<Angular, Header>
	{
	public:
		using DataGroup<Angular, Header>::DataGroup;
	};

	// The objects behind a data group, in vector order.
	class ObjectGroup
	{
	public:
		virtual ~ObjectGroup() = default;

		virtual const std::vector<HasMetadata *> &groupObjects() const = 0;

		// The object's position, -1 when absent.
		int indexOfObject(HasMetadata *object) const
		{
			const std::vector<HasMetadata *> &all = groupObjects();
			for (size_t i = 0; i < all.size(); i++)
			{
				if (all[i] == object)
				{
					return (int)i;
				}
			}
			return -1;
		}

		// Removes the object and its vector; false (and no change) when
		// absent.
		bool purge(HasMetadata *object)
		{
			int index = indexOfObject(object);
			if (index < 0)
			{
				return false;
			}
			purgeIndex(index);
			return true;
		}
	protected:
		virtual void purgeIndex(int index) = 0;
	};

	class MetadataGroup : public ObjectGroup,
	                      public DegreeDataGroup<ResidueTorsion>
	{
	public:
		explicit MetadataGroup(const TorsionData &data)
		: DegreeDataGroup<ResidueTorsion>(data) {}

		const std::vector<HasMetadata *> &groupObjects() const override
		{
			return objects();
		}

		using ObjectGroup::purge;
	protected:
		void purgeIndex(int index) override
		{
			purgeObject(objects().at(index));
		}
	};

	class PositionalGroup : public ObjectGroup,
	                        public DataGroup<Posular, Atom3DPosition>
	{
	public:
		explicit PositionalGroup(const PositionData &data)
		: DataGroup<Posular, Atom3DPosition>(data) {}

		const std::vector<HasMetadata *> &groupObjects() const override
		{
			return objects();
		}

		size_t groupCount() const
		{
			return this->numGroups();
		}

		using ObjectGroup::purge;
	protected:
		void purgeIndex(int index) override
		{
			purgeObject(objects().at(index));
		}
	};
}

#endif
