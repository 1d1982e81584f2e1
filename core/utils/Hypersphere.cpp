/*
 * Spreads points over a unit sphere by giving each point one angle per dimension and converting
 * the angles to coordinates. prepareFibonacci() drives it all: it builds one distribution per
 * angle and the list of primes, picks a fraction between 0 and 1 for each angle, and maps it
 * through that angle's inverse cumulative. Distributions are keyed from 1, while angles and primes
 * are indexed from 0.
 */
#include "core/utils/Hypersphere.h"

#include <cmath>

namespace
{
const double kPi = 3.141592653589793;
}

Hypersphere::Hypersphere(int dims_, int count_) : dims(dims_), count(count_)
{
}

std::vector<float> Hypersphere::scaled_point(int i, float s) const
{
	std::vector<float> out = points[i];
	for (float &f : out)
	{
		f *= s;
	}
	return out;
}

ProbDist Hypersphere::setup_distribution_for_first()
{
	ProbDist dist;
	dist.addProbability(0, 1);
	dist.addProbability(3.1415927f, 1);
	return dist;
}

ProbDist Hypersphere::setup_distribution_for_other(int i)
{
	ProbDist dist;
	// With count = 4, x takes 0, pi/2, pi and 3pi/2; for i = 3 the weights sin² are then about 0,
	// 1, 0 and 1.
	const float inc = 1.f / count;
	for (float s = 0; s < 1; s += inc)
	{
		float x = 2 * (s * kPi);
		dist.addProbability(x, pow(fabs(sin(x)), i - 1));
	}
	return dist;
}

void Hypersphere::setup_distribution_for_dim(int i)
{
	if (i == 1)
	{
		dists[i] = setup_distribution_for_first();
	}
	else
	{
		dists[i] = setup_distribution_for_other(i);
	}
}

void Hypersphere::setup()
{
	dists.clear();
	for (int i = 1; i <= dims; i++)
	{
		setup_distribution_for_dim(i);
	}
}

int Hypersphere::find_next_prime(std::vector<int> &list)
{
	// Testing against the list proves a prime only if the list holds all smaller primes: {2, 3, 5}
	// rejects 6 and returns 7.
	for (int candidate = list.back() + 1; ; candidate++)
	{
		bool divisible = false;
		for (int p : list)
		{
			if (candidate % p == 0)
			{
				divisible = true;
				break;
			}
		}

		if (!divisible)
		{
			return candidate;
		}
	}
}

void Hypersphere::preparePrimes()
{
	const size_t wanted = dims > 0 ? dims : 0;
	if (primes.size() == wanted)
	{
		return;
	}

	primes.clear();
	if (wanted == 0)
	{
		return;
	}

	primes.push_back(2);
	while (primes.size() < wanted)
	{
		primes.push_back(find_next_prime(primes));
	}
}

std::vector<float> Hypersphere::angles_to_cartesian(std::vector<float> angles)
{
	const size_t n = angles.size();
	std::vector<float> out(n + 1, 1.f);
	if (n == 0)
	{
		return out;
	}

	// tail[j] = sin(angle j) * ... * sin(angle n-1)
	std::vector<double> tail(n + 1, 1.);
	// Built from the back so each product reuses the one after it. Angles a and b give (cos a sin
	// b, sin a sin b, cos b), whose squares sum to 1.
	for (size_t j = n; j-- > 0; )
	{
		tail[j] = tail[j + 1] * sin(angles[j]);
	}

	out[0] = cos(angles[0]) * tail[1];
	out[1] = sin(angles[0]) * tail[1];
	for (size_t j = 2; j <= n; j++)
	{
		out[j] = cos(angles[j - 1]) * tail[j];
	}

	return out;
}

void Hypersphere::prepareFibonacci()
{
	const size_t wanted = count > 0 ? count : 0;
	if (points.size() == wanted)
	{
		return;
	}

	points.clear();

	if (dims <= 0)
	{
		// No angle to vary: the two ends of a line, taken in turn.
		for (size_t k = 0; k < wanted && dims == 0; k++)
		{
			points.push_back(std::vector<float>(1, (k % 2 == 0) ? 1.f : -1.f));
		}
		return;
	}

	if (dists.size() != (size_t)dims)
	{
		setup();
	}

	preparePrimes();

	for (int k = 1; k <= count; k++)
	{
		std::vector<float> angles(dims);
		for (int i = 1; i <= dims; i++)
		{
			float f;
			if (i == 1)
			{
				// Dividing by count + 1 keeps f off both ends: three points get 0.25, 0.5 and
				// 0.75.
				f = (float)k / (float)(count + 1);
			}
			else
			{
				// Angle 2 uses the prime 2, so k = 1, 2, 3 give about 0.414, 0.828 and 0.243.
				// Roots of primes are irrational, which keeps the angles from falling into step
				// with each other.
				float root = sqrt((double)primes[i - 2]);
				f = fmodf(root * (float)k, 1.f);
			}
			angles[i - 1] = dists[i].inverse_cumulative(f);
		}

		points.push_back(angles_to_cartesian(angles));
	}
}
