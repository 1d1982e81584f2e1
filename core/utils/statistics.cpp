/*
 * Reduces vectors of doubles to single figures and lays out resolution bin edges. Missing values
 * are tested in place with v != v, so callers may pass gappy data unfiltered, except to the line
 * fit, which sums whatever it is given. Pairs are matched by index and the loops run to the first
 * vector's length, so the second must be at least as long. When nothing is left to count the
 * divisions give NaN, which correlation turns into 0.
 */
#include "core/utils/statistics.h"
#include "core/utils/Line.h"

#include <cfloat>
#include <cmath>
#include <iostream>
#include <stdexcept>

double standard_deviation(std::vector<double> &values)
{
	double sum = 0;
	double count = 0;
	for (double v : values)
	{
		if (v != v || v == FLT_MAX)
		{
			continue;
		}
		sum += v;
		count++;
	}

	double mean = sum / count;
	double squares = 0;
	for (double v : values)
	{
		if (v != v || v == FLT_MAX)
		{
			continue;
		}
		squares += (mean - v) * (mean - v);
	}

	return sqrt(squares / count);
}

double r_factor(std::vector<double> &a, std::vector<double> &b)
{
	double top = 0;
	double bottom = 0;
	for (size_t i = 0; i < a.size(); i++)
	{
		if (a[i] != a[i] || b[i] != b[i])
		{
			continue;
		}
		top += fabs(b[i] - a[i]);
		bottom += fabs(a[i]);
	}

	return top / bottom;
}

double correlation(std::vector<double> &x, std::vector<double> &y,
                   double cutoff, std::vector<double> *weights)
{
	if (x.empty() || y.empty())
	{
		return 0;
	}

	auto valid = [&](size_t i)
	{
		return x[i] == x[i] && y[i] == y[i] && y[i] > cutoff
		&& (weights == nullptr || (*weights)[i] == (*weights)[i]);
	};

	auto weight = [&](size_t i)
	{
		return weights ? (*weights)[i] : 1.;
	};

	double w = 0, sx = 0, sy = 0;
	for (size_t i = 0; i < x.size(); i++)
	{
		if (!valid(i))
		{
			continue;
		}
		w += weight(i);
		sx += weight(i) * x[i];
		sy += weight(i) * y[i];
	}

	double mx = sx / w;
	double my = sy / w;
	// With no valid pair w, sx and sy stay zero and both means are 0/0, which is NaN.
	if (mx != mx || my != my)
	{
		return 0;
	}

	double sxy = 0, sxx = 0, syy = 0;
	for (size_t i = 0; i < x.size(); i++)
	{
		if (!valid(i))
		{
			continue;
		}
		double dx = x[i] - mx;
		double dy = y[i] - my;
		sxy += weight(i) * dx * dy;
		sxx += weight(i) * dx * dx;
		syy += weight(i) * dy * dy;
	}

	return (sxy / w) / (sqrt(sxx / w) * sqrt(syy / w));
}

void generateResolutionBins(float minRes, float maxRes, int count,
                            std::vector<float> &bins)
{
	if (count < 0)
	{
		throw std::length_error("negative resolution bin count");
	}
	bins.reserve(bins.size() + count + 1);

	float s = (minRes == 0) ? 0 : 1.f / minRes;

	if (maxRes <= 0)
	{
		print_whole("Warning: maximum resolution set to 0. Ignoring.");
		return;
	}

	bins.push_back(1.f / s);

	const float inv = 1.f / maxRes;
	// Edges are evenly spaced in 1/d cubed, to which the volume of a reciprocal sphere is
	// proportional. From 0 to 2 in two bins, cube goes 0, 0.0625, 0.125 and the edges are
	// infinity, 2.52 and 2; a minRes of 0 thus means no low-resolution limit.
	double cube = (double)s * s * s;
	const double step = ((double)inv * inv * inv - cube) / count;
	for (int i = 0; i < count; i++)
	{
		cube += step;
		double r = cbrt(cube);
		bins.push_back(1 / r);
	}
}

void regression_line(std::vector<double> x, std::vector<double> y,
                     double *intercept, double *slope, int limit)
{
	size_t n = x.size();
	if (limit >= 1 && (size_t)limit < n)
	{
		n = limit;
	}

	double sx = 0, sxx = 0, sy = 0, sxy = 0;
	for (size_t i = 0; i < n; i++)
	{
		sx += x[i];
		sxx += x[i] * x[i];
		sy += y[i];
		sxy += x[i] * y[i];
	}

	double count = n;
	*slope = (sxy - sx * sy / count) / (sxx - sx * sx / count);
	*intercept = sy / count - *slope * sx / count;
}
