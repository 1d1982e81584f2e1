// The file list over a folder of 200 coordinate files (copies of 1ubi):
// the time to build the list's first page, from a view that has never
// looked at the files and finds none of an earlier view's textures but
// those the list keeps, against a plain listing of the same folder (its
// names read and sorted) in the same run, reported as "ratio"; the time
// until the first page's icons are known; and a turn of the page. Needs a
// display: run under xvfb-run -a -s "-screen 0 1600x1000x24" with
// MAC_NATIVE_APP set, from the repository top.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "scenes/FileView.h"
#include "toolkit/Scene.h"
#include "toolkit/Window.h"

namespace fs = std::filesystem;

namespace
{
	typedef std::chrono::steady_clock Clock;

	class ListBenchWindow : public Window
	{
	public:
		virtual void extraWindowFlags(unsigned int &) {}
		virtual void setup(int, char **)
		{
			windowSetup();
		}
	};

	class ListBenchScene : public Scene
	{
	public:
		ListBenchScene() : Scene(nullptr) {}
		virtual void setup() {}
	};

	const int fileCount = 200;

	std::string folder()
	{
		static std::string path;
		if (!path.empty())
		{
			return path;
		}
		path = (fs::temp_directory_path() /
		        ("kelvo_bench_files_" + std::to_string(getpid()))).string();
		fs::create_directories(path);
		std::string source = std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb";
		for (int i = 0; i < fileCount; i++)
		{
			char name[32];
			snprintf(name, sizeof(name), "/model_%03d.pdb", i);
			fs::copy_file(source, path + name,
			              fs::copy_options::overwrite_existing);
		}
		return path;
	}

	std::vector<std::string> plainListing(const std::string &dir)
	{
		std::vector<std::string> names;
		for (const fs::directory_entry &e : fs::directory_iterator(dir))
		{
			names.push_back(e.path().string());
		}
		std::sort(names.begin(), names.end());
		return names;
	}

	double msSince(Clock::time_point t)
	{
		return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
	}

	void fileList(benchmark::State &state)
	{
		const std::string dir = folder();
		FileManager *files = Environment::environment().fileManager();
		files->loadGlob(dir + "/*");
		ListBenchScene *home = new ListBenchScene();
		Window::setCurrentScene(home, true);

		double listing = 0, built = 0, icons = 0, paged = 0;
		size_t lines = 0;
		for (auto _ : state)
		{
			// Nothing is known of the files: every look is still to do.
			files->forgetTypes();

			Clock::time_point t = Clock::now();
			std::vector<std::string> names = plainListing(dir);
			listing += msSince(t);
			benchmark::DoNotOptimize(names.data());

			t = Clock::now();
			FileView *view = new FileView(home);
			view->show();
			built += msSince(t);
			lines = view->lineCount();

			t = Clock::now();
			view->looksDone(10000);
			icons += msSince(t);

			t = Clock::now();
			view->buttonPressed("scroll_forward", nullptr);
			paged += msSince(t);

			state.PauseTiming();
			view->looksDone(10000);
			Window::setCurrentScene(home, false);
			delete view;
			// What the pages let go of goes now, as a frame would let it:
			// no texture of one view is found by the next.
			Window::deleteQueued();
			state.ResumeTiming();
		}
		double n = (double)state.iterations();
		state.counters["files"] = (double)lines;
		state.counters["listing_ms"] = listing / n;
		state.counters["list_built_ms"] = built / n;
		state.counters["ratio"] = built / listing;
		state.counters["icons_known_ms"] = icons / n;
		state.counters["page_turn_ms"] = paged / n;
	}
}

BENCHMARK(fileList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char **argv)
{
	setenv("MAC_NATIVE_APP", "1", 0);
	ListBenchWindow window;
	try
	{
		window.setup(argc, argv);
	}
	catch (const std::exception &e)
	{
		std::cerr << e.what() << std::endl;
		return 1;
	}
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	fs::remove_all(folder());
	return 0;
}
