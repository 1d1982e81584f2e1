// The own Golub–Reinsch SVD against Eigen's divide-and-conquer and Jacobi
// decompositions of the same matrices (U and V computed by all three); the
// closing lines give each as a multiple of the own SVD's time.

#include "core/utils/PCA.h"

#include <Eigen/SVD>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{

Eigen::MatrixXd random_matrix(int rows, int cols)
{
	// The seed comes from the shape, so every decomposition of one shape gets the same numbers:
	// 200 by 200 seeds with 200 * 7919 + 200 = 1584000.
	std::mt19937 gen(rows * 7919 + cols);
	std::uniform_real_distribution<double> d(-1, 1);
	Eigen::MatrixXd m(rows, cols);
	for (int i = 0; i < rows; i++)
		for (int j = 0; j < cols; j++)
			m(i, j) = d(gen);
	return m;
}

void own_svd(benchmark::State &state)
{
	int rows = state.range(0), cols = state.range(1);
	Eigen::MatrixXd a = random_matrix(rows, cols);
	PCA::SVD s;
	PCA::setupSVD(&s, rows, cols);
	for (auto _ : state)
	{
		// The matrix goes in through s.u and is refilled on each pass; the copying lies inside the
		// timed loop, so it counts towards the own SVD's time.
		for (int i = 0; i < rows; i++)
			for (int j = 0; j < cols; j++)
				s.u.ptrs[i][j] = a(i, j);
		PCA::runSVD(&s);
		benchmark::DoNotOptimize(s.w[0]);
	}
	PCA::freeSVD(&s);
}

template <class Decomposition>
void eigen_svd(benchmark::State &state)
{
	Eigen::MatrixXd a = random_matrix(state.range(0), state.range(1));
	for (auto _ : state)
	{
		// The constructor does the whole decomposition. Thin means that 1000 by 300 gives a U of
		// 1000 by 300, not 1000 by 1000.
		Decomposition svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
		benchmark::DoNotOptimize(svd.singularValues()(0));
	}
}

void sizes(benchmark::internal::Benchmark *b)
{
	// These shapes end up in the run names, as in "own_svd/200/200", and main() looks them up by
	// that text, so its list of shapes must change with them.
	b->Args({200, 200})->Args({1000, 300})->Unit(benchmark::kMillisecond);
}

BENCHMARK(own_svd)->Apply(sizes);
BENCHMARK_TEMPLATE(eigen_svd, Eigen::BDCSVD<Eigen::MatrixXd>)->Apply(sizes);
BENCHMARK_TEMPLATE(eigen_svd, Eigen::JacobiSVD<Eigen::MatrixXd>)->Apply(sizes);

// Keeps each run's time per iteration by name, besides printing as usual.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(std::vector<Run> const &runs) override
	{
		for (Run const &run : runs)
		{
			// A later run of the same name replaces the earlier one. All the benchmarks report in
			// milliseconds, so the unit cancels in the ratios.
			times[run.benchmark_name()] = run.GetAdjustedRealTime();
		}
		ConsoleReporter::ReportRuns(runs);
	}

	std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);

	const char *shapes[] = {"200/200", "1000/300"};
	// Must match the names BENCHMARK_TEMPLATE makes from its arguments, letter for letter, or the
	// ratio is silently left out.
	const char *others[] = {"eigen_svd<Eigen::BDCSVD<Eigen::MatrixXd>>",
	                        "eigen_svd<Eigen::JacobiSVD<Eigen::MatrixXd>>"};
	for (const char *shape : shapes)
	{
		auto own = reporter.times.find(std::string("own_svd/") + shape);
		if (own == reporter.times.end())
		{
			// A filter on the command line may have left the own SVD out; without it the shape has
			// nothing to be compared with.
			continue;
		}
		for (const char *other : others)
		{
			auto it = reporter.times.find(std::string(other) + "/" + shape);
			if (it != reporter.times.end() && own->second > 0)
			{
				std::printf("%s %s: %.3f x own SVD time\n", other, shape,
				            it->second / own->second);
			}
		}
	}
	benchmark::Shutdown();
	return 0;
}
