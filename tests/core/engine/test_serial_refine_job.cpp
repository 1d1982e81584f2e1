#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atoms/AtomGroup.h"
#include "core/engine/SerialRefineJob.h"
#include "core/atoms/AtomContent.h"
#include "core/entities/Model.h"
#include "core/files/File.h"
#include "engine_fixtures.h"
#include "engine_test_helpers.h"
#include "refine_windows.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
// The first residues of each of 1tii's five B chains: five models of one
// entity, small enough to refine four times over; under the sanitizers, a
// single window's worth.
constexpr int PentamerResidues = Sanitized ? 8 : 24;

std::string b_pentamer_file()
{
	return deposit_excerpt("1tii.pdb", "DEFGH", PentamerResidues);
}

// One group per chain, over the atoms the file owns.
struct Chains
{
	explicit Chains(const std::string &path) : file(File::loadUnknown(path))
	{
		for (Atom *a : file->macroAtomGroup().atomVector())
		{
			if (groups.empty() || groups.back()->atomVector().back()->chain() != a->chain())
			{
				groups.emplace_back(new AtomGroup());
			}
			groups.back()->add(a);
		}
	}

	std::vector<AtomGroup *> objects() const
	{
		std::vector<AtomGroup *> out;
		for (auto &g : groups)
		{
			out.push_back(g.get());
		}
		return out;
	}

	std::unique_ptr<File> file;
	std::vector<std::unique_ptr<AtomGroup>> groups;
};

// Records when each worker starts and ends each group.
struct Timeline : SerialJobResponder<AtomGroup *>
{
	struct Span
	{
		AtomGroup *group;
		int worker;
		Clock::time_point start, end;
	};

	void attachObject(AtomGroup *) override {}
	void detachObject(AtomGroup *) override {}
	void updateObject(AtomGroup *g, int worker) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (g != nullptr)
		{
			spans.push_back({g, worker, Clock::now(), {}});
			return;
		}
		for (auto it = spans.rbegin(); it != spans.rend(); ++it)
		{
			if (it->worker == worker)
			{
				it->end = Clock::now();
				break;
			}
		}
	}
	void finishedObjects() override { done.arrive(); }

	std::mutex mutex;
	std::vector<Span> spans;
	Countdown done;
};

struct JobRun
{
	std::vector<std::vector<double>> windows;
	std::string out;
	double seconds = 0;
};

JobRun refine_with(int workers, const std::string &path,
                const std::function<void(Chains &)> &arrange = nullptr)
{
	Chains chains(path);
	if (arrange)
	{
		arrange(chains);
	}
	Timeline timeline;
	JobRun run;
	testing::internal::CaptureStdout();
	const Clock::time_point t0 = Clock::now();
	{
		GroupRefineJob job(&timeline);
		job.threadCount = workers;
		job.objects = chains.objects();
		job.settings();
		for (AtomGroup *g : job.objects)
		{
			job.pool().pushObject(g);
		}
		job.prepareThreads();
		EXPECT_TRUE(timeline.done.waitFor(1, 300s));
	}
	run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
	run.out = testing::internal::GetCapturedStdout();

	EXPECT_EQ(timeline.done.count(), 1);
	EXPECT_EQ(timeline.spans.size(), chains.groups.size());
	// No worker idles while a group waits: each worker that took a group
	// was still busy when the last group was taken.
	Clock::time_point lastStart = t0;
	std::map<int, Clock::time_point> lastEnd;
	for (auto &s : timeline.spans)
	{
		lastStart = std::max(lastStart, s.start);
		lastEnd[s.worker] = std::max(lastEnd[s.worker], s.end);
	}
	// A worker that wakes late may find its group taken by a quicker one, so
	// only the idling is checked, with room for a loaded machine's scheduler.
	EXPECT_LE(lastEnd.size(), std::min<size_t>(workers, chains.groups.size()));
	for (auto &w : lastEnd)
	{
		EXPECT_GE(w.second + 500ms, lastStart) << "worker " << w.first << " idled";
	}

	for (auto &g : chains.groups)
	{
		std::vector<double> rmsds;
		for (AtomGroup *piece : g->connectedGroups(true))
		{
			if (is_protein_piece(*piece))
			{
				for (const WindowRmsd &w : window_rmsds(*piece))
				{
					rmsds.push_back(w.rmsd);
				}
			}
		}
		run.windows.push_back(rmsds);
	}
	return run;
}
}

// Five models of one entity on 1, 2, 4 and 8 workers (1 and 4 under the
// sanitizers): the same windows to 0.001 A whatever the worker count, every
// worker kept busy.
TEST(SerialRefineJob, WorkerCountChangesNeitherResultNorBalance)
{
	const std::string path = b_pentamer_file();
	JobRun one = refine_with(1, path);
	ASSERT_EQ(one.windows.size(), 5u);
	ASSERT_EQ(summary_lines(one.out).size(), 5u);
	for (auto &w : one.windows)
	{
		ASSERT_GE(w.size(), std::max(PentamerResidues - 12, 0) + 2u);
	}
	std::printf("1 worker: %.2f s\n", one.seconds);
	const std::vector<int> counts = Sanitized ? std::vector<int>{4} : std::vector<int>{2, 4, 8};
	for (int workers : counts)
	{
		SCOPED_TRACE(workers);
		JobRun run = refine_with(workers, path);
		std::printf("%d workers: %.2f s\n", workers, run.seconds);
		EXPECT_EQ(summary_lines(run.out).size(), 5u);
		ASSERT_EQ(run.windows.size(), one.windows.size());
		for (size_t g = 0; g < one.windows.size(); g++)
		{
			ASSERT_EQ(run.windows[g].size(), one.windows[g].size());
			for (size_t i = 0; i < one.windows[g].size(); i++)
			{
				EXPECT_NEAR(run.windows[g][i], one.windows[g][i], 1e-3) << g << " " << i;
			}
		}
	}
	std::remove(path.c_str());
}

namespace
{
struct FailingView : Responder<AtomGroup>
{
	~FailingView() override { detachFromSenders(); }
	void respond() override { throw std::runtime_error("the view of chain E went away"); }
};
}

// A model whose refinement fails is reported; the others are refined and
// the end of the job is still told.
TEST(SerialRefineJob, FailedModelIsReportedAndTheRestFinish)
{
	const std::string path = b_pentamer_file();
	FailingView view;
	JobRun run = refine_with(2, path, [&view](Chains &c) { c.groups[1]->setResponder(&view); });
	EXPECT_NE(run.out.find("Giving up: the view of chain E went away"), std::string::npos)
	<< run.out;
	EXPECT_EQ(summary_lines(run.out).size(), 5u);
	for (auto &w : run.windows)
	{
		for (double r : w)
		{
			EXPECT_LT(r, 0.2);
		}
	}
	std::remove(path.c_str());
}

namespace
{
struct ModelCounter : SerialJobResponder<Model *>
{
	void attachObject(Model *) override {}
	void detachObject(Model *) override {}
	void updateObject(Model *m, int) override
	{
		if (m != nullptr)
		{
			started.arrive();
		}
	}
	void finishedObjects() override { done.arrive(); }
	Countdown started, done;
};
}

// Models set beforehand are kept; each is loaded, worked on and unloaded on
// the workers, and one whose file is gone is reported while the others go
// on and the end is told once.
TEST(SerialRefineJob, ModelThatFailsIsReportedAndTheOthersGoOn)
{
	const std::string path = b_pentamer_file();
	Model good = Model::autoModel(path);
	Model again = Model::autoModel(path);
	again.setName(good.name() + "_copy");
	Model gone = Model::autoModel(testing::TempDir() + "no_such_deposit.pdb");
	gone.setName("no_such_deposit");
	good.load();
	again.load();

	ModelCounter counter;
	testing::internal::CaptureStdout();
	{
		SerialRefineJob job(nullptr, &counter);
		job.jobType = kelvo::RefineModel;
		job.threadCount = 2;
		job.objects = {&good, &gone, &again};
		job.settings();
		ASSERT_EQ(job.objects.size(), 3u);
		for (Model *m : job.objects)
		{
			job.pool().pushObject(m);
		}
		job.prepareThreads();
		EXPECT_TRUE(counter.done.waitFor(1, 300s));
	}
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(counter.started.count(), 3);
	EXPECT_EQ(counter.done.count(), 1);
	EXPECT_NE(out.find("Giving up: model no_such_deposit skipped"), std::string::npos) << out;
	good.unload();
	again.unload();
	std::remove(path.c_str());
}

namespace
{
struct Parcel
{
	int pieces = 0;
	int failing = -1;
};

// Splits each parcel into pieces that idle workers may help with; every
// piece records the thread it ran on.
class PieceWorker : public ThreadWorksOnObject<PieceWorker, Parcel *>
{
public:
	using ThreadWorksOnObject::ThreadWorksOnObject;
	std::string type() override { return "PieceWorker"; }
	bool helpsWhileIdle() const override { return true; }

	bool doJob(Parcel *parcel)
	{
		std::vector<std::function<void()>> pieces;
		for (int i = 0; i < parcel->pieces; i++)
		{
			pieces.push_back([this, i, parcel]()
			{
				std::this_thread::sleep_for(20ms);
				std::lock_guard<std::mutex> lock(mutex());
				ranOn()[i] = std::this_thread::get_id();
				if (i == parcel->failing)
				{
					throw std::runtime_error("piece " + std::to_string(i) + " broke");
				}
			});
		}
		workOnObject(parcel, [&]() { spread(pieces); });
		return true;
	}

	static std::mutex &mutex()
	{
		static std::mutex m;
		return m;
	}
	static std::map<int, std::thread::id> &ranOn()
	{
		static std::map<int, std::thread::id> r;
		return r;
	}
};

struct ParcelView : SerialJobResponder<Parcel *>
{
	void attachObject(Parcel *) override {}
	void detachObject(Parcel *) override {}
	void updateObject(Parcel *, int) override {}
	void finishedObjects() override { done.arrive(); }
	void failedObject(Parcel *, const std::string &why) override
	{
		std::lock_guard<std::mutex> lock(mutex);
		failures.push_back(why);
	}
	std::mutex mutex;
	std::vector<std::string> failures;
	Countdown done;
};
}

// One parcel of twelve pieces on four workers: the three idle workers help,
// every piece runs once, and a piece that throws fails the parcel only
// after all the others have run.
TEST(SerialRefineJob, IdleWorkersHelpWithTheLastObjectsPieces)
{
	for (int failing : {-1, 3})
	{
		SCOPED_TRACE(failing);
		PieceWorker::ranOn().clear();
		Parcel parcel;
		parcel.pieces = 12;
		parcel.failing = failing;
		ParcelView view;
		testing::internal::CaptureStdout();
		{
			SerialJob<Parcel *, PieceWorker> job(&view);
			job.threadCount = 4;
			job.objects = {&parcel};
			job.pool().pushObject(&parcel);
			job.prepareThreads();
			EXPECT_TRUE(view.done.waitFor(1, 60s));
		}
		const std::string out = testing::internal::GetCapturedStdout();
		std::set<std::thread::id> threads;
		for (auto &entry : PieceWorker::ranOn())
		{
			threads.insert(entry.second);
		}
		EXPECT_EQ(PieceWorker::ranOn().size(), 12u);
		EXPECT_GT(threads.size(), 1u);
		if (failing < 0)
		{
			EXPECT_TRUE(view.failures.empty());
		}
		else
		{
			ASSERT_EQ(view.failures.size(), 1u);
			EXPECT_EQ(view.failures[0], "piece 3 broke");
			EXPECT_NE(out.find("Giving up: piece 3 broke"), std::string::npos) << out;
		}
	}
}
