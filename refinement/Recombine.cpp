/*
 * Makes a new grid of map coefficients from observed amplitudes and the model's amplitudes and
 * phases. Each element starts as either a weighted observed amplitude or the plain difference, is
 * shrunk where the model's amplitude is small beside the mismatch, and takes the model's phase.
 * The weight comes from a table interpolated once from fixed knots. The constructor makes the
 * blank result, and the call operator fills it and gives it away, so one object serves one call.
 */
#include "refinement/Recombine.h"

#include "maps/Diffraction.h"
#include "refinement/reflection_values.h"

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
// The rows the table is pinned to; between them it follows a monotone
// cubic, and 1 - x^2/2 near zero.
const double knots[][2] = {{0.0, 1.0},     {0.05, 0.99875}, {0.1, 0.99502}, {0.25, 0.96939},
                           {0.5, 0.88484}, {0.75, 0.76521}, {1.0, 0.63387},
                           {1.5, 0.40762}, {2.0, 0.26384}, {2.5, 0.17961},
                           {3.0, 0.12871}, {3.13, 0.11891}, {6.28, 0.035}};

std::vector<float> make_table()
{
	const int n = sizeof(knots) / sizeof(knots[0]);
	std::vector<double> slope(n, 0.);
	std::vector<double> secant(n - 1);
	for (int i = 0; i < n - 1; i++)
	{
		secant[i] = (knots[i + 1][1] - knots[i][1]) / (knots[i + 1][0] - knots[i][0]);
	}
	slope[0] = 0; // the curve is flat at zero
	slope[n - 1] = secant[n - 2];
	for (int i = 1; i < n - 1; i++)
	{
		// Fritsch-Carlson: the harmonic mean keeps the curve monotone.
		if (secant[i - 1] * secant[i] <= 0)
		{
			slope[i] = 0;
		}
		else
		{
			slope[i] = 2 / (1 / secant[i - 1] + 1 / secant[i]);
		}
	}

	// Covers x from 0 to 6.28 in steps of 0.01, hence 629 entries.
	std::vector<float> table(629);
	int seg = 0;
	for (int i = 0; i < 629; i++)
	{
		const double x = i / 100.;
		while (seg < n - 2 && x > knots[seg + 1][0])
		{
			seg++;
		}
		const double x0 = knots[seg][0], x1 = knots[seg + 1][0];
		const double y0 = knots[seg][1], y1 = knots[seg + 1][1];
		const double h = x1 - x0;
		const double t = (x - x0) / h;
		const double h00 = 2 * t * t * t - 3 * t * t + 1;
		const double h10 = t * t * t - 2 * t * t + t;
		const double h01 = -2 * t * t * t + 3 * t * t;
		const double h11 = t * t * t - t * t;
		// Slopes are per unit of x while t runs from 0 to 1 across a segment, so they are
		// multiplied by its width.
		table[i] = (float)(h00 * y0 + h10 * h * slope[seg] + h01 * y1 + h11 * h * slope[seg + 1]);
	}
	table[0] = 1.0f;
	return table;
}
}

float centroid_to_phase_stdev(int i)
{
	static const std::vector<float> table = make_table();
	if (i < 0 || i >= (int)table.size())
	{
		return 0;
	}
	return table[i];
}

float cumulative_gaussian(const float &x)
{
	// A closed-form approximation of the normal cumulative distribution; x = 0 gives 0.5.
	return 0.5f + 0.5f * std::tanh(179.f * x / 23.f - (111.f / 2.f) * std::atan(37.f * x / 294.f));
}

float proportion_amplitude_below_zero(const float &amplitude, const float &sigma)
{
	return cumulative_gaussian(-amplitude / sigma);
}

Recombine::Recombine(Diffraction *data, Diffraction *model, const Type &type)
: _data(data), _model(model), _type(type)
{
	if (data->nn() != model->nn())
	{
		std::cout << "Warning: mismatched n for data/model!" << std::endl;
	}
	_result = new Diffraction(data);
	for (size_t i = 0; i < _result->nn(); i++)
	{
		VoxelDiffraction &v = _result->element(i);
		v.re = 0;
		v.im = 0;
		v.bin = -1;
	}
}

Recombine::~Recombine()
{
	delete _result;
}

Diffraction *Recombine::operator()()
{
	for (size_t i = 0; i < _result->nn(); i++)
	{
		const float fo = Refine::amplitude(_data->element(i));
		VoxelDiffraction m = i < _model->nn() ? _model->element(i)
		                                      : VoxelDiffraction{NAN, NAN, -1};
		const float fc = Refine::amplitude(m);
		const float phi = Refine::phase_degrees(m);
		const float delta = fo - fc;
		const float h = std::fabs(delta);

		// For fo = 100 and fc = 90, x is sqrt(0.01 + 0.01), about 0.141, which rounds to entry 14.
		// Past entry 313 the weight is 0.
		const float x = std::sqrt(1 / fo + (h / fo) * (h / fo));
		const float scaled = x / 0.01f;
		float t = 0;
		if (std::isfinite(scaled))
		{
			const long index = std::lrint(scaled);
			t = index >= 0 && index <= 313 ? centroid_to_phase_stdev((int)index) : 0.f;
		}

		float g = (_type == Weighted) ? fo * t : delta;
		if (std::isnan(g))
		{
			g = 0;
		}
		// The mismatch serves as sigma. A model amplitude of 0 with a nonzero mismatch gives p =
		// 0.5 and a coefficient of 0; one far larger than the mismatch leaves g almost whole.
		const float p = proportion_amplitude_below_zero(fc, h);
		float w = (1 - 2 * p) * g;
		if (!std::isfinite(w))
		{
			w = 0;
		}
		VoxelDiffraction &r = _result->element(i);
		VoxelDiffraction add{};
		Refine::set_polar(add, w, std::isfinite(phi) ? phi : 0.f);
		r.re += add.re;
		r.im += add.im;
	}

	Diffraction *out = _result;
	// The caller now owns the grid; clearing the pointer keeps the destructor from deleting it.
	_result = nullptr;
	return out;
}
