// Deterministic, quasi-uniform unit vectors: a Hypersphere of d angular
// dimensions yields `count` vectors of d + 1 coordinates. Each vector is
// written in hyperspherical angles; angle 1 steps evenly through (0, pi),
// the others follow their |sin|^(i-1) densities at the positions of
// fractional parts of k * sqrt(prime). With d = 0 the "sphere" is the pair
// of points +1 and -1, given alternately.
//
// Not thread-safe while preparing; the prepared points may be read from
// any thread.
#ifndef KELVO_CORE_UTILS_HYPERSPHERE_H
#define KELVO_CORE_UTILS_HYPERSPHERE_H

#include "core/utils/ProbDist.h"

#include <cstddef>
#include <map>
#include <vector>

class Hypersphere
{
public:
	Hypersphere(int dims, int count);

	// Generates the points once; later calls do nothing.
	void prepareFibonacci();

	size_t pointCount() const
	{
		return points.size();
	}

	const std::vector<float> &point(int i) const
	{
		return points[i];
	}

	// Point i multiplied by s.
	std::vector<float> scaled_point(int i, float s) const;

	void setup();
	void setup_distribution_for_dim(int i);
	ProbDist setup_distribution_for_first();
	ProbDist setup_distribution_for_other(int i);
	void preparePrimes();

	// Smallest integer above the list's last entry that no entry divides.
	static int find_next_prime(std::vector<int> &list);
	static std::vector<float> angles_to_cartesian(std::vector<float> angles);

	int dims;
	int count;
	std::vector<int> primes;
	std::vector<std::vector<float> > points;
	std::map<int, ProbDist> dists;
};

#endif
