// Contouring a 128^3 map of a protein's density by marching cubes against
// a plain pass over the same voxels that counts those above the level, both
// in this run. Read the ratio printed at the end: the fastest contouring
// over the fastest count.
#include "calculated_map.h"
#include "core/atoms/AtomContent.h"
#include "core/entities/Model.h"
#include "display/MarchingCubes.h"
#include "maps/AtomMap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const unsigned side = 128;

// 1ubi's calculated map (the map pipeline's, 0.6 A voxels) resampled on a
// 128^3 lattice over the map's box, as the density surface samples it, and
// contoured at the samples' mean plus three standard deviations.
struct DensityMap
{
	std::vector<float> values;
	float level = 0;

	DensityMap() : values((size_t)side * side * side, 0.f)
	{
		Model model;
		model.setFilename(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
		model.load(Model::Full);
		std::shared_ptr<AtomMap> map = calculated_map(model.currentAtoms()->atomVector());
		model.unload();
		const glm::vec3 min = map->minBound();
		const glm::vec3 step = (map->maxBound() - min) / (float)side;
		size_t i = 0;
		for (unsigned z = 0; z < side; z++)
			for (unsigned y = 0; y < side; y++)
				for (unsigned x = 0; x < side; x++)
				{
					values[i++] = map->realValue(min + glm::vec3(x, y, z) * step);
				}
		double sum = 0, squares = 0;
		for (float v : values)
		{
			sum += v;
			squares += (double)v * v;
		}
		double mean = sum / values.size();
		level = (float)(mean + 3 * std::sqrt(squares / values.size() - mean * mean));
	}
};

DensityMap &density_map()
{
	static DensityMap m;
	return m;
}
}

static void BM_CountAboveLevel(benchmark::State &state)
{
	const DensityMap &m = density_map();
	const float *v = m.values.data();
	const size_t n = m.values.size();
	const float level = m.level;
	for (auto _ : state)
	{
		size_t above = 0;
		for (size_t i = 0; i < n; i++)
		{
			above += v[i] > level;
		}
		benchmark::DoNotOptimize(above);
	}
	state.counters["voxels"] = (double)m.values.size();
}

static void BM_MarchingCubes(benchmark::State &state)
{
	const DensityMap &m = density_map();
	size_t triangles = 0;
	for (auto _ : state)
	{
		MC::mcMesh mesh;
		MC::marching_cube(m.values.data(), side, side, side, m.level, mesh, false);
		triangles = mesh.indices.size() / 3;
		benchmark::DoNotOptimize(mesh.vertices.data());
	}
	state.counters["triangles"] = (double)triangles;
}

// Repeated, and compared by the fastest run of each: other work on the
// machine only ever slows a run down.
BENCHMARK(BM_CountAboveLevel)->Unit(benchmark::kMillisecond)->Repetitions(10);
BENCHMARK(BM_MarchingCubes)->Unit(benchmark::kMillisecond)->Repetitions(10);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	struct Ratio : benchmark::ConsoleReporter
	{
		double count = 0;
		double contour = 0;
		void ReportRuns(const std::vector<Run> &runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run &r : runs)
			{
				if (r.run_type != Run::RT_Iteration)
				{
					continue;
				}
				double t = r.GetAdjustedRealTime();
				double *best = nullptr;
				if (r.benchmark_name().find("Count") != std::string::npos) best = &count;
				if (r.benchmark_name().find("Marching") != std::string::npos) best = &contour;
				if (best != nullptr && (*best == 0 || t < *best)) *best = t;
			}
		}
	} reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	if (reporter.count > 0 && reporter.contour > 0)
	{
		printf("contouring %u^3: %.2f x the counting pass (fastest runs: %.3f ms against %.3f ms)\n",
		       side, reporter.contour / reporter.count, reporter.contour, reporter.count);
	}
	return 0;
}
