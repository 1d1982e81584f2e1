// The grids of the calculated-map pipeline on their own: spreading,
// element factors, the fixed-point sum, the calculated map, correlation,
// anisotropic damping and the Gaussian of the charge map.
#include "maps/AnisoMap.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "maps/AtomSegment.h"
#include "maps/CorrelationHandler.h"
#include "maps/CoulombSegment.h"
#include "maps/ElementSegment.h"
#include "maps/ImplicitBHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A segment of n^3 voxels of 1 A at the origin, planned, in real space.
template <class S = QuickSegment>
std::unique_ptr<S> segment(int n, float edge = 1.f)
{
	auto s = std::make_unique<S>();
	s->shape(n, n, n, edge, glm::vec3(0.f));
	s->setStatus(FFT<VoxelElement>::Real);
	s->makePlans();
	return s;
}

float re_at(QuickSegment &s, int x, int y, int z)
{
	return s.element(x, y, z).re;
}

// A full segment whose first voxel holds (re, im), and its template map.
std::unique_ptr<AtomSegment> full_like(QuickSegment &q)
{
	auto a = std::make_unique<AtomSegment>();
	a->getDimensionsFrom(q);
	a->setStatus(FFT<Density>::Reciprocal);
	return a;
}

// Copies source into room where freed objects of the copy's size lay on
// both sides, as a pool's calculated maps do once a search has freed them.
// A copy that touches memory beyond itself lands in a freed neighbour,
// which the sanitizers report.
template <class T, class S>
std::unique_ptr<T> copy_among_freed(S &source)
{
	std::vector<void *> blocks;
	for (int i = 0; i < 64; i++)
	{
		blocks.push_back(::operator new(sizeof(T)));
	}
	// The last freed is handed out first: free from the top down, so the
	// new copy lies below freed blocks.
	for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
	{
		::operator delete(*b);
	}
	return std::make_unique<T>(source);
}
}

TEST(QuickSegment, SpreadsPointsTrilinearlyWithWrapAndDropsThoseBeyondAVoxel)
{
	struct Case
	{
		const char *what;
		glm::vec3 voxel;
		std::vector<std::pair<glm::ivec3, float>> shares; // empty: dropped
	};
	const int n = 8;
	const Case cases[] = {
		{"voxel centre", {2, 3, 4}, {{{2, 3, 4}, 1.f}}},
		{"halfway along x", {2.5f, 3, 4}, {{{2, 3, 4}, .5f}, {{3, 3, 4}, .5f}}},
		{"at -0.5 shares last and first", {-0.5f, 3, 4}, {{{7, 3, 4}, .5f}, {{0, 3, 4}, .5f}}},
		{"at -1.5 is dropped", {-1.5f, 3, 4}, {}},
		{"at n + 0.5 wraps onto 0 and 1", {n + 0.5f, 3, 4}, {{{0, 3, 4}, .5f}, {{1, 3, 4}, .5f}}},
		{"at n + 1.2 is dropped", {n + 1.2f, 3, 4}, {}},
		{"NaN is dropped", {NAN, 3, 4}, {}},
	};
	for (const Case &c : cases)
	{
		auto s = segment(n);
		s->addDensity(c.voxel, 2.f);
		float total = 0;
		for (size_t i = 0; i < s->nn(); i++)
		{
			total += s->element(i).re;
			EXPECT_EQ(s->element(i).im, 0.f) << c.what;
		}
		float expected = 0;
		for (auto &share : c.shares)
		{
			EXPECT_FLOAT_EQ(re_at(*s, share.first.x, share.first.y, share.first.z),
			                2.f * share.second) << c.what;
			expected += 2.f * share.second;
		}
		EXPECT_FLOAT_EQ(total, expected) << c.what;
	}
}

TEST(QuickSegment, SumIsTheWeightsAndClearKeepsTheFactors)
{
	auto s = segment<ElementSegment>(10);
	s->setElement("C");
	const float weights[] = {1.f, 2.5f, -0.75f};
	const glm::vec3 places[] = {{1.2f, 3.3f, 4.8f}, {9.7f, 0.1f, 5.f}, {4, 4, 4}};
	for (int i = 0; i < 3; i++) s->addDensity(places[i], weights[i]);
	EXPECT_NEAR(s->sum(), 2.75f, 1e-5);

	std::vector<float> scales;
	for (size_t i = 0; i < s->nn(); i++) scales.push_back(s->element(i).scale);
	s->calculateMap();
	std::vector<std::pair<float, float>> first;
	for (size_t i = 0; i < s->nn(); i++) first.push_back({s->element(i).re, s->element(i).im});

	s->clear();
	s->setStatus(FFT<VoxelElement>::Real);
	for (size_t i = 0; i < s->nn(); i++)
	{
		ASSERT_EQ(s->element(i).re, 0.f);
		ASSERT_EQ(s->element(i).scale, scales[i]);
	}
	for (int i = 0; i < 3; i++) s->addDensity(places[i], weights[i]);
	s->calculateMap();
	for (size_t i = 0; i < s->nn(); i++)
	{
		ASSERT_EQ(s->element(i).re, first[i].first);
		ASSERT_EQ(s->element(i).im, first[i].second);
	}
}

TEST(ElementSegment, ZeroFrequencyHoldsTheElectronCountAndUnknownElementsAreRefused)
{
	const std::pair<const char *, float> electrons[] = {{"C", 6}, {"N", 7}, {"O", 8}, {"S", 16}};
	for (auto &e : electrons)
	{
		auto s = segment<ElementSegment>(12, 0.6f);
		s->setElement(e.first);
		EXPECT_NEAR(s->element(0, 0, 0).scale, e.second, 0.02) << e.first;
		// Factors fall with frequency, once the spreading's share is taken out.
		const float f6 = s->element(6, 0, 0).scale / ElementSegment::unblur(1 / 9.f);
		const float f1 = s->element(1, 0, 0).scale / ElementSegment::unblur(1 / 144.f);
		EXPECT_LT(f6, f1) << e.first;
	}
	auto s = segment<ElementSegment>(4);
	EXPECT_THROW(s->setElement("Qq"), std::runtime_error);
}

// Spread onto its eight nearest voxels, an atom's transform falls to two
// thirds of its factor at a third of the sampling frequency and takes on
// aliases of a quarter of it; spread as a Gaussian that the factors undo,
// it stays within a few percent wherever the atom lies.
TEST(ElementSegment, AnAtomsTransformIsItsFactorUpToAThirdOfTheSamplingFrequency)
{
	const int n = 24;
	const float edge = 0.6f;
	struct Case
	{
		const char *what;
		glm::vec3 voxel;
	};
	const Case cases[] = {
		{"voxel centre", {5, 6, 7}},
		{"between voxels", {5.5f, 6.5f, 7.5f}},
		{"off centre", {11.3f, 0.8f, 17.6f}},
		{"over the edge, wrapped", {-0.4f, 23.7f, 12.2f}},
	};
	for (const Case &c : cases)
	{
		for (bool gaussian : {true, false})
		{
			auto s = segment<ElementSegment>(n, edge);
			s->setElement("C");
			if (gaussian) s->addAtom(c.voxel * edge, 1.f);
			else s->addDensity(c.voxel * edge, 1.f);
			EXPECT_NEAR(s->sum(), 1.f, 1e-5) << c.what;
			s->calculateMap();
			float worst = 0;
			for (int l = -n / 2; l < n / 2; l++)
			for (int k = -n / 2; k < n / 2; k++)
			for (int h = -n / 2; h < n / 2; h++)
			{
				const float u2 = (float)(h * h + k * k + l * l) / (n * n);
				if (u2 > 1 / 9.f) continue;
				const VoxelElement &e = s->element(h, k, l);
				const float factor = e.scale / ElementSegment::unblur(u2);
				const float ratio = std::hypot(e.re, e.im) / factor;
				worst = std::max(worst, std::fabs(ratio - 1));
			}
			if (gaussian) EXPECT_LT(worst, 0.03f) << c.what;
			else EXPECT_GT(worst, 0.2f) << c.what;
		}
	}
	auto s = segment<ElementSegment>(8);
	s->setElement("C");
	s->addAtom(glm::vec3(-1.5f, 3, 4), 1.f);
	s->addAtom(glm::vec3(3, 9.2f, 4), 1.f);
	s->addAtom(glm::vec3(NAN, 3, 4), 1.f);
	EXPECT_EQ(s->sum(), 0.f) << "points beyond a voxel outside are dropped";
}

TEST(AtomSegment, AddsInFixedPointTruncatingAndRefusesAnotherSize)
{
	auto q = segment(4);
	auto full = full_like(*q);
	q->element(0).re = 1.5f;
	q->element(1).re = -0.0000014f;
	q->element(2).im = 2.25f;
	full->addQuickSegment(q.get());
	EXPECT_EQ(full->element(0).re.load(), 1500000);
	EXPECT_EQ(full->element(1).re.load(), -1);
	EXPECT_FLOAT_EQ(full->density(1, 0), -0.000001f);
	EXPECT_FLOAT_EQ(full->density(2, 1), 2.25f);

	auto other = segment(6);
	other->element(0).re = 7;
	try
	{
		full->addQuickSegment(other.get());
		FAIL() << "a segment of another size was added";
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "Trying to add element segment of different nn()");
	}
	EXPECT_EQ(full->element(0).re.load(), 1500000);

	full->clear();
	for (size_t i = 0; i < full->nn(); i++)
	{
		ASSERT_EQ(full->density((int)i, 0), 0.f);
		ASSERT_EQ(full->density((int)i, 1), 0.f);
	}
}

TEST(AtomSegment, SegmentsAddedByManyThreadsAtOnceGiveTheSerialSumExactly)
{
	// Fewer voxels than lock stripes, an uneven last stripe, and many.
	for (int n : {4, 13, 32})
	{
		const int adders = 8;
		std::vector<std::unique_ptr<QuickSegment>> parts;
		for (int k = 0; k < adders; k++)
		{
			parts.push_back(segment(n));
			for (size_t i = 0; i < parts[k]->nn(); i++)
			{
				parts[k]->element(i).re = (float)((i * 7 + k * 13) % 101) * 0.37f - 15.f;
				parts[k]->element(i).im = (float)((i * 3 + k * 29) % 53) * -1.13f + 0.5f;
			}
		}
		for (int round = 0; round < 10; round++)
		{
			auto full = full_like(*parts[0]);
			std::atomic<bool> go{false};
			std::vector<std::thread> threads;
			for (int k = 0; k < adders; k++)
			{
				threads.emplace_back([&, k]()
				{
					while (!go.load()) std::this_thread::yield();
					full->addQuickSegment(parts[k].get());
				});
			}
			go = true;
			for (std::thread &t : threads) t.join();
			for (size_t i = 0; i < full->nn(); i++)
			{
				int64_t re = 0, im = 0;
				for (int k = 0; k < adders; k++)
				{
					re += (int64_t)(parts[k]->element(i).re * 1000000.f);
					im += (int64_t)(parts[k]->element(i).im * 1000000.f);
				}
				ASSERT_EQ(full->element(i).re.load(), re) << n << " voxel " << i;
				ASSERT_EQ(full->element(i).im.load(), im) << n << " voxel " << i;
			}
		}
	}
}

// The earlier edition's sum: one atomic addition per voxel component, so
// threads adding at once reach the same integers as the striped sum.
TEST(AtomSegment, ElementSegmentsAddedAtomicallyByManyThreadsGiveTheStripedSum)
{
	for (int n : {4, 13})
	{
		const int adders = 8;
		std::vector<std::unique_ptr<ElementSegment>> parts;
		for (int k = 0; k < adders; k++)
		{
			parts.push_back(segment<ElementSegment>(n));
			for (size_t i = 0; i < parts[k]->nn(); i++)
			{
				parts[k]->element(i).re = (float)((i * 7 + k * 13) % 101) * 0.37f - 15.f;
				parts[k]->element(i).im = (float)((i * 3 + k * 29) % 53) * -1.13f + 0.5f;
			}
		}
		auto striped = full_like(*parts[0]);
		for (auto &p : parts) striped->addQuickSegment(p.get());
		for (int round = 0; round < 10; round++)
		{
			auto full = full_like(*parts[0]);
			std::atomic<bool> go{false};
			std::vector<std::thread> threads;
			for (int k = 0; k < adders; k++)
			{
				threads.emplace_back([&, k]()
				{
					while (!go.load()) std::this_thread::yield();
					full->addElementSegment(parts[k].get());
				});
			}
			go = true;
			for (std::thread &t : threads) t.join();
			for (size_t i = 0; i < full->nn(); i++)
			{
				ASSERT_EQ(full->element(i).re.load(), striped->element(i).re.load()) << n << " voxel " << i;
				ASSERT_EQ(full->element(i).im.load(), striped->element(i).im.load()) << n << " voxel " << i;
			}
		}
	}

	auto four = segment<ElementSegment>(4);
	four->element(0).re = -0.0000014f;
	auto full = full_like(*four);
	full->addElementSegment(four.get());
	EXPECT_EQ(full->element(0).re.load(), -1);
	auto six = segment<ElementSegment>(6);
	six->element(0).re = 7;
	try
	{
		full->addElementSegment(six.get());
		FAIL() << "a segment of another size was added";
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "Trying to add element segment of different nn()");
	}
	EXPECT_EQ(full->element(0).re.load(), -1);
}

TEST(AtomMap, TemplateConjugatesCopiesTransformAndSmallSegmentsAreRefused)
{
	auto q = segment(6, 0.5f);
	auto full = full_like(*q);
	q->element(5).re = 2;
	q->element(5).im = 3;
	full->addQuickSegment(q.get());

	AtomMap tmpl(*full);
	EXPECT_FLOAT_EQ(tmpl.element(5)[0], 2.f);
	EXPECT_FLOAT_EQ(tmpl.element(5)[1], -3.f);
	EXPECT_EQ(tmpl.status(), FFT<float[2]>::Empty);
	try
	{
		tmpl.fft();
		FAIL();
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "FFT status is Empty but asked to transform");
	}

	AtomMap copy(tmpl);
	EXPECT_EQ(copy.nx(), tmpl.nx());
	EXPECT_EQ(copy.realDim(), tmpl.realDim());
	EXPECT_EQ(copy.origin(), tmpl.origin());
	EXPECT_EQ(copy.status(), FFT<float[2]>::Reciprocal);
	for (size_t i = 0; i < copy.nn(); i++) ASSERT_EQ(copy.element(i)[0], 0.f);
	copy.copyData(*full);
	copy.fft();
	EXPECT_EQ(copy.status(), FFT<float[2]>::Real);

	auto small = segment(4, 0.5f);
	auto smallFull = full_like(*small);
	EXPECT_THROW(copy.copyData(*smallFull), std::runtime_error);

	float *a = copy.arrayPtr();
	EXPECT_EQ(a[7], copy.element(7)[0]);
	copy.element(7)[0] = 42;
	EXPECT_EQ(copy.arrayPtr(), a);
	EXPECT_EQ(a[7], 42.f);
}

// Worker tasks copy both kinds of map while other maps are freed around
// them; each copy has its source's shape, zeroed, and touches only itself.
TEST(AtomMap, CopiesOfTheCalculatedAndTheUnitCellMapStayWithinThemselves)
{
	auto q = segment(6, 0.5f);
	q->element(5).re = 2;
	auto full = full_like(*q);
	full->addQuickSegment(q.get());
	AtomMap tmpl(*full);
	std::unique_ptr<ArbitraryMap> cell(tmpl());

	std::unique_ptr<AtomMap> copy = copy_among_freed<AtomMap>(tmpl);
	EXPECT_EQ(copy->nn(), tmpl.nn());
	EXPECT_EQ(copy->element(5)[0], 0.f);
	std::unique_ptr<ArbitraryMap> cellCopy = copy_among_freed<ArbitraryMap>(*cell);
	EXPECT_EQ(cellCopy->nn(), cell->nn());
	EXPECT_EQ(cellCopy->element(5)[0], 0.f);
	EXPECT_EQ(cellCopy->frac2Real(), cell->frac2Real());
}

TEST(AtomMap, BecomesAUnitCellMapWithTheSameValuesInTheSamePlaces)
{
	auto q = segment(40, 0.5f);
	q->setOrigin(glm::vec3(10, 0, 0));
	auto full = full_like(*q);
	for (size_t i = 0; i < q->nn(); i++) q->element(i).re = std::sin(0.37f * i);
	full->addQuickSegment(q.get());
	AtomMap tmpl(*full);
	std::unique_ptr<ArbitraryMap> cell(tmpl());
	EXPECT_EQ(cell->nx(), 40);
	EXPECT_NEAR(cell->frac2Real()[0][0], 20, 1e-5);
	EXPECT_NEAR(cell->frac2Real()[2][2], 20, 1e-5);
	EXPECT_EQ(cell->origin(), glm::vec3(10, 0, 0));
	for (size_t i = 0; i < tmpl.nn(); i++) ASSERT_EQ(cell->element(i)[0], tmpl.element(i)[0]);
	glm::vec3 p(17.3f, 4.1f, 9.9f);
	EXPECT_NEAR(cell->interpolate(p), tmpl.interpolate(p), 1e-5);
}

namespace
{
// A pool worker that takes elements until its pool finishes, then notes
// which pool it belonged to.
template <class T>
struct Taker : public ThreadWorker
{
	Taker(Handler::Pool<T> &pool, std::string name, std::mutex &m,
	      std::vector<std::string> &ended)
	: pool(pool), name(name), m(m), ended(ended) {}

	void start() override
	{
		for (;;)
		{
			T t = nullptr;
			pool.acquireObject(t);
			if (t == nullptr)
			{
				break;
			}
			taken++;
		}
		std::lock_guard<std::mutex> lock(m);
		ended.push_back(name);
	}

	std::string type() override { return name; }

	Handler::Pool<T> &pool;
	std::string name;
	std::mutex &m;
	std::vector<std::string> &ended;
	std::atomic<int> taken{0};
};

template <class T>
Taker<T> *add_taker(Handler::Pool<T> &pool, std::string name, std::mutex &m,
                    std::vector<std::string> &ended)
{
	Taker<T> *w = new Taker<T>(pool, name, m, ended);
	pool.addWorker(w, new std::thread(&Taker<T>::start, w));
	return w;
}
}

// Workers of both pools stop: those of the correlators first, then those
// of the jobs, each pool emptied of its threads and queue.
TEST(CorrelationHandler, FinishJoinsTheCorrelatorWorkersThenTheJobWorkers)
{
	CorrelationHandler h(nullptr, nullptr, 2);
	std::mutex m;
	std::vector<std::string> ended;
	add_taker(h.correlatorPool(), "correlator", m, ended);
	add_taker(h.correlatorPool(), "correlator", m, ended);
	add_taker(h.jobPool(), "job", m, ended);
	add_taker(h.jobPool(), "job", m, ended);

	// Jobs handed in are taken while the pool runs.
	CorrelationHandler::CorrelJob jobs[3];
	for (auto &j : jobs) h.jobPool().pushObject(&j);
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (h.jobPool().phore.readyCount.load() > 0 && std::chrono::steady_clock::now() < until)
	{
		std::this_thread::yield();
	}

	auto done = std::async(std::launch::async, [&]() { h.finish(); });
	if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
	{
		ADD_FAILURE() << "a pool's workers were not woken";
		std::abort();
	}
	ASSERT_EQ(ended.size(), 4u);
	EXPECT_EQ(ended[0], "correlator");
	EXPECT_EQ(ended[1], "correlator");
	EXPECT_EQ(ended[2], "job");
	EXPECT_EQ(ended[3], "job");
	EXPECT_TRUE(h.correlatorPool().threads.empty());
	EXPECT_TRUE(h.jobPool().threads.empty());
	EXPECT_TRUE(h.jobPool().workers.empty());
	EXPECT_TRUE(h.jobPool().queue.empty());
	EXPECT_TRUE(h.correlatorPool().workers.empty());
}

TEST(Correlator, GivesOneForTheSameMapMinusOneForItsNegativeAndZeroForNothing)
{
	// The observed cell and the calculated box coincide: 16 voxels of 1 A.
	auto q = segment(16);
	auto full = full_like(*q);
	AtomMap tmpl(*full);
	ArbitraryMap observed(static_cast<OriginGrid<float[2]> &>(tmpl));
	AtomMap calc(tmpl);
	for (size_t i = 0; i < observed.nn(); i++)
	{
		float v = 1.f + std::cos(0.21f * i) * std::cos(0.05f * i);
		observed.element(i)[0] = v;
		calc.element(i)[0] = v;
	}

	CorrelationHandler none(nullptr, &tmpl, 1);
	try
	{
		none.setup();
		FAIL();
	}
	catch (const std::runtime_error &e)
	{
		EXPECT_STREQ(e.what(), "No diffraction data specified to correlate against");
	}

	for (int threads : {0, 1, 5})
	{
		CorrelationHandler h(&observed, &tmpl, threads);
		h.setup();
		ASSERT_EQ(h.correlators().size(), (size_t)std::max(1, threads));
		for (Correlator *c : h.correlators())
		{
			ASSERT_EQ(c->points().size(), h.correlators()[0]->points().size());
		}
	}

	Correlator c(&observed, &tmpl);
	c.prepareList();
	EXPECT_GE(c.points().size(), observed.nn());
	EXPECT_NEAR(c.correlation(&calc), 1.0, 1e-6);

	// Slices of the points, summed apart and added, give the correlation of
	// them all, here of a map only partly like the observed one.
	AtomMap other(tmpl);
	for (size_t i = 0; i < observed.nn(); i++)
	{
		other.element(i)[0] = calc.element(i)[0] + 0.5f * std::sin(1.3f * i);
	}
	const double whole = c.correlation(&other);
	EXPECT_GT(whole, 0.05);
	EXPECT_LT(whole, 0.95);
	CorrelationSums slices;
	const size_t n = c.points().size();
	for (size_t i = 0; i < 3; i++)
	{
		slices.add(c.sums(&other, n * i / 3, n * (i + 1) / 3));
	}
	EXPECT_NEAR(Correlator::correlation(slices), whole, 1e-9);

	calc.multiply(-1);
	EXPECT_NEAR(c.correlation(&calc), -1.0, 1e-6);
	calc.multiply(0);
	EXPECT_EQ(c.correlation(&calc), 0.0);
}

TEST(Correlator, ListsVoxelsMovedByWholeCellsIntoTheBoxOnly)
{
	// A 10 A cell of 10 voxels; the box spans 4 A from 2 A, so cell
	// voxels 2..6 on each axis are moved into it, and no others.
	auto q = segment(4);
	q->setOrigin(glm::vec3(2.f));
	auto full = full_like(*q);
	AtomMap tmpl(*full);
	auto big = segment(10);
	auto bigFull = full_like(*big);
	AtomMap cellShape(*bigFull);
	ArbitraryMap observed(static_cast<OriginGrid<float[2]> &>(cellShape));

	Correlator c(&observed, &tmpl);
	c.prepareList();
	EXPECT_EQ(c.points().size(), 5u * 5u * 5u);
	for (const CorrelPoint &p : c.points())
	{
		for (int a = 0; a < 3; a++)
		{
			ASSERT_GE(p.position[a], 2.f - 1e-4);
			ASSERT_LE(p.position[a], 6.f + 1e-4);
		}
	}
}

TEST(AnisoMap, ScalesFollowTheSixValuesAndZeroLeavesTheMap)
{
	auto q = segment(8, 0.5f);
	auto full = full_like(*q);
	AtomMap tmpl(*full);
	AnisoMap aniso(static_cast<OriginGrid<float[2]> &>(tmpl));
	EXPECT_EQ(aniso.status(), FFT<AnisouElement>::Real);
	for (size_t i = 0; i < aniso.nn(); i++) ASSERT_EQ(aniso.element(i).scale, 1.f);

	AtomMap map(tmpl);
	map.setStatus(FFT<float[2]>::Real);
	for (size_t i = 0; i < map.nn(); i++)
	{
		map.element(i)[0] = std::sin(0.3f * i);
		map.element(i)[1] = 5;
	}
	std::vector<float> before;
	for (size_t i = 0; i < map.nn(); i++) before.push_back(map.element(i)[0]);
	aniso.applyToMap(&map);
	EXPECT_EQ(aniso.status(), FFT<AnisouElement>::Real);
	for (size_t i = 0; i < map.nn(); i++)
	{
		ASSERT_NEAR(map.element(i)[0], before[i], 1e-5);
		ASSERT_EQ(map.element(i)[1], 0.f);
	}

	aniso.setBs({1, 1, 1, 0, 0});
	for (size_t i = 0; i < aniso.nn(); i++) ASSERT_EQ(aniso.element(i).scale, 1.f);
	aniso.setBs({1, 1, 1, 0, 0, 0});
	EXPECT_FLOAT_EQ(aniso.element(4, 0, 0).scale, std::exp(-0.25f));
	EXPECT_FLOAT_EQ(aniso.element(0, 0, 0).scale, 1.f);

	glm::mat3 m = matrix_from_params({1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 1});
	EXPECT_EQ(m[1][0], 5.f);
	EXPECT_EQ(m[2][0], 6.f);
	EXPECT_EQ(m[2][1], 7.f);
	EXPECT_EQ(m[2][2], 3.f);
}

// A transform run in pieces, slab by slab, equals the whole transform, for
// both voxel layouts and both directions, also with more pieces than a
// slab has planes (the spare pieces do nothing).
TEST(PiecePlans, PiecesTransformAsTheWholePlan)
{
	QuickSegment q;
	q.shape(10, 8, 6, 0.5f, glm::vec3(0.f));
	q.setStatus(FFT<VoxelElement>::Real);
	q.makePlans();
	auto full = full_like(q);
	AtomMap tmpl(*full);
	const float limit = 1e-4f * 10 * 8 * 6;
	for (int pieces : {1, 3, 7})
	{
		const PiecePlans &split = piece_plans(q.planDims(), pieces);
		QuickSegment whole;
		whole.shape(10, 8, 6, 0.5f, glm::vec3(0.f));
		whole.setStatus(FFT<VoxelElement>::Real);
		whole.makePlans();
		for (size_t i = 0; i < q.nn(); i++)
		{
			q.element(i).re = whole.element(i).re = std::sin(0.7f * i);
			q.element(i).im = whole.element(i).im = std::cos(0.3f * i * i);
		}
		whole.fft();
		for (int step = 0; step < 2; step++)
		for (int k = 0; k < pieces; k++)
		{
			run_piece(q.planDims(), split, true, step, k, &q.element(0));
		}
		for (size_t i = 0; i < q.nn(); i++)
		{
			ASSERT_NEAR(q.element(i).re, whole.element(i).re, limit) << pieces << " " << i;
			ASSERT_NEAR(q.element(i).im, whole.element(i).im, limit) << pieces << " " << i;
		}

		const PiecePlans &pairs = piece_plans(tmpl.planDims(), pieces);
		AtomMap a(tmpl), b(tmpl);
		for (size_t i = 0; i < a.nn(); i++)
		{
			a.element(i)[0] = b.element(i)[0] = std::sin(0.9f * i);
			a.element(i)[1] = b.element(i)[1] = std::cos(0.2f * i);
		}
		a.fft(); // reciprocal to real, divided by nn
		for (int step = 0; step < 2; step++)
		for (int k = 0; k < pieces; k++)
		{
			run_piece(tmpl.planDims(), pairs, false, step, k, &b.element(0));
		}
		for (size_t i = 0; i < a.nn(); i++)
		{
			ASSERT_NEAR(b.element(i)[0] / b.nn(), a.element(i)[0], 1e-5) << pieces << " " << i;
			ASSERT_NEAR(b.element(i)[1] / b.nn(), a.element(i)[1], 1e-5) << pieces << " " << i;
		}
	}
}

// Damping in reciprocal space before the map is transformed back gives the
// map AnisoMap damps after it, on a box whose axes differ in length, so a
// frequency read along the wrong axis or with the wrong wrap shows.
TEST(AnisoMap, DampingInReciprocalSpaceMatchesDampingTheMap)
{
	QuickSegment q;
	q.shape(10, 8, 6, 0.5f, glm::vec3(0.f));
	q.setStatus(FFT<VoxelElement>::Real);
	q.makePlans();
	auto full = full_like(q);
	AtomMap tmpl(*full);
	AnisoMap aniso(static_cast<OriginGrid<float[2]> &>(tmpl));
	const std::vector<float> bs = {4, 2, 6, 1, -1.5f, 0.8f};
	aniso.setBs(bs);

	AtomMap damped(tmpl), folded(tmpl);
	damped.setStatus(FFT<float[2]>::Real);
	folded.setStatus(FFT<float[2]>::Real);
	for (size_t i = 0; i < damped.nn(); i++)
	{
		const float v = std::sin(0.7f * i) + std::cos(0.13f * i * i);
		damped.element(i)[0] = folded.element(i)[0] = v;
		damped.element(i)[1] = folded.element(i)[1] = 0;
	}
	aniso.applyToMap(&damped);
	folded.fft();
	damp_reciprocal(folded, bs);
	folded.fft();

	double change = 0;
	for (size_t i = 0; i < damped.nn(); i++)
	{
		ASSERT_NEAR(folded.element(i)[0], damped.element(i)[0], 1e-4) << i;
		change += std::fabs(damped.element(i)[0] - (std::sin(0.7f * i) + std::cos(0.13f * i * i)));
	}
	// The damping is strong enough to matter.
	EXPECT_GT(change / damped.nn(), 0.1);

	AtomMap untouched(tmpl);
	untouched.element(3)[0] = 2;
	damp_reciprocal(untouched, {1, 1, 1, 0, 0});
	EXPECT_EQ(untouched.element(3)[0], 2.f);
}

TEST(ImplicitBHandler, LendsOneMapPerThreadAndNoneWithoutThreads)
{
	auto q = segment(8, 0.5f);
	auto full = full_like(*q);
	AtomMap tmpl(*full);
	ImplicitBHandler none(0, &tmpl, {});
	none.setup();
	EXPECT_EQ(none.acquireAnisoMapIfAvailable(), nullptr);

	ImplicitBHandler two(2, &tmpl, {1, 1, 1, 0, 0, 0});
	two.setup();
	AnisoMap *a = two.acquireAnisoMapIfAvailable();
	AnisoMap *b = two.acquireAnisoMapIfAvailable();
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(two.acquireAnisoMapIfAvailable(), nullptr);
	EXPECT_FLOAT_EQ(a->element(4, 0, 0).scale, std::exp(-0.25f));
	two.returnAnisoMap(a);
	EXPECT_EQ(two.acquireAnisoMapIfAvailable(), a);
	two.returnAnisoMap(a);
	two.returnAnisoMap(b);
}

TEST(CoulombSegment, GaussianIsOneAtTheOriginAndSmoothsChargesKeepingTheirSum)
{
	// A 10 A box: |s| = 1.1 1/A at h = 11, the frequency voxel 11 holds.
	auto s = segment<CoulombSegment>(24, 10.f / 24);
	s->prepare();
	EXPECT_FLOAT_EQ(s->element(0, 0, 0).scale, 1.f);
	EXPECT_NEAR(1.f / s->resolution(11, 0, 0), 0.55f, 1e-5);
	EXPECT_NEAR(s->element(11, 0, 0).scale, std::exp(-1.f), 1e-5);
	// Voxel 13 holds h = -11.
	EXPECT_NEAR(s->element(13, 0, 0).scale, std::exp(-1.f), 1e-5);

	s->addDensity(glm::vec3(3.1f, 4.2f, 5.3f), 0.1955f);
	s->addDensity(glm::vec3(6.6f, 2.2f, 1.3f), -0.668f);
	s->calculateMap();
	EXPECT_EQ(s->status(), FFT<VoxelElement>::Real);
	std::unique_ptr<AtomMap> map(s->convertToMap());
	double total = 0;
	for (size_t i = 0; i < map->nn(); i++)
	{
		total += map->element(i)[0];
		ASSERT_EQ(map->element(i)[1], 0.f);
	}
	EXPECT_NEAR(total, 0.1955 - 0.668, 1e-4);
	EXPECT_EQ(map->origin(), s->origin());
}
