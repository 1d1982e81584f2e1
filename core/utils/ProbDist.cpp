#include "core/utils/ProbDist.h"

#include <cmath>
#include <iterator>

void ProbDist::addProbability(float x, float density)
{
	probs[x] = density;
	normalised = false;
	inverse.clear();
}

void ProbDist::normalise()
{
	if (normalised)
	{
		return;
	}

	float area = 0;
	for (auto it = probs.begin(); it != probs.end() && std::next(it) != probs.end();
	     it++)
	{
		auto next = std::next(it);
		area += (next->first - it->first) * (next->second + it->second) * 0.5f;
	}

	// A density without area cannot be scaled to one; leave it as it is
	// rather than fill the table with NaN.
	if (area > 0 && std::isfinite(area))
	{
		for (auto &pair : probs)
		{
			pair.second /= area;
		}
	}

	inverse.clear();
	normalised = true;
}

float ProbDist::get_value(float x, bool cumulative,
                          std::map<float, float> &table)
{
	normalise();

	if (table.size() < 2)
	{
		return -1;
	}

	// A plain read finds its segment by search; the walk below gives the
	// same answer but is needed only for the running area.
	if (!cumulative && x == x)
	{
		auto hi = table.lower_bound(x);
		if (hi == table.end())
		{
			return 0;
		}
		if (hi == table.begin())
		{
			hi++;
		}
		auto lo = std::prev(hi);
		return lo->second + (hi->second - lo->second)
		* ((x - lo->first) / (hi->first - lo->first));
	}

	float sum = 0;
	auto last = std::prev(table.end());
	for (auto it = table.begin(); it != last; it++)
	{
		auto next = std::next(it);
		const float a0 = it->first, y0 = it->second;
		const float a1 = next->first, y1 = next->second;

		bool chosen = (a0 < x && x <= a1) || (it == table.begin() && x <= a1);
		if (!chosen)
		{
			sum += (a1 - a0) * (y0 + y1) * 0.5f;
			continue;
		}

		float y = y0 + (y1 - y0) * ((x - a0) / (a1 - a0));
		if (!cumulative)
		{
			return y;
		}
		return sum + (x - a0) * (y0 + y) * 0.5f;
	}

	return cumulative ? sum : 0;
}

void ProbDist::setupInverse()
{
	if (!inverse.empty())
	{
		return;
	}

	normalise();
	if (probs.size() < 2)
	{
		// Every read of such a table gives -1.
		for (const auto &pair : probs)
		{
			inverse[-1] = pair.first;
		}
		return;
	}

	// The cumulative value at each key, summed along the way exactly as
	// cumulative() would for that key. Ascending keys: across a stretch of
	// zero density the larger x stays.
	float sum = 0;
	auto it = probs.begin();
	inverse[0] = it->first;
	for (auto next = std::next(it); next != probs.end(); it++, next++)
	{
		const float a0 = it->first, y0 = it->second;
		const float a1 = next->first, y1 = next->second;
		float y = y0 + (y1 - y0) * ((a1 - a0) / (a1 - a0));
		inverse[sum + (a1 - a0) * (y0 + y) * 0.5f] = a1;
		sum += (a1 - a0) * (y0 + y1) * 0.5f;
	}
}

float ProbDist::inverse_cumulative(float c)
{
	setupInverse();
	return get_value(c, false, inverse);
}
