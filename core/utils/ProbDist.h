// A piecewise-linear probability density with its cumulative and inverse
// cumulative distribution, normalised lazily on the first read after a
// change. Not thread-safe: reads may normalise and build tables.
#ifndef KELVO_CORE_UTILS_PROBDIST_H
#define KELVO_CORE_UTILS_PROBDIST_H

#include <map>

class ProbDist
{
public:
	ProbDist() {}

	// Sets the density at x, replacing one already there.
	void addProbability(float x, float density);

	void normalise();

	// Linear interpolation in table (extending the first segment below its
	// first key, 0 above its last), or the trapezoid area from the first
	// key up to x. A table of fewer than two entries gives -1.
	float get_value(float x, bool cumulative, std::map<float, float> &table);

	float interpolate(float x)
	{
		return get_value(x, false, probs);
	}

	float cumulative(float x)
	{
		return get_value(x, true, probs);
	}

	void setupInverse();

	// The x at which the cumulative probability reaches c.
	float inverse_cumulative(float c);

	std::map<float, float> probs;
	std::map<float, float> inverse;
	bool normalised = false;
};

#endif
