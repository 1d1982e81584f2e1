// Frames per second of a display showing 1ubi and 1tii as balls, thick
// bonds, tube and helix slabs, still, with every drawing re-uploaded every
// frame as while atoms move, and turning, against an empty display drawn in
// the same run; and the empty display against one drawn the way frames were
// drawn before (a float picture target, the index target read back every
// frame, the window cleared and the picture blended over it through the
// post-processing quad). A display draws only when something changed: each
// frame here asks for one. Needs a display: run under
// xvfb-run -a -s "-screen 0 1600x1000x24" from the repository top.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

#include <sys/resource.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "core/entities/Model.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiRepresentation.h"
#include "display/model_display.h"
#include "toolkit/Quad.h"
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

	// An empty display drawing its frames the earlier way.
	class EarlierFrames : public Display
	{
	public:
		EarlierFrames() : Scene(nullptr), Mouse2D(nullptr), Display(nullptr) {}

		virtual void setup()
		{
			Display::setup();
			glBindTexture(GL_TEXTURE_2D, _targets[0]);
			glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, _pixelWidth,
			             _pixelHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
			glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
			glBindTexture(GL_TEXTURE_2D, 0);
			delete _quad;
			_quad = new Quad(true);
			_quad->prepareTextures(this);
			_quad->textures()[0] = _targets[0];
		}

		virtual void render()
		{
			updateCamera();
			if (!_viewChanged)
			{
				return;
			}
			glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _sceneFbo);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			glClearColor(0, 0, 0, 0);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			renderScene();
			glBindFramebuffer(GL_FRAMEBUFFER, 0);
			grabIndexBuffer();
			_quad->setMode(3);
			glClearColor(_bgColour[0], _bgColour[1], _bgColour[2],
			             _bgColour[3]);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			_quad->render(this);
			_viewChanged = false;
		}
	};

	std::map<std::string, double> _fps;

	// Processor time of every thread of the process (the rasteriser's
	// too), in seconds.
	double processSeconds()
	{
		rusage use{};
		getrusage(RUSAGE_SELF, &use);
		return use.ru_utime.tv_sec + use.ru_stime.tv_sec
		       + 1e-6 * (use.ru_utime.tv_usec + use.ru_stime.tv_usec);
	}

	void frames(benchmark::State &state, const std::string &file, bool moving,
	            bool turning = false, bool earlier = false)
	{
		Model model;
		Display *display = nullptr;
		if (earlier)
		{
			display = new EarlierFrames();
			display->show();
		}
		else if (file.empty())
		{
			display = new Display(nullptr);
			display->show();
		}
		else
		{
			model.setFilename(std::string(KELVO_TEST_DATA_DIR) + "/" + file);
			display = show_model(nullptr, &model);
		}
		GuiAtom *drawing = nullptr;
		if (!display->units().empty())
		{
			drawing = display->units()[0]->guiAtoms;
		}
		// First frame makes the programs and buffers.
		display->setViewChanged();
		Window::render();
		glFinish();

		auto start = std::chrono::steady_clock::now();
		double cpuStart = processSeconds();
		for (auto _ : state)
		{
			if (moving && drawing != nullptr)
			{
				for (GuiRepresentation *r : drawing->representations())
				{
					r->forceRender(true, false);
				}
			}
			if (turning)
			{
				display->rotate(0, 0.01, 0);
			}
			display->setViewChanged();
			Window::render();
			glFinish();
		}
		double seconds = std::chrono::duration<double>(
		                 std::chrono::steady_clock::now() - start).count();
		double cpu = processSeconds() - cpuStart;
		const std::string name = (earlier ? "empty, drawn the earlier way"
		                          : file.empty() ? "empty" : file)
		                         + (moving ? " re-uploaded" : "")
		                         + (turning ? " turning" : "");
		if (state.iterations() > 0 && seconds > 0)
		{
			_fps[name] = state.iterations() / seconds;
		}
		state.counters["fps"] = benchmark::Counter((double)state.iterations(),
		                                           benchmark::Counter::kIsRate);
		// All threads' processor time per frame: what a frame costs the
		// machine, less swayed than the rate by other work on it.
		if (state.iterations() > 0)
		{
			state.counters["cpu_ms_per_frame"] = 1000 * cpu / state.iterations();
		}
		Window::setCurrentScene(nullptr, false);
		delete display;
	}
}

BENCHMARK_CAPTURE(frames, empty, std::string(), false)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, empty_drawn_the_earlier_way, std::string(), false,
                  false, true)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, 1ubi, std::string("1ubi.pdb"), false)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, 1tii, std::string("1tii.pdb"), false)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(frames, 1tii_reuploaded, std::string("1tii.pdb"), true)
->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
// The view turning a little every frame, as while the mouse turns it.
BENCHMARK_CAPTURE(frames, 1tii_turning, std::string("1tii.pdb"), false, true)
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
		const std::string earlier = "empty, drawn the earlier way";
		if (_fps.count(earlier))
		{
			std::cout << "empty: " << _fps["empty"] / _fps[earlier]
			          << " times the rate drawn the earlier way" << std::endl;
		}
	}
	return 0;
}
