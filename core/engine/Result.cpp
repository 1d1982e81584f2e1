/*
 * Copies a result's positions and colours onto its atoms, and lets the result delete itself.
 */
#include "core/atoms/Atom.h"
#include "core/engine/Result.h"

void Result::transplantPositions(bool useTargets)
{
	if (atomList.empty())
	{
		for (auto &entry : atomPositions)
		{
			WithPos &wp = entry.second;
			if (!wp.samples.empty())
			{
				// Divides the sum in place, so a second call would divide again.
				wp.ave /= static_cast<float>(wp.samples.size());
			}
			entry.first->setDerivedPositions(wp);
		}
		return;
	}

	for (AtomWithPos &entry : atomList)
	{
		const glm::vec3 &pos = useTargets ? entry.wp.target : entry.wp.ave;
		// A NaN x leaves the atom's position untouched.
		if (!std::isnan(pos.x))
		{
			entry.atom->setDerivedPosition(pos);
		}
	}
}

void Result::transplantColours()
{
	for (auto &entry : atomPositions)
	{
		entry.first->setColourValue(entry.second.colour);
		entry.first->changedPosition();
	}
}

void Result::destroy()
{
	map.reset();
	// Requires a result made with new; callers must drop their pointer.
	delete this;
}
