#include "maps/fft_plans.h"

#include <map>
#include <mutex>
#include <tuple>

namespace
{
typedef std::tuple<bool, int, int, int> PlanKey;

// FFTW's planner is not re-entrant; every plan is made under this lock.
std::mutex &planner_mutex()
{
	static std::mutex m;
	return m;
}

// Never destroyed: plans stay valid for grids that outlive static
// destruction, and stay reachable for the leak check at exit.
std::map<PlanKey, PlanDims> &plan_cache()
{
	static std::map<PlanKey, PlanDims> *cache =
	new std::map<PlanKey, PlanDims>();
	return *cache;
}

PlanDims blank(int nx, int ny, int nz, bool split)
{
	PlanDims d;
	d.nx = nx;
	d.ny = ny;
	d.nz = nz;
	d.split = split;
	return d;
}
}

PlanDims complex_pair_plans(fftwf_complex *data, int nx, int ny, int nz)
{
	PlanDims dims = blank(nx, ny, nz, false);
	if (nx <= 0 || ny <= 0 || nz <= 0 || data == nullptr)
	{
		return dims;
	}

	std::lock_guard<std::mutex> lock(planner_mutex());
	PlanKey key(false, nx, ny, nz);
	auto it = plan_cache().find(key);
	if (it != plan_cache().end())
	{
		return it->second;
	}

	dims.realToRecip = fftwf_plan_dft_3d(nz, ny, nx, data, data,
	                                     FFTW_BACKWARD, FFTW_MEASURE);
	dims.recipToReal = fftwf_plan_dft_3d(nz, ny, nx, data, data,
	                                     FFTW_FORWARD, FFTW_MEASURE);
	plan_cache()[key] = dims;
	return dims;
}

PlanDims three_float_plans(float *data, int nx, int ny, int nz)
{
	PlanDims dims = blank(nx, ny, nz, true);
	if (nx <= 0 || ny <= 0 || nz <= 0 || data == nullptr)
	{
		return dims;
	}

	std::lock_guard<std::mutex> lock(planner_mutex());
	PlanKey key(true, nx, ny, nz);
	auto it = plan_cache().find(key);
	if (it != plan_cache().end())
	{
		return it->second;
	}

	fftwf_iodim shape[3];
	shape[0].n = nz; shape[0].is = 3 * nx * ny; shape[0].os = 3 * nx * ny;
	shape[1].n = ny; shape[1].is = 3 * nx; shape[1].os = 3 * nx;
	shape[2].n = nx; shape[2].is = 3; shape[2].os = 3;

	float *re = data;
	float *im = data + 1;
	dims.realToRecip = fftwf_plan_guru_split_dft(3, shape, 0, nullptr,
	                                             re, im, re, im,
	                                             FFTW_MEASURE);
	// Exchanging real and imaginary parts turns the forward transform
	// into the backward one.
	dims.recipToReal = fftwf_plan_guru_split_dft(3, shape, 0, nullptr,
	                                             im, re, im, re,
	                                             FFTW_MEASURE);
	plan_cache()[key] = dims;
	return dims;
}

void run_plan(const PlanDims &dims, fftwf_plan plan, void *data)
{
	if (!dims.split)
	{
		fftwf_complex *c = static_cast<fftwf_complex *>(data);
		fftwf_execute_dft(plan, c, c);
		return;
	}

	float *re = static_cast<float *>(data);
	float *im = re + 1;
	if (plan == dims.realToRecip)
	{
		fftwf_execute_split_dft(plan, re, im, re, im);
	}
	else
	{
		fftwf_execute_split_dft(plan, im, re, im, re);
	}
}
