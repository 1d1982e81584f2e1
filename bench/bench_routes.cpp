// The whole calculation of a route between ubiquitin's NMR models 1 and 2
// (each refined to its deposited positions first), from set-up to "done",
// on 1, 4 and 8 workers, as ratios to the one-worker time of the same run.
// After one route on each count to warm up, the counts take turns route by
// route for several rounds, so that a change in the machine's load falls on
// all of them alike; each figure is the median of its rounds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/atoms/GeometryTable.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "motion/NewPath.h"
#include "motion/PlausibleRoute.h"
#include "motion/RouteThread.h"

namespace
{
using Clock = std::chrono::steady_clock;

struct Quiet
{
	Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
	~Quiet() { std::cout.rdbuf(old); }
	std::ostringstream sink;
	std::streambuf *old;
};

struct DoneView : Responder<Route>
{
	~DoneView() override { detachFromSenders(); }
	void sendObject(std::string tag, void *) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		done = done || tag == "done" || tag == "error";
		cv.notify_all();
	}
	void wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		cv.wait(lock, [this]() { return done; });
	}
	std::mutex mutex;
	std::condition_variable cv;
	bool done = false;
};

// Model `model` of the deposit as a file of its own; its residues' letters.
std::string write_model(const std::string &out, int model)
{
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/2k39_truncated.pdb");
	std::ofstream file(out);
	std::string line, letters;
	int current = 0, last = -9999;
	while (std::getline(in, line))
	{
		if (line.rfind("MODEL", 0) == 0)
		{
			current = std::stoi(line.substr(5));
		}
		if (line.rfind("ATOM", 0) == 0 && current == model)
		{
			file << line << "\n";
			const int number = std::stoi(line.substr(22, 4));
			if (number != last)
			{
				letters += tabulated_letter(line.substr(17, 3));
				last = number;
			}
		}
	}
	file << "END\n";
	return letters;
}

// The two refined instances, in a project folder of their own.
struct Pair
{
	Pair()
	{
		GeometryTable::getAllGeometry();
		folder = "/tmp/kelvo_bench_routes_" + std::to_string(getpid());
		std::string cmd = "mkdir -p '" + folder + "'";
		if (system(cmd.c_str()) != 0 || chdir(folder.c_str()) != 0)
		{
			return;
		}
		Environment &env = Environment::environment();
		env.clear();
		const std::string letters = write_model("model1.pdb", 1);
		write_model("model2.pdb", 2);
		PolymerEntity e;
		e.setName("ubiquitin");
		Sequence master(letters);
		e.setSequence(&master);
		env.entityManager()->insertIfUnique(e);
		Quiet quiet;
		for (const char *f : {"model1.pdb", "model2.pdb"})
		{
			env.fileManager()->acceptFile(f);
		}
		Environment::autoModel();
		for (const char *name : {"model1", "model2"})
		{
			Model *m = env.modelManager()->model(name);
			m->load(Model::Full);
			m->refine(true, false);
			m->unload();
			instances.push_back(&m->polymers().front());
		}
	}

	std::string folder;
	std::vector<Instance *> instances;
};

Pair &pair()
{
	static Pair p;
	return p;
}

// Seconds of one whole route on `workers` workers.
double route_seconds(Pair &p, int workers)
{
	Quiet quiet;
	DoneView view;
	std::unique_ptr<PlausibleRoute> route(NewPath(p.instances[0], p.instances[1])());
	route->threads = workers;
	route->setResponder(&view);
	const Clock::time_point t0 = Clock::now();
	route->setup();
	RouteThread run;
	run.start(route.get());
	view.wait();
	run.stop();
	return std::chrono::duration<double>(Clock::now() - t0).count();
}

const std::vector<int> WorkerCounts = {1, 4, 8};
constexpr int Rounds = 5;

// Every round's seconds per worker count, fastest first.
std::map<int, std::vector<double>> &table()
{
	static std::map<int, std::vector<double>> seconds;
	return seconds;
}

// The table, measured once for all the benchmarks.
std::map<int, std::vector<double>> &timings(Pair &p)
{
	std::map<int, std::vector<double>> &seconds = table();
	if (seconds.empty())
	{
		for (int workers : WorkerCounts)
		{
			route_seconds(p, workers);
		}
		for (int round = 0; round < Rounds; round++)
		{
			for (int workers : WorkerCounts)
			{
				seconds[workers].push_back(route_seconds(p, workers));
			}
		}
		for (auto &entry : seconds)
		{
			std::sort(entry.second.begin(), entry.second.end());
		}
	}
	return seconds;
}

double median(const std::vector<double> &sorted)
{
	const size_t n = sorted.size();
	return n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

void BM_RouteOnWorkers(benchmark::State &state)
{
	const int workers = static_cast<int>(state.range(0));
	Pair &p = pair();
	if (p.instances.size() != 2)
	{
		state.SkipWithError("the pair could not be modelled");
		return;
	}
	const std::vector<double> &mine = timings(p)[workers];
	const double seconds = median(mine);
	for (auto _ : state)
	{
		state.SetIterationTime(seconds);
	}
	state.counters["seconds"] = seconds;
	state.counters["fastest"] = mine.front();
	state.counters["slowest"] = mine.back();
	state.counters["speedup_over_1_worker"] = median(timings(p)[1]) / seconds;
}
}

BENCHMARK(BM_RouteOnWorkers)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)
->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	const auto &seconds = table();
	if (seconds.count(1))
	{
		double load[3] = {0, 0, 0};
		getloadavg(load, 3);
		std::printf("Route medians of %d rounds:", Rounds);
		for (int workers : WorkerCounts)
		{
			const std::vector<double> &s = seconds.at(workers);
			std::printf(" %d workers %.3f s (%.3f-%.3f, %.2f times);", workers, median(s),
			            s.front(), s.back(), median(seconds.at(1)) / median(s));
		}
		std::printf(" load now %.2f\n", load[0]);
	}
	return 0;
}
