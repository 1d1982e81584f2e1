// Serial refinement of an entity's models, as the hub's "Refine all" runs
// it: 20 copies of 1tii (100 molecules of the B-pentamer) refined on 1, 2,
// 4 and 8 workers, each figure a ratio to the one-worker time of the same
// run; and the refinement scene's own work per frame (handling its
// workers' reports) while 8 workers refine, in a real window (run under
// Xvfb). Each figure is one whole run: they take minutes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <SDL2/SDL.h>

#include "core/atoms/GeometryTable.h"
#include "core/engine/SerialRefineJob.h"
#include "core/entities/EntityManager.h"
#include "core/entities/ModelManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "scenes/SerialRefiner.h"
#include "toolkit/Window.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const int copies = 20;
double oneWorkerSeconds = 0;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string chain_letters(const std::string &text, char chain)
{
	std::string letters;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line))
	{
		if (line.compare(0, 6, "SEQRES") != 0 || line.size() < 20 ||
		    line[11] != chain)
		{
			continue;
		}
		std::istringstream codes(line.substr(19));
		std::string code;
		while (codes >> code)
		{
			char l = tabulated_letter(code);
			letters += (l == ' ') ? 'X' : l;
		}
	}
	return letters;
}

// The working folder: the 20 copies and a link to the assets.
struct Folder
{
	std::string path, previous;
	std::vector<std::string> files;
	std::string pentamer;

	Folder()
	{
		char here[4096];
		previous = getcwd(here, sizeof(here)) ? here : ".";
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		std::stringstream ss;
		ss << in.rdbuf();
		pentamer = chain_letters(ss.str(), 'D');
		path = (std::filesystem::temp_directory_path()
		        / ("kelvo_bench_serial_" + std::to_string(getpid()))).string();
		std::filesystem::create_directories(path);
		std::filesystem::create_directory_symlink(KELVO_ASSET_DIR, path + "/assets");
		for (int i = 0; i < copies; i++)
		{
			std::string name = "tii" + std::to_string(100 + i) + ".pdb";
			std::ofstream(path + "/" + name) << ss.str();
			files.push_back(name);
		}
		if (chdir(path.c_str()) != 0)
		{
			throw std::runtime_error("cannot enter " + path);
		}
		GeometryTable::getAllGeometry();
	}
	~Folder()
	{
		if (chdir(previous.c_str()) != 0)
		{
			std::cerr << "cannot return to " << previous << std::endl;
		}
		std::filesystem::remove_all(path);
	}
};

Folder &folder()
{
	static Folder f;
	return f;
}

// Quiet while the library prints its per-molecule lines.
struct Quiet
{
	std::stringstream sink;
	std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
	~Quiet() { std::cout.rdbuf(old); }
};

// A fresh project: the B-pentamer entity and a model per copy, unrefined.
Entity *fresh_project()
{
	Environment &env = Environment::environment();
	env.clear();
	PolymerEntity e;
	e.setName("B-pentamer");
	Sequence master(folder().pentamer);
	e.setSequence(&master);
	env.entityManager()->insertIfUnique(e);
	for (const std::string &f : folder().files)
	{
		env.fileManager()->acceptFile(f, false);
	}
	Quiet quiet;
	Environment::autoModel();
	return env.entityManager()->entity("B-pentamer");
}

// Waits for the job's end as the scene would be told it.
struct EndWaiter : SerialJobResponder<Model *>
{
	void attachObject(Model *) override {}
	void detachObject(Model *) override {}
	void updateObject(Model *, int) override {}
	void finishedObjects() override
	{
		std::lock_guard<std::mutex> lock(mutex);
		done = true;
		cv.notify_all();
	}
	void wait()
	{
		std::unique_lock<std::mutex> lock(mutex);
		cv.wait(lock, [this] { return done; });
	}
	std::mutex mutex;
	std::condition_variable cv;
	bool done = false;
};

void BM_SerialRefineOnWorkers(benchmark::State &state)
{
	const int workers = static_cast<int>(state.range(0));
	double seconds = 0;
	size_t molecules = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		Entity *entity = fresh_project();
		molecules = entity->instanceCount();
		EndWaiter end;
		Quiet quiet;
		state.ResumeTiming();

		Clock::time_point t0 = Clock::now();
		{
			SerialRefineJob job(entity, &end);
			job.jobType = kelvo::RefineModelFlagged;
			job.threadCount = workers;
			job.settings();
			for (Model *m : job.objects)
			{
				job.pool().pushObject(m);
			}
			job.prepareThreads();
			end.wait();
		}
		seconds = seconds_since(t0);
	}
	if (workers == 1)
	{
		oneWorkerSeconds = seconds;
	}
	state.counters["molecules"] = (double)molecules;
	state.counters["seconds"] = seconds;
	if (oneWorkerSeconds > 0)
	{
		state.counters["speedup_over_1_worker"] = oneWorkerSeconds / seconds;
	}
}

class BenchWindow : public Window
{
public:
	virtual void extraWindowFlags(unsigned int &flags)
	{
		flags |= SDL_WINDOW_RESIZABLE;
	}
	virtual void setup(int, char **)
	{
		windowSetup();
	}
};

// The scene's own work each frame (its doThings: the workers' reports
// handled, the status lines and the shown model changed) while 8 workers
// refine the 20 copies; drawing is not counted.
void BM_RefinerFramesWith8Workers(benchmark::State &state)
{
	setenv("MAC_NATIVE_APP", "1", 1);
	BenchWindow window;
	window.setup(0, nullptr);
	double mean = 0, worst = 0, median = 0;
	size_t frames = 0;
	std::vector<double> costs;
	for (auto _ : state)
	{
		state.PauseTiming();
		Entity *entity = fresh_project();
		Quiet quiet;
		SerialRefiner *scene = new SerialRefiner(nullptr, entity);
		scene->setJobType(kelvo::RefineModelFlagged);
		scene->show();
		scene->removeModal();
		scene->start(8);
		state.ResumeTiming();

		double total = 0;
		worst = 0;
		frames = 0;
		while (!scene->done())
		{
			Clock::time_point t0 = Clock::now();
			scene->doThings();
			double s = seconds_since(t0);
			total += s;
			costs.push_back(s);
			worst = std::max(worst, s);
			frames++;
			Window::render();
			SDL_Delay(Window::_milliseconds);
		}
		mean = frames ? total / frames : 0;
		std::sort(costs.begin(), costs.end());
		median = costs.empty() ? 0 : costs[costs.size() / 2];
		state.PauseTiming();
		Window::setCurrentScene(nullptr, false);
		delete scene;
		state.ResumeTiming();
	}
	state.counters["frames"] = (double)frames;
	state.counters["mean_frame_ms"] = 1000 * mean;
	state.counters["median_frame_ms"] = 1000 * median;
	// The worst frames are those that put a new model into the view.
	state.counters["worst_frame_ms"] = 1000 * worst;
}
}

BENCHMARK(BM_SerialRefineOnWorkers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)
->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefinerFramesWith8Workers)->Iterations(1)->Unit(benchmark::kMillisecond)
->UseRealTime();
BENCHMARK_MAIN();
