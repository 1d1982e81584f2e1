#include "environment_fixtures.h"

#include "core/entities/ThreadWorksOnModel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace
{
struct Recorder : public SerialJobResponder<Model *>
{
	std::mutex mutex;
	std::condition_variable cv;
	int attached = 0;
	int detached = 0;
	int finished = 0;
	std::vector<int> workers;
	std::vector<Model *> idle;

	void attachObject(Model *) override { std::lock_guard<std::mutex> l(mutex); attached++; }
	void detachObject(Model *) override { std::lock_guard<std::mutex> l(mutex); detached++; }
	void updateObject(Model *m, int worker) override
	{
		std::lock_guard<std::mutex> l(mutex);
		if (m) workers.push_back(worker);
		else idle.push_back(m);
	}
	void finishedObjects() override
	{
		{
			std::lock_guard<std::mutex> l(mutex);
			finished++;
		}
		cv.notify_all();
	}
	bool waitFinished()
	{
		std::unique_lock<std::mutex> l(mutex);
		return cv.wait_for(l, std::chrono::seconds(120),
		                   [this]() { return finished > 0; });
	}
};

void run_job(std::vector<Model *> models, Recorder &recorder)
{
	SerialModelJob job(&recorder);
	job.jobType = kelvo::ExtractExisting;
	job.threadCount = 2;
	job.objects = models;
	job.settings();
	for (Model *m : models)
	{
		job.pool().pushObject(m);
	}
	job.prepareThreads();
	EXPECT_TRUE(recorder.waitFinished());
}
}

// Three models on two workers, one of whose file has gone: the other two
// are worked on, the failure is reported, and the job still ends once.
TEST(SerialModels, EveryModelCountsOnceEvenWhenOneFails)
{
	struct Case { const char *name; bool breakOne; };
	for (Case c : {Case{"all good", false}, Case{"one unreadable", true}})
	{
		SCOPED_TRACE(c.name);
		Project project("serial");
		std::vector<Model *> models;
		for (const char *d : {"1hpv.pdb", "1ubi.pdb", "1a8o.pdb"})
		{
			Model m = Model::autoModel(project.add(d));
			models.push_back(Project::models().insertIfUnique(m));
		}
		if (c.breakOne)
		{
			write_text("1ubi.pdb", "this is not a structure\n");
			unlink("1ubi.pdb");
		}

		Recorder recorder;
		Captured out;
		run_job(models, recorder);
		EXPECT_EQ(recorder.finished, 1);
		EXPECT_EQ(recorder.workers.size(), 3u);
		EXPECT_EQ(recorder.idle.size(), 3u);
		EXPECT_EQ(recorder.attached, recorder.detached);
		for (int w : recorder.workers)
		{
			EXPECT_TRUE(w == 0 || w == 1);
		}
		for (Model *m : models)
		{
			EXPECT_EQ(m->loadCount(), 0) << m->name();
		}
		EXPECT_EQ(out.has("model 1ubi skipped"), c.breakOne) << out.str();
	}
}
