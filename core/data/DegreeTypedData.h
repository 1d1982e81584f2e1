// A typed table of angles in degrees that stores each new row's angles
// within half a turn of the angles already stored, so that plain column
// averages mean something for angles. Only TorsionData uses it.
#ifndef KELVO_DATA_DEGREE_TYPED_DATA_H
#define KELVO_DATA_DEGREE_TYPED_DATA_H

#include "core/data/Angular.h"
#include "core/data/ObjectTypedData.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

/** The angle moved by whole turns into [reference - 180, reference + 180). */
inline float wrap_near(float angle, float reference)
{
	double low = (double)reference - 180.;
	double turns = std::floor(((double)angle - low) / 360.);
	float wrapped = (float)((double)angle - turns * 360.);
	/* rounding may leave it a hair outside the half-open range */
	if (wrapped >= reference + 180.f)
	{
		wrapped -= 360.f;
	}
	else if (wrapped < reference - 180.f)
	{
		wrapped += 360.f;
	}
	return wrapped;
}

template <class H>
class DegreeTypedData : public ObjectTypedData<Angular, H>
{
public:
	explicit DegreeTypedData(int length) : ObjectTypedData<Angular, H>(length)
	{
	}

	/** Each finite angle is wrapped against the first stored row whose
	 *  angle at that column is finite; other angles become NaN. The first
	 *  row is stored as given. */
	void addArray(std::string name, std::vector<Angular> angles) override
	{
		if ((int)angles.size() == this->entryCount && !this->entries.empty()
		    && this->entryCount > 0)
		{
			for (size_t i = 0; i < angles.size(); i++)
			{
				wrapColumn(i, angles[i]);
			}
		}

		TypedData<Angular, H>::addArray(std::move(name), std::move(angles));
	}

private:
	void wrapColumn(size_t column, Angular &angle) const
	{
		if (!std::isfinite(angle.value))
		{
			angle.value = std::numeric_limits<float>::quiet_NaN();
			return;
		}

		for (const auto &entry : this->entries)
		{
			float reference = entry.values[column].value;
			if (std::isfinite(reference))
			{
				angle.value = wrap_near(angle.value, reference);
				return;
			}
		}
	}
};

#endif
