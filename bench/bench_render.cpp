// Frames per second for 10,000 and 100,000 triangles drawn through one
// renderable, against an empty frame of the same window drawn in the same
// run; and the time to compose and upload 1,000 distinct labels, against
// composing them alone. Needs a display: run under
// xvfb-run -a -s "-screen 0 1600x1000x24" with MAC_NATIVE_APP set, from the
// repository top.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include "toolkit/Library.h"
#include "toolkit/Scene.h"
#include "toolkit/TextManager.h"
#include "toolkit/SimplePolygon.h"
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

	class BenchScene : public Scene
	{
	public:
		BenchScene() : Scene(nullptr) {}
		virtual void setup() {}
	};

	std::map<int, double> _fps;
	std::map<std::string, double> _labels;


	SimplePolygon *triangles(int count)
	{
		std::mt19937 rng(3);
		std::uniform_real_distribution<float> pos(-0.95f, 0.95f);
		std::uniform_real_distribution<float> col(0.f, 1.f);
		SimplePolygon *p = new SimplePolygon();
		p->setVertexShaderFile("assets/shaders/box.vsh");
		p->setFragmentShaderFile("assets/shaders/color_only.fsh");
		for (int i = 0; i < count; i++)
		{
			float x = pos(rng), y = pos(rng);
			glm::vec4 c(col(rng), col(rng), col(rng), 1);
			p->addVertex(x, y, 0)->color = c;
			p->addVertex(x + 0.02f, y, 0)->color = c;
			p->addVertex(x, y + 0.02f, 0)->color = c;
			p->addIndices(i * 3, i * 3 + 1, i * 3 + 2);
		}
		return p;
	}

	void frames(benchmark::State &state)
	{
		int count = (int)state.range(0);
		BenchScene *scene = new BenchScene();
		Window::setCurrentScene(scene, true);
		if (count > 0)
		{
			scene->addObject(triangles(count));
		}
		// First frame makes the program and buffers.
		Window::render();
		glFinish();

		auto start = std::chrono::steady_clock::now();
		for (auto _ : state)
		{
			scene->setViewChanged();
			Window::render();
			glFinish();
		}
		double seconds = std::chrono::duration<double>(
		                 std::chrono::steady_clock::now() - start).count();
		if (state.iterations() > 0 && seconds > 0)
		{
			_fps[count] = state.iterations() / seconds;
		}

		state.counters["fps"] = benchmark::Counter((double)state.iterations(),
		                                           benchmark::Counter::kIsRate);
		state.counters["triangles"] = count;
		Window::setCurrentScene(nullptr, false);
		delete scene;
	}

	std::string label(int round, int i)
	{
		return "label " + std::to_string(round * 1000 + i);
	}

	// Compose 1,000 distinct labels on the processor only: the reference.
	void composeLabels(benchmark::State &state)
	{
		int round = 0;
		double seconds = 0;
		for (auto _ : state)
		{
			auto start = std::chrono::steady_clock::now();
			for (int i = 0; i < 1000; i++)
			{
				unsigned char *buffer = nullptr;
				int w = 0, h = 0;
				TextManager::text_malloc(&buffer, label(round, i), &w, &h,
				                         Font::Thin);
				TextManager::text_free(&buffer);
			}
			seconds += std::chrono::duration<double>(
			           std::chrono::steady_clock::now() - start).count();
			round++;
		}
		_labels["compose"] = seconds / std::max<double>(1, state.iterations());
	}

	// Compose and upload 1,000 distinct labels through the library.
	void uploadLabels(benchmark::State &state)
	{
		int round = 0;
		double seconds = 0;
		for (auto _ : state)
		{
			auto start = std::chrono::steady_clock::now();
			std::vector<unsigned int> ids;
			for (int i = 0; i < 1000; i++)
			{
				int w = 0, h = 0;
				ids.push_back(Library::getLibrary()->loadText(label(round, i),
				                                              &w, &h,
				                                              Font::Thin));
			}
			glFinish();
			seconds += std::chrono::duration<double>(
			           std::chrono::steady_clock::now() - start).count();
			state.PauseTiming();
			for (unsigned int id : ids)
			{
				Library::getLibrary()->dropTexture(id);
			}
			state.ResumeTiming();
			round++;
		}
		_labels["upload"] = seconds / std::max<double>(1, state.iterations());
	}
}

BENCHMARK(composeLabels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(uploadLabels)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(frames)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
->UseRealTime();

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
	// Draw as fast as possible: no frame delay here, no vsync.
	SDL_GL_SetSwapInterval(0);

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	// Each figure as a share of the empty frame's rate, from this run.
	if (_fps.count(0))
	{
		for (const auto &p : _fps)
		{
			if (p.first == 0)
			{
				continue;
			}
			std::cout << p.first << " triangles: " << p.second << " fps, "
			          << p.second / _fps[0] << " of an empty frame ("
			          << _fps[0] << " fps)" << std::endl;
		}
	}
	if (_labels.count("compose") && _labels.count("upload"))
	{
		std::cout << "1000 labels: " << _labels["upload"] * 1000
		          << " ms to compose and upload, "
		          << _labels["upload"] / _labels["compose"]
		          << " times composing alone (" << _labels["compose"] * 1000
		          << " ms)" << std::endl;
	}
	return 0;
}
