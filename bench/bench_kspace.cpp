// Opening the Kelvo space of refined torsions of 100 molecules (20 copies
// of 1tii's B pentamer, moved apart), from the press to the first frame
// with points, and its decomposition alone, each against Eigen's BDCSVD of
// the same comparables in the same run ("ratio" is ours over BDCSVD's);
// and the frames a second of a point cloud of 1,000 molecules. The parent
// scene is drawn once before each timed press, as it is in the program.
// Needs a display: run under xvfb-run -a -s "-screen 0 1600x1000x24" with
// LIBGL_ALWAYS_SOFTWARE=1, from the repository top.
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
#include "core/utils/ClusterSVD.h"
#include "core/utils/Data.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/KelvoSpaceItem.h"
#include "scenes/kspace/SavedSpace.h"
#include "toolkit/Scene.h"
#include "toolkit/Window.h"

#include <Eigen/SVD>
#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace
{
typedef std::chrono::steady_clock Clock;
const int copies = 20;

double seconds_since(Clock::time_point start)
{
	return std::chrono::duration<double>(Clock::now() - start).count();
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

class BenchScene : public Scene
{
public:
	BenchScene() : Scene(nullptr) {}
	virtual void setup() {}
};

struct Quiet
{
	std::stringstream sink;
	std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
	~Quiet() { std::cout.rdbuf(old); }
};

std::string pentamer_letters(const std::string &text)
{
	std::string letters;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line))
	{
		if (line.compare(0, 6, "SEQRES") != 0 || line.size() < 20 ||
		    line[11] != 'D')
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

// 1tii moved by a whole number of cells' worth of Angstroms per copy.
std::string moved(const std::string &text, float shift)
{
	std::istringstream in(text);
	std::ostringstream out;
	std::string line;
	while (std::getline(in, line))
	{
		if ((line.compare(0, 4, "ATOM") == 0 ||
		     line.compare(0, 6, "HETATM") == 0) && line.size() >= 54)
		{
			float x = std::stof(line.substr(30, 8)) + shift;
			char field[16];
			std::snprintf(field, sizeof(field), "%8.3f", x);
			line.replace(30, 8, field);
		}
		out << line << "\n";
	}
	return out.str();
}

// The project: one entity of 100 molecules with their torsions taken.
struct Project
{
	std::string path, previous;
	Entity *entity = nullptr;

	Project()
	{
		GeometryTable::getAllGeometry();
		std::ifstream in(std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		std::stringstream ss;
		ss << in.rdbuf();
		path = (std::filesystem::temp_directory_path() /
		        ("kelvo_bench_kspace_" + std::to_string(getpid()))).string();
		std::filesystem::create_directories(path);

		Environment &env = Environment::environment();
		env.clear();
		PolymerEntity e;
		e.setName("B-pentamer");
		Sequence master(pentamer_letters(ss.str()));
		e.setSequence(&master);
		entity = env.entityManager()->insertIfUnique(e);
		for (int i = 0; i < copies; i++)
		{
			std::string name = path + "/tii" + std::to_string(100 + i) + ".pdb";
			std::ofstream(name) << moved(ss.str(), 200.f * i);
			env.fileManager()->acceptFile(name);
		}
		Quiet quiet;
		Environment::autoModel();
		for (Model &m : env.modelManager()->models())
		{
			m.load(Model::Full);
			for (Polymer &p : m.polymers())
			{
				p.extractTorsionAngles(m.currentAtoms(), false);
			}
			m.unload();
		}
		// The root writes its table into the working folder: work in the
		// project's, with the checkout's assets beside it.
		char buf[4096];
		previous = getcwd(buf, sizeof(buf)) ? buf : ".";
		std::filesystem::create_directory_symlink(
		    std::string(kelvo_paths::sourceDir) + "/assets", path + "/assets");
		if (chdir(path.c_str()) != 0)
		{
			std::cerr << "Cannot work in " << path << std::endl;
		}
	}

	~Project()
	{
		SavedSpace::_defaultSpace.clear();
		Environment::environment().clear();
		if (chdir(previous.c_str()) != 0)
		{
			std::cerr << "Cannot return to " << previous << std::endl;
		}
		std::filesystem::remove_all(path);
	}
};

Project &project()
{
	static Project p;
	return p;
}

// Eigen's BDCSVD of the comparables of a torsion table, one row each.
double bdcsvd_seconds(Data *data)
{
	data->findDifferences();
	size_t n = data->comparables.size();
	size_t m = n ? data->comparables[0].size() : 0;
	Eigen::MatrixXf a(n, m);
	for (size_t i = 0; i < n; i++)
	{
		for (size_t j = 0; j < m; j++)
		{
			a(i, j) = data->comparables[i][j];
		}
	}
	Clock::time_point start = Clock::now();
	Eigen::BDCSVD<Eigen::MatrixXf> svd(a, Eigen::ComputeThinU);
	benchmark::DoNotOptimize(svd.singularValues().data());
	return seconds_since(start);
}

void BM_OpenTorsionSpace(benchmark::State &state)
{
	Entity *entity = project().entity;
	double ours = 0, theirs = 0;
	size_t points = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		SavedSpace::_defaultSpace.clear();
		BenchScene *parent = new BenchScene();
		Window::setCurrentScene(parent, true);
		// The press comes from a scene already on screen: drawn once, its
		// background's shader program is compiled before the timing starts.
		Window::render();
		glFinish();
		ConfSpaceView *view = nullptr;
		state.ResumeTiming();

		Clock::time_point start = Clock::now();
		{
			Quiet quiet;
			view = new ConfSpaceView(parent, entity,
			                         SavedSpace::_defaultSpace);
			view->type = kelvo::Torsions;
			view->show();
			Window::render();
			glFinish();
		}
		ours += seconds_since(start);

		state.PauseTiming();
		points = view->shownView() ? view->shownView()->pointCount() : 0;
		TorsionData table = entity->makeTorsionDataGroup(false);
		theirs += bdcsvd_seconds(&table);
		Window::setCurrentScene(nullptr, false);
		delete view;
		delete parent;
		state.ResumeTiming();
	}
	state.counters["points"] = (double)points;
	state.counters["ratio"] = ours / theirs;
}

void BM_DecomposeTorsionSpace(benchmark::State &state)
{
	TorsionData table = project().entity->makeTorsionDataGroup(false);
	double ours = 0, theirs = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		TorsionData copy(table);
		ClusterSVD cluster(&copy);
		state.ResumeTiming();
		Clock::time_point start = Clock::now();
		{
			Quiet quiet;
			cluster.cluster();
		}
		ours += seconds_since(start);
		state.PauseTiming();
		TorsionData again(table);
		theirs += bdcsvd_seconds(&again);
		state.ResumeTiming();
	}
	state.counters["molecules"] = (double)table.vectorCount();
	state.counters["ratio"] = ours / theirs;
}

// Stand-in molecules with a place each.
struct Dot : public HasMetadata
{
	explicit Dot(int i) : name("dot" + std::to_string(i)) {}
	std::string id() const override { return name; }
	bool displayable() const override { return true; }
	std::string name;
};

void BM_DrawThousandPoints(benchmark::State &state)
{
	BenchScene *scene = new BenchScene();
	Window::setCurrentScene(scene, true);
	ClusterView *cloud = new ClusterView();
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> at(-3, 3);
	for (int i = 0; i < 1000; i++)
	{
		cloud->addPoint(glm::vec3(at(rng), at(rng), at(rng) - 10), i % 8);
	}
	scene->addObject(cloud);
	Window::render();
	glFinish();

	Clock::time_point start = Clock::now();
	for (auto _ : state)
	{
		scene->setViewChanged();
		Window::render();
		glFinish();
	}
	double seconds = seconds_since(start);
	state.counters["fps"] = benchmark::Counter((double)state.iterations(),
	                                           benchmark::Counter::kIsRate);
	state.counters["frames_a_second"] = state.iterations() / seconds;
	Window::setCurrentScene(nullptr, false);
	delete scene;
}
}

BENCHMARK(BM_OpenTorsionSpace)->Iterations(3)->Unit(benchmark::kMillisecond)
->UseRealTime();
BENCHMARK(BM_DecomposeTorsionSpace)->Iterations(10)
->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawThousandPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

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
	SDL_GL_SetSwapInterval(0);
	project();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
