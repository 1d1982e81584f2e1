// Frames per second of a display showing 1ubi and 1tii as balls, still and
// with the balls re-uploaded every frame as while atoms move, against an
// empty display drawn in the same run. Needs a display: run under
// xvfb-run -a -s "-screen 0 1600x1000x24" from the repository top.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "core/entities/Model.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/model_display.h"
#include "toolkit/Window.h"

namespace
{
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

	std::map<std::string, double> _fps;

	void frames(benchmark::State &state, const std::string &file, bool moving)
	{
		Model model;
		Display *display = nullptr;
		if (file.empty())
		{
			display = new Display(nullptr);
			display->show();
		}
		else
		{
			model.setFilename(std::string(KELVO_TEST_DATA_DIR) + "/" + file);
			display = show_model(nullptr, &model);
		}
		GuiBalls *balls = nullptr;
		if (!display->units().empty())
		{
			balls = display->units()[0]->guiAtoms->balls();
		}
		// First frame makes the programs and buffers.
		Window::render();
		glFinish();

		auto start = std::chrono::steady_clock::now();
		for (auto _ : state)
		{
			if (moving && balls != nullptr)
			{
				balls->forceRender(true, false);
			}
			Window::render();
			glFinish();
		}
		double seconds = std::chrono::duration<double>(
		                 std::chrono::steady_clock::now() - start).count();
		const std::string name = (file.empty() ? "empty" : file)
		                         + (moving ? " re-uploaded" : "");
		if (state.iterations() > 0 && seconds > 0)
		{
			_fps[name] = state.iterations() / seconds;
		}
		state.counters["fps"] = benchmark::Counter((double)state.iterations(),
		                                           benchmark::Counter::kIsRate);
		Window::setCurrentScene(nullptr, false);
		delete display;
	}
}

BENCHMARK_CAPTURE(frames, empty, std::string(), false)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, 1ubi, std::string("1ubi.pdb"), false)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, 1tii, std::string("1tii.pdb"), false)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, 1tii_reuploaded, std::string("1tii.pdb"), true)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char **argv)
{
	setenv("MAC_NATIVE_APP", "1", 0);
	BenchWindow window;
	try
	{
		window.setup(argc, argv);
	}
	catch (const std::exception &e)
	{
		std::cerr << e.what() << std::endl;
		return 1;
	}
	// Draw as fast as possible: no vsync.
	SDL_GL_SetSwapInterval(0);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	// Each figure as a share of the empty display's rate, from this run.
	if (_fps.count("empty"))
	{
		for (const auto &p : _fps)
		{
			if (p.first == "empty")
			{
				continue;
			}
			std::cout << p.first << ": " << p.second << " fps, "
			          << p.second / _fps["empty"] << " of an empty display ("
			          << _fps["empty"] << " fps)" << std::endl;
		}
	}
	return 0;
}
