/*
 * Runs serial model jobs on worker threads and checks how their callbacks add up. A test sets the
 * job's options, calls settings(), pushes the models onto the pool and then starts the workers
 * with prepareThreads(). The workers report to a Recorder, whose mutex guards its counts and
 * lists, and finishedObjects() wakes the test thread waiting in waitFinished(). The first test
 * goes through run_job() with an explicit list of models; the second spells out the same steps
 * because its job takes the models from an entity.
 */
#include "environment_fixtures.h"

#include "core/engine/SerialRefineJob.h"
#include "core/entities/ThreadWorksOnModel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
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
		// A null model is a worker's idle report, so it is kept apart from the worker numbers of
		// real models.
		if (m) workers.push_back(worker);
		else idle.push_back(m);
	}
	void finishedObjects() override
	{
		{
			std::lock_guard<std::mutex> l(mutex);
			finished++;
		}
		// Notified after the inner block has released the mutex, so the woken thread can take it
		// at once.
		cv.notify_all();
	}
	bool waitFinished()
	{
		std::unique_lock<std::mutex> l(mutex);
		// The predicate is tested before sleeping, so a job that finished before this call is not
		// missed. After 120 seconds without an end the result is false.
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
	// The job is a local that calls back into the recorder, so the function must not return while
	// workers may still be running.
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
			// The file goes only after autoModel() has read it, so the failure happens inside the
			// job and not while the model is made.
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

// The job given only an entity takes the entity's own models: the two
// chains of a short excerpt of the toxin's B pentamer, modelled into it,
// are refined on two workers, each to within 0.15 A of its deposit.
TEST(SerialModels, AnEntitysJobTakesItsModelsAndRefinesEveryMolecule)
{
	Project project("entity_refine");
	PolymerEntity *pentamer =
	    project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	std::istringstream deposit(read_text(deposit_file("1tii.pdb")));
	std::string excerpt, line;
	while (std::getline(deposit, line))
	{
		// Fixed PDB columns: index 21 is the chain and the four characters from 22 are the residue
		// number. Residue 24 of chain D is kept, residue 25 is dropped.
		if (line.rfind("ATOM", 0) == 0 && (line[21] == 'D' || line[21] == 'E') &&
		    std::stoi(line.substr(22, 4)) <= 24)
		{
			excerpt += line + "\n";
		}
	}
	write_text("pair.pdb", excerpt + "END\n");
	ASSERT_TRUE(Project::files().acceptFile("pair.pdb"));

	Captured out;
	Environment::autoModel();
	ASSERT_EQ(pentamer->models().size(), 1u) << out.str();
	ASSERT_EQ(pentamer->instanceCount(), 2u);
	ASSERT_EQ(pentamer->unrefinedInstanceCount(), 2u);

	Recorder recorder;
	{
		SerialRefineJob job(pentamer, &recorder);
		job.jobType = kelvo::RefineModel;
		job.threadCount = 2;
		job.settings();
		ASSERT_EQ(job.objects.size(), 1u);
		for (Model *m : job.objects)
		{
			job.pool().pushObject(m);
		}
		job.prepareThreads();
		ASSERT_TRUE(recorder.waitFinished());
	}
	EXPECT_EQ(recorder.finished, 1);
	EXPECT_EQ(pentamer->unrefinedInstanceCount(), 0u);
	EXPECT_EQ(pentamer->models().front()->loadCount(), 0);

	const std::string text = out.str();
	const std::regex summary("Overall average distance after refinement: "
	                         "[-0-9.e]+ before to ([-0-9.e]+) Angstroms");
	int summaries = 0;
	for (auto it = std::sregex_iterator(text.begin(), text.end(), summary);
	     it != std::sregex_iterator(); ++it)
	{
		summaries++;
		// Group 1 is the distance after refinement; the figure before it is matched but not
		// captured.
		EXPECT_LE(std::stod((*it)[1].str()), 0.15) << (*it)[0].str();
	}
	EXPECT_EQ(summaries, 2) << text;
}
