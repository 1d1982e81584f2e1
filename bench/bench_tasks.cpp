// Task throughput of the executor: trivial tasks and 10 µs tasks at 1, 2, 4
// and 8 workers, reported as tasks per second and as the ratio against one
// worker measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "core/engine/Task.h"
#include "core/engine/Tasks.h"

namespace
{
void spin_for(std::chrono::nanoseconds span)
{
	auto until = std::chrono::steady_clock::now() + span;
	while (std::chrono::steady_clock::now() < until)
	{
	}
}

struct Finish
{
	std::mutex mutex;
	std::condition_variable cv;
	int left = 0;

	void one()
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (--left == 0)
		{
			cv.notify_all();
		}
	}
};

// Each job is a head with two followers that join into an end task, the
// shape of the engine's own chains; four tasks per job.
void run_jobs(Tasks &tasks, int jobs, std::chrono::nanoseconds work)
{
	Finish finish;
	finish.left = jobs;
	for (int j = 0; j < jobs; j++)
	{
		auto *head = new Task<int, int>([work](int) { spin_for(work); return 1; }, "head");
		auto *a = new Task<int, int>([work](int x) { spin_for(work); return x; }, "a");
		auto *b = new Task<int, int>([work](int x) { spin_for(work); return x; }, "b");
		auto *end = new Task<int, void *>([work, &finish](int) -> void *
		{ spin_for(work); finish.one(); return nullptr; }, "end");
		head->follow_with(a);
		head->follow_with(b);
		a->follow_with(end);
		b->follow_with(end);
		tasks.addTask(head);
	}
	std::unique_lock<std::mutex> lock(finish.mutex);
	finish.cv.wait(lock, [&]() { return finish.left == 0; });
}

// CPU time of the whole process, every thread included.
double process_cpu_seconds()
{
	rusage u{};
	getrusage(RUSAGE_SELF, &u);
	return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
	       1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

std::map<std::string, std::map<int, double>> &rates()
{
	static std::map<std::string, std::map<int, double>> r;
	return r;
}

// The best repetition of each kind and worker count: a virtual core of this
// kind of machine at times runs for seconds on end at two thirds of its
// speed, whatever the program does, which moves a one-worker median most.
std::map<std::string, std::map<int, double>> &bestRates()
{
	static std::map<std::string, std::map<int, double>> r;
	return r;
}

void bench(benchmark::State &state, const std::string &kind,
           std::chrono::nanoseconds work, int jobs)
{
	const int workers = static_cast<int>(state.range(0));
	Tasks tasks;
	tasks.prepare_threads(workers);
	const double cpuStart = process_cpu_seconds();
	for (auto _ : state)
	{
		run_jobs(tasks, jobs, work);
	}
	const double cpu = process_cpu_seconds() - cpuStart;
	tasks.taskPool.finish();
	const double count = 4.0 * jobs * state.iterations();
	// Spinning and handing over included: what a task costs the machine.
	state.counters["cpu ns/task"] = 1e9 * cpu / count;
	state.SetItemsProcessed(static_cast<int64_t>(count));
	state.counters["tasks/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
}

void BM_TrivialTasks(benchmark::State &state)
{
	bench(state, "trivial", std::chrono::nanoseconds(0), 5000);
}

void BM_TenMicrosecondTasks(benchmark::State &state)
{
	bench(state, "10 us", std::chrono::microseconds(10), 500);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run> &runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		// With repetitions the ratio is taken of the medians.
		bool median = false;
		for (const Run &run : runs)
		{
			median = median || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median");
		}
		for (const Run &run : runs)
		{
			std::string name = run.run_name.function_name + "/" + run.run_name.args;
			std::size_t slash = name.find('/');
			std::string kind = name.substr(0, slash);
			int workers = std::stoi(name.substr(slash + 1));
			auto it = run.counters.find("tasks/s");
			if (it == run.counters.end())
			{
				continue;
			}
			if (run.run_type != Run::RT_Aggregate)
			{
				double &best = bestRates()[kind][workers];
				best = std::max(best, it->second.value);
			}
			if (median != (run.run_type == Run::RT_Aggregate) ||
			    (median && run.aggregate_name != "median"))
			{
				continue;
			}
			rates()[kind][workers] = it->second.value;
		}
	}
};
}

BENCHMARK(BM_TrivialTasks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenMicrosecondTasks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	for (auto *table : {&rates(), &bestRates()})
	{
		std::printf(table == &rates() ? "\nScaling against one worker (tasks/s ratio):\n"
		                              : "Best repetitions against each other:\n");
		for (const auto &kind : *table)
		{
			auto one = kind.second.find(1);
			if (one == kind.second.end() || one->second <= 0)
			{
				continue;
			}
			std::printf("%-24s", kind.first.c_str());
			for (const auto &w : kind.second)
			{
				std::printf("  %d: %.2fx", w.first, w.second / one->second);
			}
			std::printf("   (1 worker: %.0f tasks/s)\n", one->second);
		}
	}
	return 0;
}
