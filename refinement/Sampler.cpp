/*
 * Spreads points through a ball of dims dimensions and serves them as sample coordinates. setup
 * fills the matrix with one point per row, from a Fibonacci sphere or a trimmed grid, and has to
 * run again after count, dims or the choice of method changes. The coordinate functions work on
 * shared copies of the rows, so they stay good when the sampler is changed or destroyed. On the
 * grid path count is only a target, and the matrix may have more or fewer rows.
 */
#include "refinement/Sampler.h"

#include "core/utils/Hypersphere.h"

#include <cmath>
#include <memory>

Sampler::Sampler(int count, int dims) : count(count), dims(dims)
{
	setup();
}

Sampler::Sampler(const Sampler &other)
: radius(other.radius), reach(other.reach), count(other.count), dims(other.dims),
  fibonacci(other.fibonacci), _points(other._points)
{
	PCA::copyMatrix(matrix, other.matrix);
}

Sampler &Sampler::operator=(const Sampler &other)
{
	// Without this test, assigning a sampler to itself would free the matrix it is about to copy.
	if (this != &other)
	{
		PCA::freeMatrix(&matrix);
		matrix = PCA::Matrix();
		radius = other.radius;
		reach = other.reach;
		count = other.count;
		dims = other.dims;
		fibonacci = other.fibonacci;
		_points = other._points;
		PCA::copyMatrix(matrix, other.matrix);
	}
	return *this;
}

Sampler::~Sampler()
{
	PCA::freeMatrix(&matrix);
}

void Sampler::setup()
{
	PCA::freeMatrix(&matrix);
	matrix = PCA::Matrix();
	// A single sample takes the grid path, which places it at the origin.
	if (!fibonacci || count <= 1)
	{
		setupGriddy();
	}
	else
	{
		setupFibonacci();
	}
}

void Sampler::setupFibonacci()
{
	// Dropping two coordinates of points spread evenly over a sphere in
	// dims + 2 coordinates spreads them evenly through the dims-ball.
	Hypersphere sphere(dims + 1, count);
	sphere.prepareFibonacci();
	PCA::setupMatrix(&matrix, count, dims);
	for (int i = 0; i < count && i < (int)sphere.pointCount(); i++)
	{
		const std::vector<float> &p = sphere.point(i);
		for (int j = 0; j < dims && j < (int)p.size(); j++)
		{
			// Scaled by 0.2, whereas the grid path scales its points to lengths of at most 1.
			matrix.ptrs[i][j] = p[j] * 0.2;
		}
	}
}

float Sampler::gamma() const
{
	// Stirling's approximation of the gamma function at 1 + dims / 2. For two dimensions it gives
	// about 0.96, where the exact value is 1.
	const double p = dims / 2.;
	return (float)(2.5066283 * std::pow(1 + p, p + 0.5) * std::exp(-(1 + p)));
}

float Sampler::hypersphereVolume(float r) const
{
	double unit = 0.5;
	if (dims >= 2)
	{
		const double p = dims / 2.;
		unit = std::pow(M_PI, p) / gamma();
	}
	return (float)(unit * std::pow((double)r, (double)dims));
}

bool Sampler::establishRadius()
{
	const bool single = (count == 1);
	if (single)
	{
		radius = 1;
	}
	else
	{
		const float v = hypersphereVolume(1);
		// A unit grid has about one point per unit of volume, so the ball is given a volume of
		// count. For 100 points in two dimensions the radius is about 5.53 and the reach 6; 97
		// grid points fall inside.
		radius = (float)std::pow((double)count / v, 1. / dims);
	}
	reach = std::ceil(radius);
	return single;
}

void Sampler::spawnFirstPoint()
{
	std::vector<float> point(dims, -reach);
	while (true)
	{
		addPointWithinRadius(point);
		if (!incrementPoint(point))
		{
			break;
		}
	}
}

bool Sampler::incrementPoint(std::vector<float> &point) const
{
	// Counts like an odometer, the last coordinate fastest: with a reach of 6, (0, 6) is followed
	// by (1, -6). False means every coordinate has wrapped and the cube is done.
	for (int j = dims - 1; j >= 0; j--)
	{
		point[j] += 1;
		if (point[j] <= reach)
		{
			return true;
		}
		point[j] = -reach;
	}
	return false;
}

void Sampler::addPointWithinRadius(std::vector<float> &point)
{
	double sq = 0;
	for (float v : point)
	{
		sq += v * v;
	}
	const double length = std::sqrt(sq);
	if (length > radius)
	{
		return;
	}
	if (length <= 1e-6)
	{
		// The centre goes to the front, so row 0 of a grid is the undisplaced sample.
		_points.insert(_points.begin(), point);
	}
	else
	{
		_points.push_back(point);
	}
}

void Sampler::populateSamples()
{
	_points.clear();
	if (establishRadius())
	{
		_points.push_back(std::vector<float>(dims, 0.f));
		return;
	}
	if (dims > 0)
	{
		spawnFirstPoint();
	}
}

void Sampler::convertSamples()
{
	PCA::setupMatrix(&matrix, (int)_points.size(), dims);
	for (size_t i = 0; i < _points.size(); i++)
	{
		for (int j = 0; j < dims; j++)
		{
			matrix.ptrs[i][j] = _points[i][j] / radius;
		}
	}
	_points.clear();
}

void Sampler::setupGriddy()
{
	populateSamples();
	convertSamples();
}

std::vector<std::vector<float>> Sampler::rows() const
{
	std::vector<std::vector<float>> out(matrix.rows, std::vector<float>(matrix.cols));
	for (int i = 0; i < matrix.rows; i++)
	{
		for (int j = 0; j < matrix.cols; j++)
		{
			out[i][j] = (float)matrix.ptrs[i][j];
		}
	}
	return out;
}

Coord::PerSample Sampler::rawCoordinates() const
{
	auto shared = std::make_shared<const std::vector<std::vector<float>>>(rows());
	return [shared](const int &i) -> Coord::Get
	{
		// The index i must be that of an existing row; only j is checked, and reads 0 outside the
		// columns. Holding the shared rows keeps this pointer valid.
		const std::vector<float> *row = &(*shared)[i];
		return [shared, row](int j) -> float
		{
			return (j >= 0 && j < (int)row->size()) ? (*row)[j] : 0.f;
		};
	};
}

// The parameters are the dims means, then the upper triangle of a symmetric matrix row by row: for
// three dimensions 3 + 6 = 9 values. Missing ones count as zero, so with the means alone every
// sample lands on the same point.
Coord::PerSample Sampler::coordsFromParams(const std::vector<float> &params) const
{
	const int n = dims;
	std::vector<float> mean(n, 0.f);
	std::vector<std::vector<float>> s(n, std::vector<float>(n, 0.f));
	size_t k = 0;
	for (int j = 0; j < n; j++, k++)
	{
		if (k < params.size())
		{
			mean[j] = params[k];
		}
	}
	for (int r = 0; r < n; r++)
	{
		for (int c = r; c < n; c++, k++)
		{
			if (k < params.size())
			{
				s[r][c] = params[k];
				s[c][r] = params[k];
			}
		}
	}

	// Every sample's coordinates are made once, here, so the workers only
	// read them.
	std::vector<std::vector<float>> raw = rows();
	auto coords = std::make_shared<std::vector<std::vector<float>>>();
	coords->reserve(raw.size());
	for (const std::vector<float> &row : raw)
	{
		std::vector<float> out(n);
		for (int j = 0; j < n; j++)
		{
			float sum = mean[j];
			for (int m = 0; m < n; m++)
			{
				// Each coordinate is its mean plus the matrix row times the raw point, which
				// stretches and shears the ball.
				sum += (float)((double)s[j][m] * (double)row[m]);
			}
			out[j] = sum;
		}
		coords->push_back(out);
	}

	return [coords](const int &i) -> Coord::Get
	{
		const std::vector<float> *row = &(*coords)[i];
		return [coords, row](int j) -> float
		{
			return (j >= 0 && j < (int)row->size()) ? (*row)[j] : 0.f;
		};
	};
}
