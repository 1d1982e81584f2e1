// Rebuilding ubiquitin's residues 7 to 10, removed from its model, against
// reflections gemmi made from the complete deposit at 2.0 A: the run finds
// the gap, joins it at both ends, fills batches of rough solutions, writes
// the three PDB files batch by batch, and the conformer that correlates
// best with the map lies close to the deposited residues.
#include "../loop_fixtures.h"

#include "core/atoms/AtomGroup.h"
#include "refinement/Loopy.h"

#include <gemmi/model.hpp>
#include <gemmi/pdb.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <thread>

namespace
{
// Main-chain RMSD of residues first..last between a model of one file and
// the first model of another.
double main_chain_rmsd(const std::string &file, size_t model, const std::string &reference,
                       int first, int last)
{
	gemmi::Structure a = gemmi::read_pdb_file(file);
	gemmi::Structure b = gemmi::read_pdb_file(reference);
	std::map<std::pair<int, std::string>, gemmi::Position> ref;
	for (const gemmi::Residue &r : b.models[0].chains[0].residues)
	for (const gemmi::Atom &at : r.atoms)
	{
		ref[std::make_pair(r.seqid.num.value, at.name)] = at.pos;
	}
	double sq = 0;
	int n = 0;
	for (const gemmi::Residue &r : a.models.at(model).chains[0].residues)
	{
		if (r.seqid.num.value < first || r.seqid.num.value > last)
		{
			continue;
		}
		for (const gemmi::Atom &at : r.atoms)
		{
			if (at.name != "N" && at.name != "CA" && at.name != "C" && at.name != "O")
			{
				continue;
			}
			auto it = ref.find(std::make_pair(r.seqid.num.value, at.name));
			if (it != ref.end())
			{
				sq += at.pos.dist_sq(it->second);
				n++;
			}
		}
	}
	return n ? std::sqrt(sq / n) : NAN;
}

// Models with atoms: gemmi gives a file of none one empty model.
size_t models_in(const std::string &file)
{
	size_t n = 0;
	for (const gemmi::Model &m : gemmi::read_pdb_file(file).models)
	{
		n += m.chains.empty() ? 0 : 1;
	}
	return n;
}

// At every "non_clash": the sizes of both lists and the models gemmi reads
// in the three files; asks the driver to stop after stopAfter batches.
struct BatchWatcher : Responder<Loopy>
{
	struct Batch
	{
		size_t nonClash = 0, nonContact = 0;
		size_t rough = 0, clashFile = 0, contactFile = 0;
	};
	Loopy *loopy = nullptr;
	int stopAfter = 0;
	std::vector<Batch> batches;
	std::vector<std::string> errors;
	int done = 0;

	~BatchWatcher() override { detachFromSenders(); }
	void sendObject(std::string tag, void *object) override
	{
		if (tag == "non_clash")
		{
			Batch b;
			b.nonClash = static_cast<const ListConformers *>(object)->size();
			b.rough = models_in("rough.pdb");
			b.clashFile = models_in("no_self_clash.pdb");
			b.contactFile = models_in("no_contacts.pdb");
			batches.push_back(b);
		}
		else if (tag == "non_contact")
		{
			batches.back().nonContact = static_cast<const ListConformers *>(object)->size();
			if (stopAfter > 0 && (int)batches.size() >= stopAfter)
			{
				loopy->stop();
			}
		}
		else if (tag == "error")
		{
			errors.push_back(*static_cast<std::string *>(object));
		}
		else if (tag == "done")
		{
			done++;
		}
	}
};
}

TEST(LoopRebuildRun, UbiquitinSevenToTen)
{
#ifdef KELVO_SANITIZED
	GTEST_SKIP() << "a whole rebuilding run is too long under a sanitizer";
#endif
	GappedUbiquitin fixture("run");
	BatchWatcher watcher;
	std::string text;
	double best = NAN;
	float bestCorrelation = NAN;
	{
		testing::internal::CaptureStdout();
		Loopy loopy(fixture.polymer());
		ASSERT_EQ(loopy.loops().size(), 1u);
		watcher.loopy = &loopy;
		loopy.setResponder(&watcher);
		// Rough solutions close the chain to about 0.1 A here.
		loopy.setRmsdLimit(0.5f);
		loopy.wanted = 1000;
		loopy.maxBatches = 3;
		loopy.run(0);
		text = testing::internal::GetCapturedStdout();

		EXPECT_TRUE(watcher.errors.empty());
		EXPECT_EQ(watcher.done, 1);
		EXPECT_EQ(loopy.batches(), 3);
		ASSERT_EQ(watcher.batches.size(), 3u);
		// Each batch rewrites the files before its own filters run.
		size_t clashBefore = 0, contactBefore = 0;
		for (size_t i = 0; i < watcher.batches.size(); i++)
		{
			const BatchWatcher::Batch &b = watcher.batches[i];
			EXPECT_EQ(b.rough, 10 * (i + 1));
			EXPECT_EQ(b.clashFile, clashBefore);
			EXPECT_EQ(b.contactFile, contactBefore);
			EXPECT_GE(b.nonClash, clashBefore);
			EXPECT_LE(b.nonContact, b.nonClash);
			clashBefore = b.nonClash;
			contactBefore = b.nonContact;
		}
		EXPECT_GT(clashBefore, 0u);
		EXPECT_GT(contactBefore, 0u);
		EXPECT_EQ(loopy.allConformers().size(), 30u);
		int number = 0;
		for (const Conformer *c : loopy.allConformers())
		{
			EXPECT_EQ(c->number, number++);
		}

		const Conformer *top = nullptr;
		for (const Conformer *c : loopy.allConformers())
		{
			if (top == nullptr || c->correlation > top->correlation)
			{
				top = c;
			}
		}
		ASSERT_NE(top, nullptr);
		bestCorrelation = top->correlation;
		best = main_chain_rmsd("rough.pdb", top->number, fixture.data.reference, 7, 10);
	}
	std::cout << "Best map correlation " << bestCorrelation
	          << "; main-chain RMSD of its residues 7-10 to the deposit " << best << " A"
	          << std::endl;
	EXPECT_NE(text.find("Rebuild residues 6 to 10 (reference)"), std::string::npos);
	EXPECT_NE(text.find("Rebuild residues 6 to 10 (instance)"), std::string::npos);
	EXPECT_NE(text.find("Loop sequence to rebuild: TLTG"), std::string::npos);
	EXPECT_NE(text.find("Hooking up A-LYS6:C to A-THR7:N"), std::string::npos);
	EXPECT_NE(text.find("Hooking up A-GLY10:C to A-LYS11:N"), std::string::npos);
	EXPECT_NE(text.find("Reached 10 rough solutions."), std::string::npos);
	EXPECT_LT(best, 2.5);
}

// A stop asked for while a batch runs ends the run before the next one;
// with no limit a run that never reaches its count ends at its batch cap.
TEST(LoopRebuildRun, StopAndBatchCapEndTheRun)
{
#ifdef KELVO_SANITIZED
	GTEST_SKIP() << "a whole rebuilding run is too long under a sanitizer";
#endif
	GappedUbiquitin fixture("stop");
	testing::internal::CaptureStdout();
	{
		BatchWatcher watcher;
		Loopy loopy(fixture.polymer());
		watcher.loopy = &loopy;
		watcher.stopAfter = 1;
		loopy.setResponder(&watcher);
		loopy.setRmsdLimit(0.5f);
		std::thread thread([&loopy]() { loopy.run(0); });
		thread.join();
		EXPECT_EQ(loopy.batches(), 1);
		EXPECT_EQ(watcher.done, 1);
	}
	{
		// Scores never fall below a limit of 0: every batch gives up at
		// its attempt cap, and the first empty batch ends the run.
		Loopy loopy(fixture.polymer());
		loopy.setRmsdLimit(0.f);
		loopy.attemptsPerConformer = 1;
		loopy(0);
		EXPECT_EQ(loopy.batches(), 1);
		EXPECT_TRUE(loopy.allConformers().empty());
	}
	const std::string text = testing::internal::GetCapturedStdout();
	EXPECT_NE(text.find("No rough solution in 10 attempts; stopping."), std::string::npos);
}


