// A forward and a backward transform of a unit-cell map the size of 1tii's
// cell at 2 A, through the map's shared FFTW plans and through gemmi's
// pocketfft on the same grid. Read the ratio of the two times.
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "core/utils/matrix_functions.h"

#include <benchmark/benchmark.h>

#include <gemmi/third_party/pocketfft_hdronly.h>

#include <complex>
#include <random>
#include <vector>

namespace
{
// 1tii: 105.7 105.7 171.6, 90 90 120; about two voxels per 2 A.
struct CellGrid
{
	CellGrid()
	{
		// The cast drops the fraction, giving 105 x 105 x 171 voxels, each slightly longer than 1
		// A along its edge.
		int dims[3] = {(int)(105.7 / 1.0), (int)(105.7 / 1.0), (int)(171.6 / 1.0)};
		grid = std::make_unique<Diffraction>(dims[0], dims[1], dims[2]);
		grid->setRecipMatrix(glm::inverse(mat3x3_from_unit_cell(105.7, 105.7,
		                                  171.6, 90, 90, 120)));
		// A fixed seed repeats the same values from run to run.
		std::mt19937 gen(1);
		std::uniform_real_distribution<float> u(-1, 1);
		for (size_t i = 0; i < grid->nn(); i++)
		{
			grid->element(i).re = u(gen);
			grid->element(i).im = u(gen);
		}
	}

	std::unique_ptr<Diffraction> grid;
};

CellGrid &cell_grid()
{
	// Built on first use and shared, so both benchmarks start from the same grid.
	static CellGrid g;
	return g;
}
}

static void BM_FftwThereAndBack(benchmark::State &state)
{
	ArbitraryMap map(*cell_grid().grid);
	map.setupFromDiffraction();
	for (auto _ : state)
	{
		// The call takes no direction: the pair is the there and back, so keep the calls in twos.
		map.fft();
		map.fft();
		benchmark::DoNotOptimize(map.data());
	}
	state.counters["voxels"] = map.nn();
}

static void BM_PocketfftThereAndBack(benchmark::State &state)
{
	Diffraction &d = *cell_grid().grid;
	std::vector<std::complex<float>> data(d.nn());
	for (size_t i = 0; i < d.nn(); i++)
	{
		data[i] = {d.element(i).re, d.element(i).im};
	}
	// Slowest axis first, since x runs fastest in memory. Strides are in bytes: for 105 voxels in
	// x and in y they are 88200, 840 and 8.
	pocketfft::shape_t shape{(size_t)d.nz(), (size_t)d.ny(), (size_t)d.nx()};
	std::ptrdiff_t s = sizeof(std::complex<float>);
	pocketfft::stride_t stride{s * d.nx() * d.ny(), s * d.nx(), s};
	pocketfft::shape_t axes{0, 1, 2};
	// Neither transform scales by itself, so a round trip multiplies the data by the voxel count.
	// Dividing once, on the way forward, keeps values from growing over the iterations, which
	// reuse the same array.
	float norm = 1.f / d.nn();
	for (auto _ : state)
	{
		pocketfft::c2c<float>(shape, stride, stride, axes, pocketfft::BACKWARD,
		                      data.data(), data.data(), 1.f);
		pocketfft::c2c<float>(shape, stride, stride, axes, pocketfft::FORWARD,
		                      data.data(), data.data(), norm);
		benchmark::DoNotOptimize(data.data());
	}
	state.counters["voxels"] = d.nn();
}

BENCHMARK(BM_FftwThereAndBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PocketfftThereAndBack)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	struct Ratio : benchmark::ConsoleReporter
	{
		double fftw = 0, pocket = 0;
		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run &r : runs)
			{
				double t = r.GetAdjustedRealTime();
				// A later run of the same kind replaces the earlier time. Both benchmarks report
				// in milliseconds, so the ratio has no unit.
				if (r.benchmark_name().find("Fftw") != std::string::npos) fftw = t;
				else pocket = t;
			}
		}
	} reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// A time stays zero if its benchmark was filtered out, and then no ratio is printed.
	if (reporter.fftw > 0 && reporter.pocket > 0)
	{
		printf("pocketfft / FFTW time ratio: %.2f\n",
		       reporter.pocket / reporter.fftw);
	}
	return 0;
}
