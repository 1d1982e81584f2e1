// The calculated-map pipeline as task chains on worker threads: element
// chains, the full sum, correlation and the charge map, on small fixtures
// and on real structures against gemmi's own structure factors.
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "maps/CorrelationHandler.h"
#include "maps/Diffraction.h"
#include "maps/ElectricFielder.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "maps/RefList.h"
#include "core/atoms/Atom.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequence.h"
#include "core/engine/FailableTask.h"
#include "core/engine/StructureModification.h"
#include "core/engine/Tasks.h"
#include "core/utils/edition.h"

#include <gtest/gtest.h>

#define POCKETFFT_NO_VECTORS
#include <gemmi/dencalc.hpp>
#include <gemmi/fourier.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/pdb.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace
{
// A segment's return can still be on a worker when the result arrives: ask
// again for a while before taking the pool as short.
template <class Acquire>
auto once_back(Acquire acquire)
{
	auto got = acquire();
	for (int wait = 0; !got && wait < 500; wait++)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		got = acquire();
	}
	return got;
}

struct Atoms
{
	std::vector<std::unique_ptr<Atom>> owned;
	std::vector<Atom *> list;

	void add(const std::string &element, glm::vec3 p)
	{
		Atom *a = new Atom();
		a->setElementSymbol(element);
		a->setInitialPosition(p);
		owned.emplace_back(a);
		list.push_back(a);
	}

	std::map<std::string, int> elements() const
	{
		std::map<std::string, int> m;
		for (Atom *a : list) m[a->elementSymbol()]++;
		return m;
	}
};

Atoms read_atoms(const std::string &name, bool hydrogens = false)
{
	gemmi::Structure st = gemmi::read_pdb_file(std::string(KELVO_TEST_DATA_DIR) + "/" + name);
	Atoms atoms;
	for (const gemmi::Chain &ch : st.models[0].chains)
	for (const gemmi::Residue &res : ch.residues)
	{
		if (res.is_water()) continue;
		for (const gemmi::Atom &at : res.atoms)
		{
			if ((at.altloc != '\0' && at.altloc != 'A') || (!hydrogens && at.is_hydrogen()))
			{
				continue;
			}
			atoms.add(at.element.uname(), glm::vec3(at.pos.x, at.pos.y, at.pos.z));
		}
	}
	return atoms;
}

// The order in which named tasks ran, for tests of the chain's shape.
struct RunLog
{
	std::mutex mutex;
	std::vector<std::string> names;
	void note(const std::string &n)
	{
		std::lock_guard<std::mutex> lock(mutex);
		names.push_back(n);
	}
	int indexOf(const std::string &n)
	{
		std::lock_guard<std::mutex> lock(mutex);
		for (size_t i = 0; i < names.size(); i++) if (names[i] == n) return (int)i;
		return -1;
	}
};

// A map pipeline over fixed atom positions (no torsion engine in front):
// one head task per element hands that element's positions on, as the
// engine's "grab positions for" tasks do.
struct Pipeline
{
	// workers below 0: as many workers as segments.
	Pipeline(const Atoms &atoms, int threads, float spacing = 0.6f, int workers = -1)
	: atoms(atoms)
	{
		transfer = std::make_unique<MapTransferHandler>(atoms.elements(), threads);
		transfer->setSpacing(spacing);
		transfer->supplyAtomGroup(atoms.list);
		transfer->setup();
		sum = std::make_unique<MapSumHandler>(threads, transfer->templateSegment());
		sum->setup();
		tasks.prepare_threads(workers < 0 ? threads : workers);
	}

	// A job's result can arrive before its segments are handed back; the
	// pool drops what is still queued when it finishes, so wait (briefly)
	// for the hand-backs first.
	~Pipeline()
	{
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
		while (released.load() < releases && std::chrono::steady_clock::now() < until)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		tasks.taskPool.finish();
	}

	// Submits one job; shift moves every atom. Returns the heads' count.
	void submit(int ticket, glm::vec3 shift = glm::vec3(0.f),
	            CorrelationHandler *correlation = nullptr, RunLog *log = nullptr,
	            std::function<void(std::map<std::string, GetEle> &)> meddle = {})
	{
		Task<Result, void *> *result = calculator.submitResult(ticket);
		std::map<std::string, GetEle> ge;
		std::map<std::string, std::vector<MapTransferHandler::PositionsTask *>> more;
		for (const auto &entry : atoms.elements())
		{
			std::string element = entry.first;
			std::vector<std::vector<glm::vec3>> positions(lists);
			size_t n = 0;
			for (Atom *a : atoms.list)
			{
				if (a->elementSymbol() != element) continue;
				positions[n++ % lists].push_back(a->initialPosition() + shift);
			}
			for (int i = 0; i < lists; i++)
			{
				auto *head = new Task<BondSequence *, std::vector<glm::vec3> *>(
				[p = positions[i]](BondSequence *) { return new std::vector<glm::vec3>(p); },
				"grab positions for " + element);
				if (i == 0) ge[element].positions = head;
				else more[element].push_back(head);
			}
		}
		if (meddle) meddle(ge);
		transfer->extract(ge, more);
		for (auto &entry : more)
		{
			for (auto *head : entry.second) heads.push_back(head);
		}
		for (auto &entry : ge)
		{
			auto f = entry.second.release->function;
			std::atomic<int> *count = &released;
			entry.second.release->function = [f, count](SegmentAddition in)
			{
				void *out = f(in);
				count->fetch_add(1);
				return out;
			};
			releases++;
		}
		Task<SegmentAddition, AtomMap *> *convert = nullptr;
		sum->grab_map(ge, result, &convert);
		if (linked) linked(ticket, ge);
		if (correlation)
		{
			Task<CorrelationHandler::Pair, Correlation> *corr = nullptr;
			correlation->get_correlation(convert, &corr, nullptr);
			corr->follow_with(result);
		}
		if (log)
		{
			for (auto &entry : ge)
			{
				wrap(log, entry.second.put);
				wrap(log, entry.second.sum);
			}
			wrap(log, convert);
		}
		for (auto &entry : ge) tasks.addTask(entry.second.positions);
		for (BaseTask *head : heads) tasks.addTask(head);
		heads.clear();
	}

	template <class T>
	static void wrap(RunLog *log, T *task)
	{
		auto f = task->function;
		std::string name = task->name;
		task->function = [f, name, log](auto in) { log->note(name); return f(in); };
	}

	// The next result, or null after the limit.
	Result *collect(std::chrono::seconds limit = std::chrono::seconds(60))
	{
		auto got = std::async(std::launch::async, [this]() { return calculator.acquireResult(); });
		if (got.wait_for(limit) != std::future_status::ready)
		{
			ADD_FAILURE() << "no result within the limit";
			std::abort();
		}
		return got.get();
	}

	// Element map job through a whole chain: the summed map of one job.
	std::shared_ptr<AtomMap> mapOf(glm::vec3 shift = glm::vec3(0.f))
	{
		submit(1, shift);
		Result *r = collect();
		EXPECT_FALSE(r->failed) << r->error;
		std::shared_ptr<AtomMap> m = r->map;
		r->destroy();
		return m;
	}

	// Called with each job's chains once they are linked, before they run.
	std::function<void(int, std::map<std::string, GetEle> &)> linked;

	std::atomic<int> released{0};
	int releases = 0;
	// Each element's positions come in this many lists, as a job's runs of
	// samples hand them on.
	int lists = 1;
	std::vector<BaseTask *> heads;

	const Atoms &atoms;
	std::unique_ptr<MapTransferHandler> transfer;
	std::unique_ptr<MapSumHandler> sum;
	BondCalculator calculator;
	Tasks tasks;
};

double voxel_sum(AtomMap &m)
{
	double total = 0;
	for (size_t i = 0; i < m.nn(); i++) total += m.element(i)[0];
	return total;
}

double expected_electrons(const Atoms &atoms)
{
	const std::map<std::string, double> z = {{"C", 6}, {"N", 7}, {"O", 8}, {"S", 16}, {"H", 1}};
	double total = 0;
	for (Atom *a : atoms.list) total += z.at(a->elementSymbol());
	return total;
}
}

TEST(TransferHandler, PadsTheBoxFourAngstromsAndSizesItForTheTransform)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	atoms.add("N", {10, 1, 2});
	atoms.add("O", {3, 2, 1});
	MapTransferHandler h(atoms.elements(), 2);
	h.supplyAtomGroup(atoms.list);
	EXPECT_EQ(h.lowerCorner(), glm::vec3(-4, -4, -4));
	EXPECT_EQ(h.upperCorner(), glm::vec3(14, 6, 6));
	h.setup();
	ASSERT_EQ(h.segments().size(), 6u);
	EXPECT_EQ(h.segments()[0]->nx(), 32);

	// Elements in key order, two each: C C N N O O. The first of each pool
	// plans; the others take the first C segment's plans.
	const PlanDims &c = h.segments()[0]->planDims();
	for (int i : {1, 3, 5})
	{
		EXPECT_EQ(h.segments()[i]->planDims().realToRecip, c.realToRecip);
	}
	ElementSegment *n = h.acquireSegmentIfAvailable("N");
	ElementSegment *n2 = h.acquireSegmentIfAvailable("N");
	ASSERT_NE(n2, nullptr);
	EXPECT_EQ(h.acquireSegmentIfAvailable("N"), nullptr);
	EXPECT_NE(h.acquireSegmentIfAvailable("O"), nullptr);
	h.returnSegment(n);
	EXPECT_EQ(h.acquireSegmentIfAvailable("N"), n);
	EXPECT_EQ(h.acquireSegmentIfAvailable("S"), nullptr);
	h.returnSegment(n);
	h.returnSegment(n2);

	ElectricFielder e(1);
	e.setSpacing(0.9f);
	e.supplyAtomGroup(atoms.list);
	e.setup();
	EXPECT_EQ(e.spacing(), 0.5f);
}

TEST(MapSumHandler, HoldsThreadsPlusOneFullSegmentsAndNoneForMinusOne)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	MapTransferHandler h(atoms.elements(), 1);
	h.supplyAtomGroup(atoms.list);
	h.setup();
	MapSumHandler five(5, h.templateSegment());
	five.setup();
	EXPECT_EQ(five.segmentCount(), 6u);
	EXPECT_NE(five.templateMap(), nullptr);
	MapSumHandler none(-1, h.templateSegment());
	none.setup();
	EXPECT_EQ(none.segmentCount(), 0u);
	EXPECT_EQ(none.templateMap(), nullptr);
}

TEST(CalculatedMap, OneCarbonSumsToSixElectronsWhereverItLies)
{
	const glm::vec3 places[] = {{0, 0, 0}, {0.13f, 0.71f, 0.29f}, {2.5f, -3.1f, 1.7f}};
	Atoms box;
	box.add("C", {-3, -3, -3});
	box.add("C", {3, 3, 3});
	for (glm::vec3 p : places)
	{
		Atoms one;
		one.add("C", p);
		Pipeline pipe(box, 1);
		// The box of two carbons, the job of one: the head hands on only p.
		pipe.submit(1, glm::vec3(0.f), nullptr, nullptr, [&](std::map<std::string, GetEle> &ge)
		{
			delete ge["C"].positions;
			ge["C"].positions = new Task<BondSequence *, std::vector<glm::vec3> *>(
			[p](BondSequence *) { return new std::vector<glm::vec3>{p}; }, "one");
		});
		Result *r = pipe.collect();
		ASSERT_FALSE(r->failed) << r->error;
		EXPECT_NEAR(voxel_sum(*r->map), 6.0, 1e-3);
		EXPECT_EQ(r->map->status(), FFT<float[2]>::Real);
		r->destroy();
	}
}

TEST(CalculatedMap, FullSumIsGrabbedAfterTheFirstPutAndConvertedAfterEverySum)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	atoms.add("N", {1.4f, 0, 0});
	atoms.add("O", {2, 1, 0});
	Pipeline pipe(atoms, 2);
	RunLog log;
	pipe.submit(1, glm::vec3(0.f), nullptr, &log);
	Result *r = pipe.collect();
	ASSERT_FALSE(r->failed) << r->error;
	r->destroy();

	int firstPut = std::min({log.indexOf("put C atoms in"), log.indexOf("put N atoms in"),
	                         log.indexOf("put O atoms in")});
	int convert = log.indexOf("convert full atoms to map");
	ASSERT_GE(firstPut, 0);
	for (const char *e : {"C", "N", "O"})
	{
		int s = log.indexOf(std::string("sum ") + e + " to full map ");
		ASSERT_GT(s, firstPut) << e;
		EXPECT_GT(convert, s) << e;
	}
	// Every segment and full segment is back, cleared.
	for (const char *e : {"C", "N", "O"})
	{
		ElementSegment *a = once_back([&]() { return pipe.transfer->acquireSegmentIfAvailable(e); });
		ElementSegment *b = once_back([&]() { return pipe.transfer->acquireSegmentIfAvailable(e); });
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		for (size_t i = 0; i < a->nn(); i++) ASSERT_EQ(a->element(i).re, 0.f);
		pipe.transfer->returnSegment(a);
		pipe.transfer->returnSegment(b);
	}
	for (int i = 0; i < 3; i++)
	{
		AtomSegment *s = once_back([&]() { return pipe.sum->acquireAtomSegmentIfAvailable(); });
		ASSERT_NE(s, nullptr);
		for (size_t j = 0; j < s->nn(); j++) ASSERT_EQ(s->density((int)j, 0), 0.f);
	}
}

TEST(CalculatedMap, WithOneSegmentASecondJobWaitsAndBothMapsAreRight)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	atoms.add("O", {1.2f, 0.3f, 0});
	Pipeline pipe(atoms, 1);
	const std::shared_ptr<AtomMap> alone = pipe.mapOf();

	// The only carbon segment is out: both jobs' carbon chains must wait.
	ElementSegment *held = once_back([&]() { return pipe.transfer->acquireSegmentIfAvailable("C"); });
	ASSERT_NE(held, nullptr);
	pipe.submit(1);
	pipe.submit(2);
	auto got = std::async(std::launch::async, [&]() { return pipe.calculator.acquireResult(); });
	EXPECT_EQ(got.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
	pipe.transfer->returnSegment(held);
	ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
	Result *first = got.get();
	Result *second = pipe.collect();

	for (Result *r : {first, second})
	{
		ASSERT_FALSE(r->failed) << r->error;
		for (size_t i = 0; i < alone->nn(); i++)
		{
			ASSERT_EQ(r->map->element(i)[0], alone->element(i)[0]);
		}
		r->destroy();
	}
}

TEST(CalculatedMap, WithOneSegmentTheSecondJobsGrabFailsUntilTheFirstsReleaseRan)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	atoms.add("O", {1.2f, 0.3f, 0});
	// One segment per element, but workers to spare for the second job.
	Pipeline pipe(atoms, 1, 0.6f, 3);
	const std::shared_ptr<AtomMap> alone = pipe.mapOf();

	struct Event
	{
		std::string element;
		int job;
		std::string what; // "fail", "grab" or "release"
	};
	std::mutex mutex;
	std::vector<Event> events;
	std::set<std::string> slowed;
	std::condition_variable noted;
	auto note = [&](const std::string &e, int job, const std::string &what)
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			events.push_back({e, job, what});
		}
		noted.notify_all();
	};
	pipe.linked = [&](int job, std::map<std::string, GetEle> &ge)
	{
		for (auto &entry : ge)
		{
			const std::string e = entry.first;
			auto grab = entry.second.grab->failableFunction;
			entry.second.grab->failableFunction = [=, &note](void *in, bool *ok)
			{
				ElementSegment *seg = grab(in, ok);
				note(e, job, *ok ? "grab" : "fail");
				return seg;
			};
			// The first put of each element holds its segment until the
			// other job has tried for one, so that its grab meets an empty
			// pool however the workers are scheduled.
			auto put = entry.second.put->function;
			entry.second.put->function = [=, &mutex, &slowed, &events,
			                              &noted](SegmentPosList in)
			{
				std::unique_lock<std::mutex> lock(mutex);
				if (slowed.insert(e).second)
				{
					noted.wait_for(lock, std::chrono::seconds(10), [&]()
					{
						for (const Event &ev : events)
						{
							if (ev.element == e && ev.job != job) return true;
						}
						return false;
					});
				}
				lock.unlock();
				return put(in);
			};
			auto release = entry.second.release->function;
			entry.second.release->function = [=, &note](SegmentAddition in)
			{
				note(e, job, "release");
				return release(in);
			};
		}
	};
	pipe.submit(1);
	pipe.submit(2);
	for (int n = 0; n < 2; n++)
	{
		Result *r = pipe.collect();
		ASSERT_FALSE(r->failed) << r->error;
		for (size_t i = 0; i < alone->nn(); i++)
		{
			ASSERT_EQ(r->map->element(i)[0], alone->element(i)[0]);
		}
		r->destroy();
	}
	// Both releases have been noted once both segments are back.
	for (const char *e : {"C", "O"})
	{
		ElementSegment *s = once_back([&]() { return pipe.transfer->acquireSegmentIfAvailable(e); });
		ASSERT_NE(s, nullptr);
		pipe.transfer->returnSegment(s);
	}

	std::lock_guard<std::mutex> lock(mutex);
	for (const char *e : {"C", "O"})
	{
		auto find = [&](int job, const std::string &what, size_t from = 0)
		{
			for (size_t i = from; i < events.size(); i++)
			{
				if (events[i].element == e && events[i].job == job && events[i].what == what)
				{
					return (int)i;
				}
			}
			return -1;
		};
		int firstJob = -1;
		for (const Event &ev : events)
		{
			if (ev.element == e && ev.what == "grab") { firstJob = ev.job; break; }
		}
		ASSERT_NE(firstJob, -1) << e;
		const int secondJob = 3 - firstJob;
		const int released = find(firstJob, "release");
		const int secondGrab = find(secondJob, "grab");
		ASSERT_GE(released, 0) << e;
		ASSERT_GE(secondGrab, 0) << e;
		EXPECT_GT(secondGrab, released) << e;
		// From the start: the second job's failed grab can be noted just
		// before the first job notes the grab that emptied the pool.
		int failedMeanwhile = 0;
		for (int i = 0; i < released; i++)
		{
			if (events[i].element == e && events[i].job == secondJob)
			{
				EXPECT_EQ(events[i].what, "fail") << e;
				failedMeanwhile++;
			}
		}
		EXPECT_GT(failedMeanwhile, 0) << e;
		EXPECT_EQ(find(secondJob, "grab", (size_t)secondGrab + 1), -1) << e;
	}
}

TEST(CalculatedMap, SummedByOneOrEightWorkersIsBitIdentical)
{
	Atoms atoms = read_atoms("1ubi.pdb");
	std::shared_ptr<AtomMap> one, eight;
	{
		Pipeline pipe(atoms, 1);
		one = pipe.mapOf();
	}
	{
		Pipeline pipe(atoms, 8);
		// Several jobs at once, so that the element chains interleave.
		for (int t = 0; t < 4; t++) pipe.submit(t);
		for (int t = 0; t < 4; t++)
		{
			Result *r = pipe.collect();
			ASSERT_FALSE(r->failed) << r->error;
			if (!eight) eight = r->map;
			ASSERT_EQ(std::memcmp(r->map->data(), eight->data(), sizeof(float[2]) * r->map->nn()), 0);
			r->destroy();
		}
	}
	ASSERT_EQ(one->nn(), eight->nn());
	EXPECT_EQ(std::memcmp(one->data(), eight->data(), sizeof(float[2]) * one->nn()), 0);
}

namespace
{
// The earlier edition for the life of the object.
struct EarlierEdition
{
	EarlierEdition() { set_earlier_edition(true); }
	~EarlierEdition() { set_earlier_edition(false); }
};

double correlation(AtomMap &a, AtomMap &b)
{
	double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
	const double n = (double)a.nn();
	for (size_t i = 0; i < a.nn(); i++)
	{
		const double x = a.element(i)[0], y = b.element(i)[0];
		sa += x; sb += y; saa += x * x; sbb += y * y; sab += x * y;
	}
	const double cov = sab - sa * sb / n;
	return cov / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}
}

// The earlier edition spreads each atom onto its eight nearest voxels and
// adds the element segments with an atomic addition per voxel: the map is
// not the same bits as the current one, but the same density, and it does
// not depend on how many workers add at once.
TEST(CalculatedMap, EarlierEditionsElementSegmentsGiveTheSameDensity)
{
	Atoms atoms = read_atoms("1ubi.pdb");
	std::shared_ptr<AtomMap> current;
	{
		Pipeline pipe(atoms, 1);
		current = pipe.mapOf();
	}

	EarlierEdition earlier;
	std::shared_ptr<AtomMap> one, eight;
	{
		Pipeline pipe(atoms, 1);
		one = pipe.mapOf();
	}
	{
		Pipeline pipe(atoms, 8);
		for (int t = 0; t < 4; t++) pipe.submit(t);
		for (int t = 0; t < 4; t++)
		{
			Result *r = pipe.collect();
			ASSERT_FALSE(r->failed) << r->error;
			if (!eight) eight = r->map;
			ASSERT_EQ(std::memcmp(r->map->data(), eight->data(), sizeof(float[2]) * r->map->nn()), 0);
			r->destroy();
		}
	}
	ASSERT_EQ(one->nn(), current->nn());
	ASSERT_EQ(eight->nn(), one->nn());
	EXPECT_EQ(std::memcmp(one->data(), eight->data(), sizeof(float[2]) * one->nn()), 0);
	EXPECT_NE(std::memcmp(one->data(), current->data(), sizeof(float[2]) * one->nn()), 0);
	// The nearest-voxel spread blurs the finest detail a little more.
	EXPECT_GT(correlation(*one, *current), 0.9);
	EXPECT_NEAR(voxel_sum(*one), expected_electrons(atoms), 1e-3 * expected_electrons(atoms));

	// A lone carbon keeps its six electrons on and between voxels.
	Atoms box;
	box.add("C", {-3, -3, -3});
	box.add("C", {3, 3, 3});
	for (glm::vec3 p : {glm::vec3(0.f), glm::vec3(0.13f, 0.71f, 0.29f)})
	{
		Pipeline pipe(box, 1);
		pipe.submit(1, glm::vec3(0.f), nullptr, nullptr, [&](std::map<std::string, GetEle> &ge)
		{
			delete ge["C"].positions;
			ge["C"].positions = new Task<BondSequence *, std::vector<glm::vec3> *>(
			[p](BondSequence *) { return new std::vector<glm::vec3>{p}; }, "one");
		});
		Result *r = pipe.collect();
		ASSERT_FALSE(r->failed) << r->error;
		EXPECT_NEAR(voxel_sum(*r->map), 6.0, 1e-3);
		r->destroy();
	}
}

// An element's atoms spread in parts by tasks of their own, a long list in
// slices or lists of their own, give the map of one spreading up to the
// order of additions, and the same bits on one or eight workers.
TEST(CalculatedMap, AtomsSpreadInPartsGiveTheMapOfOneSpreadingOnAnyWorkers)
{
	Atoms once = read_atoms("1ubi.pdb");
	Atoms forty;
	for (int copy = 0; copy < 40; copy++)
	{
		for (Atom *a : once.list) forty.add(a->elementSymbol(), a->initialPosition());
	}
	struct Case
	{
		const char *what;
		const Atoms *atoms;
		int lists;
		float times;
		bool earlier;
	};
	const Case cases[] = {
		{"one list of forty copies, spread in slices", &forty, 1, 40.f, false},
		{"three lists of each element", &once, 3, 1.f, false},
		{"the earlier edition's spreading in slices", &forty, 1, 40.f, true},
		{"the earlier edition's spreading of three lists", &once, 3, 1.f, true},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		std::unique_ptr<EarlierEdition> edition;
		if (c.earlier)
		{
			edition = std::make_unique<EarlierEdition>();
		}
		std::shared_ptr<AtomMap> single, one, eight;
		{
			Pipeline pipe(once, 1);
			single = pipe.mapOf();
		}
		{
			Pipeline pipe(*c.atoms, 1);
			pipe.lists = c.lists;
			one = pipe.mapOf();
		}
		{
			Pipeline pipe(*c.atoms, 8);
			pipe.lists = c.lists;
			for (int t = 0; t < 3; t++) pipe.submit(t);
			for (int t = 0; t < 3; t++)
			{
				Result *r = pipe.collect();
				ASSERT_FALSE(r->failed) << r->error;
				if (!eight) eight = r->map;
				ASSERT_EQ(std::memcmp(r->map->data(), eight->data(), sizeof(float[2]) * r->map->nn()), 0);
				r->destroy();
			}
		}
		ASSERT_EQ(one->nn(), single->nn());
		EXPECT_EQ(std::memcmp(one->data(), eight->data(), sizeof(float[2]) * one->nn()), 0);
		float top = 0, worst = 0;
		for (size_t i = 0; i < one->nn(); i++)
		{
			top = std::max(top, std::fabs(single->data()[i][0] * c.times));
			worst = std::max(worst, std::fabs(one->data()[i][0] - single->data()[i][0] * c.times));
		}
		EXPECT_LT(worst, 1e-4f * top);
	}
}

TEST(CalculatedMap, RefusesJobsItCouldNeverFinish)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	struct Case
	{
		const char *what;
		int transferThreads;
		int sumThreads;
		std::string element;
	};
	const Case cases[] = {
		{"an element without a pool", 1, 1, "Fe"},
		{"a transfer handler of no threads", 0, 1, "C"},
		{"a sum handler of -1 threads", 1, -1, "C"},
	};
	for (const Case &c : cases)
	{
		MapTransferHandler transfer(atoms.elements(), c.transferThreads);
		transfer.supplyAtomGroup(atoms.list);
		transfer.setup();
		Atoms other;
		other.add("C", {0, 0, 0});
		MapTransferHandler forTemplate(other.elements(), 1);
		forTemplate.supplyAtomGroup(other.list);
		forTemplate.setup();
		MapSumHandler sum(c.sumThreads, forTemplate.templateSegment());
		sum.setup();

		std::map<std::string, GetEle> ge;
		auto *positions = new Task<BondSequence *, std::vector<glm::vec3> *>(
		[](BondSequence *) { return new std::vector<glm::vec3>(); }, "p");
		ge[c.element].positions = positions;
		bool refused = false;
		try
		{
			transfer.extract(ge);
			sum.grab_map(ge, nullptr, nullptr);
		}
		catch (const std::runtime_error &e)
		{
			refused = true;
			EXPECT_GT(std::strlen(e.what()), 10u) << c.what;
		}
		EXPECT_TRUE(refused) << c.what;
		// Nothing ran: free what was linked, the transform's pieces too.
		std::vector<BaseTask *> roots{positions};
		for (auto &entry : ge)
		{
			if (entry.second.grab != nullptr)
			{
				roots.push_back(entry.second.grab);
			}
		}
		BaseTask::freeNeverRun(roots);
	}
}

TEST(ElectricField, ChargesOfCarbonAndOxygenSumAndOthersGiveNothing)
{
	struct Case
	{
		std::vector<std::pair<std::string, glm::vec3>> atoms;
		double sum;
	};
	const Case cases[] = {
		{{{"C", {0, 0, 0}}, {"C", {1.5f, 0.2f, 0}}, {"O", {2.1f, 1.1f, 0.3f}}}, 2 * 0.1955 - 0.668},
		{{{"S", {0, 0, 0}}, {"H", {1, 0, 0}}}, 0.0},
	};
	for (const Case &c : cases)
	{
		Atoms atoms;
		for (auto &a : c.atoms) atoms.add(a.first, a.second);
		ElectricFielder fielder(1);
		fielder.supplyAtomGroup(atoms.list);
		fielder.setup();
		Tasks tasks;
		tasks.prepare_threads(2);
		BondCalculator calc;

		// A bond sequence whose targets are the atoms' places.
		BondSequence seq;
		for (Atom *a : atoms.list)
		{
			AtomBlock b;
			b.atom = a;
			b.target = a->initialPosition();
			seq.blocks.push_back(b);
		}
		std::vector<Result *> results;
		// The only segment is out: neither job can finish until it is back.
		CoulombSegment *held = fielder.acquireSegment();
		ASSERT_NE(held, nullptr);
		for (int job = 0; job < 2; job++)
		{
			auto *calculate = new Task<BondSequence *, BondSequence *>(
			[](BondSequence *s) { return s; }, "calculate");
			calculate->input = &seq;
			auto *letGo = new Task<BondSequence *, void *>([](BondSequence *) -> void * { return nullptr; },
			                                              "let sequence go");
			calculate->follow_with(letGo);
			Task<Result, void *> *result = calc.submitResult(job);
			EXPECT_THROW(fielder.positionsToElectricField(calculate, nullptr, letGo),
			             std::runtime_error);
			fielder.positionsToElectricField(calculate, result, letGo);
			tasks.addTask(calculate);
		}
		{
			auto early = std::async(std::launch::async, [&]() { return calc.acquireResult(); });
			EXPECT_EQ(early.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
			fielder.returnSegment(held);
			ASSERT_EQ(early.wait_for(std::chrono::seconds(60)), std::future_status::ready);
			results.push_back(early.get());
		}
		for (int job = 1; job < 2; job++)
		{
			auto got = std::async(std::launch::async, [&]() { return calc.acquireResult(); });
			ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
			results.push_back(got.get());
		}
		for (Result *r : results)
		{
			ASSERT_FALSE(r->failed) << r->error;
			double total = 0;
			double biggest = 0;
			for (size_t i = 0; i < r->map->nn(); i++)
			{
				total += r->map->element(i)[0];
				biggest = std::max(biggest, (double)std::fabs(r->map->element(i)[0]));
			}
			EXPECT_NEAR(total, c.sum, 1e-4);
			if (c.sum == 0.0)
			{
				EXPECT_EQ(biggest, 0.0);
			}
			r->destroy();
		}
		tasks.taskPool.finish();
	}

	ElectricFielder none(0);
	Atoms one;
	one.add("C", {0, 0, 0});
	none.supplyAtomGroup(one.list);
	none.setup();
	Task<BondSequence *, BondSequence *> calculate([](BondSequence *s) { return s; });
	Task<BondSequence *, void *> letGo([](BondSequence *) -> void * { return nullptr; });
	Task<Result, void *> result([](Result) -> void * { return nullptr; });
	EXPECT_THROW(none.positionsToElectricField(&calculate, &result, &letGo), std::runtime_error);
}

TEST(StructureModification, FreesTheMapHandlersItHolds)
{
	Atoms atoms;
	atoms.add("C", {0, 0, 0});
	StructureModification sm;
	sm.resources.mapTransfer = std::make_shared<MapTransferHandler>(atoms.elements(), 2);
	sm.resources.mapTransfer->supplyAtomGroup(atoms.list);
	sm.resources.mapTransfer->setup();
	sm.resources.mapSum = std::make_shared<MapSumHandler>(2, sm.resources.mapTransfer->templateSegment());
	sm.resources.mapSum->setup();
	sm.resources.electricFielder = std::make_shared<ElectricFielder>(1);
	sm.resources.electricFielder->supplyAtomGroup(atoms.list);
	sm.resources.electricFielder->setup();
	std::weak_ptr<MapTransferHandler> watch = sm.resources.mapTransfer;
	sm.cleanup();
	EXPECT_TRUE(watch.expired());
	EXPECT_EQ(sm.resources.mapSum, nullptr);
}
