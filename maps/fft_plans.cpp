/*
 * Makes FFTW plans for two voxel layouts, interleaved complex pairs and three-float voxels, and
 * runs them in place on a caller's array. Whole-grid plans and plans for slabs of a grid sit in
 * two caches, both filled under one mutex, so a shape is planned once and its plan handles are
 * shared afterwards. The run functions take no lock: they use FFTW's new-array execute calls,
 * which apply a plan to other memory than it was made on. That works only if the array has the
 * layout, strides and alignment the plan was made for.
 */
#include "maps/fft_plans.h"

#include <map>
#include <mutex>
#include <tuple>

namespace
{
// The layout flag comes first, then nx, ny, nz. Without the flag, both layouts of one shape would
// share an entry and get plans with the wrong strides.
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
		// Both plans are still null here, and nothing is cached, so a later call with real data
		// can still plan this shape.
		return dims;
	}

	// Held from the lookup to the insertion, so a second caller for the same shape waits and then
	// finds the finished plans.
	std::lock_guard<std::mutex> lock(planner_mutex());
	PlanKey key(false, nx, ny, nz);
	auto it = plan_cache().find(key);
	if (it != plan_cache().end())
	{
		return it->second;
	}

	// FFTW takes the slowest-varying dimension first, so nz leads and x runs fastest in memory.
	// Planning with FFTW_MEASURE overwrites data, while a cache hit leaves it alone; callers must
	// therefore fill the array after asking for plans.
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

	// Strides count floats. With nx = 4 and ny = 3, neighbours in x are 3 floats apart, rows 12
	// and planes 36. The third float of a voxel is never touched. As above, planning overwrites
	// the values in data.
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

	// A split plan fixes the distance from its first pointer to its second, +1 or -1 float here,
	// so the arguments must go in the order used in planning. The comparison tells the two plans
	// apart, which needs dims to be the set that the plan came from.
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

namespace
{
typedef std::tuple<bool, int, int, int, int> PieceKey;

std::map<PieceKey, PiecePlans> &piece_cache()
{
	static std::map<PieceKey, PiecePlans> *cache = new std::map<PieceKey, PiecePlans>();
	return *cache;
}

// One piece's plan on scratch memory. A piece that starts where FFTW's
// alignment holds keeps its vector code; the others, and every piece of
// the split layout, whose voxels are strided anyway, are planned unaligned.
fftwf_plan plan_piece(const PlanDims &d, float *scratch, bool toRecip, int step, int count,
                      bool aligned)
{
	// Strides are first worked out in floats for both layouts. For nx = 4, ny = 3 interleaved, the
	// row stride is 8 and the plane stride 24; halved below, they become 4 and 12 complex values.
	const int s = d.split ? 3 : 2; // floats per voxel
	fftwf_iodim dims[2], many[2];
	int rank = 0, howmany = 0;
	if (step == 0)
	{
		dims[0].n = d.ny; dims[0].is = dims[0].os = s * d.nx;
		dims[1].n = d.nx; dims[1].is = dims[1].os = s;
		many[0].n = count; many[0].is = many[0].os = s * d.nx * d.ny;
		rank = 2;
		howmany = 1;
	}
	else
	{
		// One transform along z, repeated for count rows of y and for each x in them.
		dims[0].n = d.nz; dims[0].is = dims[0].os = s * d.nx * d.ny;
		many[0].n = count; many[0].is = many[0].os = s * d.nx;
		many[1].n = d.nx; many[1].is = many[1].os = s;
		rank = 1;
		howmany = 2;
	}
	const unsigned flags = FFTW_MEASURE | ((aligned && !d.split) ? 0 : FFTW_UNALIGNED);
	if (d.split)
	{
		float *re = scratch, *im = scratch + 1;
		// As the whole split plans: exchanging the parts turns the forward
		// transform into the backward one.
		return toRecip ? fftwf_plan_guru_split_dft(rank, dims, howmany, many, re, im, re, im, flags)
		               : fftwf_plan_guru_split_dft(rank, dims, howmany, many, im, re, im, re, flags);
	}
	// Interleaved strides count complex values.
	for (int i = 0; i < rank; i++) { dims[i].is /= 2; dims[i].os /= 2; }
	for (int i = 0; i < howmany; i++) { many[i].is /= 2; many[i].os /= 2; }
	fftwf_complex *c = reinterpret_cast<fftwf_complex *>(scratch);
	return fftwf_plan_guru_dft(rank, dims, howmany, many, c, c,
	                           toRecip ? FFTW_BACKWARD : FFTW_FORWARD, flags);
}
}

const PiecePlans &piece_plans(const PlanDims &d, int pieces)
{
	// planner_mutex() is not recursive, so nothing called from here may take it again;
	// plan_piece() relies on this lock.
	std::lock_guard<std::mutex> lock(planner_mutex());
	PieceKey key(d.split, d.nx, d.ny, d.nz, pieces);
	auto it = piece_cache().find(key);
	if (it != piece_cache().end())
	{
		return it->second;
	}
	PiecePlans p;
	p.pieces = pieces;
	const int lengths[2] = {d.nz, d.ny};
	const size_t floats = (size_t)(d.split ? 3 : 2) * d.nx * d.ny * d.nz;
	// Planning overwrites its array, so it runs on scratch memory instead of a caller's grid. The
	// whole grid's size is needed because a step 1 piece spans all of z.
	float *scratch = floats > 0 ? fftwf_alloc_real(floats) : nullptr;
	for (int step = 0; step < 2; step++)
	{
		for (int k = 0; k < pieces; k++)
		{
			// Integer division makes neighbouring pieces meet without gap or overlap: length 10 in
			// 4 pieces gives 0-2, 2-5, 5-7 and 7-10. Length 3 in 4 pieces leaves the first one
			// empty.
			const int from = lengths[step] * k / pieces;
			const int to = lengths[step] * (k + 1) / pieces;
			p.from[step].push_back(from);
			p.to[step].push_back(to);
			for (int dir = 0; dir < 2; dir++)
			{
				// An empty piece still stores a null plan, so that piece numbers keep matching the
				// positions in the vectors; run_piece() skips it.
				fftwf_plan plan = nullptr;
				if (to > from && scratch != nullptr)
				{
					const long voxel = step == 0 ? (long)from * d.nx * d.ny : (long)from * d.nx;
					// The piece's byte offset in the grid decides. Interleaved with nx = 5, ny =
					// 3, a slab from z = 1 starts at byte 120, which is not a multiple of 16; one
					// from z = 2 starts at 240, which is.
					const bool aligned = (voxel * (d.split ? 3 : 2) * sizeof(float)) % 16 == 0;
					plan = plan_piece(d, scratch, dir == 0, step, to - from, aligned);
				}
				p.plans[dir][step].push_back(plan);
			}
		}
	}
	if (scratch != nullptr)
	{
		fftwf_free(scratch);
	}
	// The reference stays valid because map entries do not move when others are added, and nothing
	// erases them.
	return piece_cache().emplace(key, p).first->second;
}

void run_piece(const PlanDims &d, const PiecePlans &p, bool toRecip, int step, int piece,
               void *data)
{
	fftwf_plan plan = p.plans[toRecip ? 0 : 1][step][piece];
	if (plan == nullptr)
	{
		return;
	}
	// Plans were made at the start of the scratch memory, so the piece's own offset is added to
	// the pointer here.
	const long first = p.from[step][piece];
	const long voxel = step == 0 ? first * d.nx * d.ny : first * d.nx;
	if (!d.split)
	{
		fftwf_complex *c = static_cast<fftwf_complex *>(data) + voxel;
		fftwf_execute_dft(plan, c, c);
		return;
	}
	float *re = static_cast<float *>(data) + 3 * voxel;
	float *im = re + 1;
	if (toRecip)
	{
		fftwf_execute_split_dft(plan, re, im, re, im);
	}
	else
	{
		fftwf_execute_split_dft(plan, im, re, im, re);
	}
}
