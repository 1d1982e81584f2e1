/*
 * Tests the drawing of atoms and bonds at the level of vertices, without opening a window. A test
 * hands a group to GuiAtom through watchAtoms, moves atoms through their derived positions, and
 * then either calls checkAtoms itself or lets the watch thread do so. The result is read from the
 * vertices of GuiBalls and GuiBond and from the count of upload passes. The small readers lock the
 * vertex mutex, because the watch thread may be writing at that moment.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/WithPos.h"
#include "core/data/VisualPreferences.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiBond.h"

namespace
{
// N-CA-C-O of one alanine, bonded in a row, with an oxygen that is not
// bonded to the rest at the end: four bonds' worth of atoms, three bonds.
struct Peptide
{
	// Declared before the group, so it is destroyed after it and the group's pointers stay valid
	// for the group's whole life.
	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;

	Peptide()
	{
		const char *names[] = {"N", "CA", "C", "O", "OXT"};
		const char *elements[] = {"N", "C", "C", "O", "O"};
		for (int i = 0; i < 5; i++)
		{
			auto a = std::make_unique<Atom>("ALA", names[i]);
			a->setElementSymbol(elements[i]);
			a->setChain("A");
			a->setResidueId("5");
			a->setInitialPosition(glm::vec3(1.5f * i, 0.5f * i, 0));
			group.add(a.get());
			atoms.push_back(std::move(a));
		}
		// The bond lengths below are made with new and not kept here; the group is their owner.
		group.setOwnsBondstraints(true);
		new BondLength(&group, at(0), at(1), 1.46);
		new BondLength(&group, at(1), at(2), 1.52);
		new BondLength(&group, at(2), at(3), 1.23);
	}

	Atom *at(int i)
	{
		return atoms[i].get();
	}
};

glm::vec3 ballOf(GuiAtom &ga, Atom *atom)
{
	GuiBalls *balls = ga.balls();
	std::lock_guard<std::mutex> lock(balls->vertexMutex());
	// The position is copied out while the lock is held, so the caller gets a value that a later
	// pass cannot change.
	return balls->vertices()[balls->vertexForAtom(atom)].position;
}

float alphaOf(GuiAtom &ga, Atom *atom)
{
	GuiBalls *balls = ga.balls();
	std::lock_guard<std::mutex> lock(balls->vertexMutex());
	return balls->vertices()[balls->vertexForAtom(atom)].color[3];
}

// Position of an atom's vertex in one of the bond networks, which are stored one after another.
// With five atoms, network 2 and atom index 4 give 2 * 5 + 4 = 14, the last of 15 vertices.
glm::vec3 bondEnd(GuiAtom &ga, Atom *atom, int network)
{
	GuiBond *bonds = ga.balls()->bonds();
	std::lock_guard<std::mutex> lock(bonds->vertexMutex());
	size_t v = network * bonds->atomCount() + bonds->atomIndex(atom);
	return bonds->vertices()[v].position;
}

void expectAt(glm::vec3 got, glm::vec3 want, const std::string &what)
{
	EXPECT_NEAR(glm::length(got - want), 0, 1e-5)
	<< what << ": " << got.x << " " << got.y << " " << got.z;
}

bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (std::chrono::steady_clock::now() < end)
	{
		if (done())
		{
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	// One more try after the deadline, so a condition met during the last sleep still counts.
	return done();
}
}

TEST(GuiBalls, EachAtomIsOneBallColouredByElementAtItsInitialPlace)
{
	// The last case shows that the whole symbol is compared: SE gets the default grey of carbon
	// and not the yellow of S.
	struct Case
	{
		std::string element;
		glm::vec3 colour;
	} cases[] = {
		{"O", {1.4, 0.5, 0.5}}, {"S", {1.4, 1.4, 0.5}},
		{"P", {1.4, 0.5, 1.4}}, {"H", {1.0, 1.0, 1.0}},
		{"N", {0.5, 0.5, 1.4}}, {"C", {0.5, 0.5, 0.5}},
		{"SE", {0.5, 0.5, 0.5}},
	};

	std::vector<std::unique_ptr<Atom>> atoms;
	AtomGroup group;
	for (size_t i = 0; i < sizeof(cases) / sizeof(Case); i++)
	{
		atoms.push_back(std::make_unique<Atom>("MET", "X" + std::to_string(i)));
		atoms.back()->setElementSymbol(cases[i].element);
		atoms.back()->setInitialPosition(glm::vec3(i, -2.f * i, 3));
		group.add(atoms.back().get());
	}

	GuiAtom ga;
	ga.watchAtoms(&group);
	GuiBalls *balls = ga.balls();
	ASSERT_EQ(balls->vertexCount(), atoms.size());
	EXPECT_EQ(balls->requestedIndices(), atoms.size());

	for (size_t i = 0; i < atoms.size(); i++)
	{
		const Quarn::Vertex &v = balls->vertices()[balls->vertexForAtom(
		                                                   atoms[i].get())];
		for (int k = 0; k < 3; k++)
		{
			EXPECT_FLOAT_EQ(v.color[k], cases[i].colour[k])
			<< cases[i].element << " component " << k;
		}
		expectAt(v.position, atoms[i]->initialPosition(), cases[i].element);
		// Vertices follow the order in which atoms were added to the group, so the i-th ball
		// belongs to the i-th atom.
		EXPECT_EQ(balls->atomForVertex((int)i), atoms[i].get());
	}

	// Outside a view the offset is 0: ball i carries i + 1.5.
	balls->reindex();
	// Ball 3 carries 3 + 1.5 = 4.5.
	EXPECT_FLOAT_EQ(balls->vertices()[3].extra.x, 4.5);
}

TEST(GuiAtom, MovedAtomMovesItsBallAndBondEndsAndUploadsOnce)
{
	// As built (positions read with their samples) and single-position.
	for (bool single : {false, true})
	{
		Peptide pep;
		GuiAtom ga;
		if (single)
		{
			ga.setMultiBond(false);
		}
		ga.watchAtoms(&pep.group);
		// Read after watchAtoms, so uploads made while building the drawing do not count towards
		// the one expected below.
		int uploads = ga.uploadPasses();

		glm::vec3 moved(10, 20, 30);
		pep.at(1)->setDerivedPosition(moved);
		EXPECT_TRUE(ga.checkAtoms());
		expectAt(ballOf(ga, pep.at(1)), moved, "moved ball");
		expectAt(bondEnd(ga, pep.at(1), 0), moved, "its bond end");
		expectAt(ballOf(ga, pep.at(0)), pep.at(0)->initialPosition(),
		         "unmoved ball");
		// The ball and its bond end are changed in the same pass and cost one upload together.
		EXPECT_EQ(ga.uploadPasses(), uploads + 1);

		// Nothing new: no update and no upload.
		EXPECT_FALSE(ga.checkAtoms());
		EXPECT_FALSE(ga.checkAtoms());
		EXPECT_EQ(ga.uploadPasses(), uploads + 1) << "single " << single;
	}
}

TEST(GuiAtom, WatchThreadFollowsMovesAndStopsUploadingOnceTheyStop)
{
	Peptide pep;
	GuiAtom ga;
	ga.stop(); // before any thread: nothing
	EXPECT_FALSE(ga.watching());
	ga.watchAtoms(&pep.group);
	ga.startBackgroundWatch();
	EXPECT_TRUE(ga.watching());

	std::thread mover([&pep]
	{
		for (int i = 1; i <= 30; i++)
		{
			pep.at(2)->setDerivedPosition(glm::vec3(i, 0, 0));
			std::this_thread::sleep_for(std::chrono::milliseconds(3));
		}
	});
	// Once the mover has ended, the atom's final place is (30, 0, 0), and the wait below can ask
	// for exactly 30.
	mover.join();

	EXPECT_TRUE(waitFor([&] { return ballOf(ga, pep.at(2)).x == 30; }));
	EXPECT_GE(ga.uploadPasses(), 2);

	// The pass that drew the last move counts itself after drawing it: the
	// count is taken once it has held still for a few passes.
	int settled = ga.uploadPasses();
	for (int still = 0, tries = 0; still < 5 && tries < 100; still++, tries++)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (ga.uploadPasses() != settled)
		{
			settled = ga.uploadPasses();
			// The loop's increment turns this into 0, so five quiet waits in a row are needed
			// after the latest upload. The limit of 100 tries ends the loop after about a second.
			still = -1;
		}
	}

	// Some 20 passes over unchanged atoms cost no upload at all.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(ga.uploadPasses(), settled);

	ga.stop();
	// A second stop must be harmless, like the one before any thread was started.
	ga.stop();
	EXPECT_FALSE(ga.watching());
	pep.at(2)->setDerivedPosition(glm::vec3(-5, 0, 0));
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	EXPECT_EQ(ballOf(ga, pep.at(2)).x, 30) << "nothing watches after stop";
}

TEST(GuiBalls, PositionForAnAtomNotWatchedIsIgnored)
{
	Peptide pep;
	GuiAtom ga;
	ga.watchAtoms(&pep.group);
	// A copy, because the vertices are changed in place and a reference would compare them with
	// themselves.
	std::vector<Quarn::Vertex> before = ga.balls()->vertices();

	Atom stranger("GLY", "CA");
	stranger.setElementSymbol("C");
	glm::vec3 far(50, 50, 50);
	EXPECT_NO_THROW(ga.balls()->updateSinglePosition(&stranger, far));

	const std::vector<Quarn::Vertex> &after = ga.balls()->vertices();
	ASSERT_EQ(after.size(), before.size());
	for (size_t i = 0; i < after.size(); i++)
	{
		expectAt(after[i].position, before[i].position,
		         "ball " + std::to_string(i));
	}
	expectAt(bondEnd(ga, pep.at(0), 0), pep.at(0)->initialPosition(),
	         "first atom's bond end");
}

TEST(GuiAtom, NonFinitePositionFadesItsBallWhileTheRestOfThePassDraws)
{
	Peptide pep;
	GuiAtom ga;
	ga.watchAtoms(&pep.group);
	int uploads = ga.uploadPasses();

	pep.at(0)->setDerivedPosition(glm::vec3(-1, -1, -1));
	// The bad position sits between two good ones, so the checks can tell whether the pass carries
	// on after it.
	pep.at(1)->setDerivedPosition(glm::vec3(NAN, 0, 0));
	pep.at(2)->setDerivedPosition(glm::vec3(7, 7, 7));

	// The capture has to surround checkAtoms, which writes the message on the calling thread.
	testing::internal::CaptureStderr();
	EXPECT_TRUE(ga.checkAtoms());
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("Error drawing atom! position contains nan or vec "
	                   "values, atom: CA"), std::string::npos) << err;

	// The ball is faded rather than hidden: alpha drops to 0.2 while the position keeps its last
	// finite value.
	EXPECT_FLOAT_EQ(alphaOf(ga, pep.at(1)), 0.2f);
	expectAt(ballOf(ga, pep.at(1)), pep.at(1)->initialPosition(),
	         "the bad ball stays where it was");
	expectAt(ballOf(ga, pep.at(0)), glm::vec3(-1, -1, -1), "before it");
	expectAt(ballOf(ga, pep.at(2)), glm::vec3(7, 7, 7), "after it");
	expectAt(bondEnd(ga, pep.at(2), 0), glm::vec3(7, 7, 7), "bond after it");
	EXPECT_EQ(ga.uploadPasses(), uploads + 1) << "the pass is shown";
	EXPECT_FLOAT_EQ(alphaOf(ga, pep.at(0)), 1);

	// A finite position later moves the ball from where it was drawn.
	pep.at(1)->setDerivedPosition(glm::vec3(3, 3, 3));
	EXPECT_TRUE(ga.checkAtoms());
	expectAt(ballOf(ga, pep.at(1)), glm::vec3(3, 3, 3), "recovered ball");
}

TEST(GuiBalls, NonFiniteTemplatePlaceIsRefused)
{
	GuiAtom ga;
	EXPECT_THROW(ga.balls()->setPosition(glm::vec3(0, INFINITY, 0)),
	             std::runtime_error);
}

TEST(GuiBalls, MovingBackToTheDrawnPlaceRewritesOnlyTheBondEnd)
{
	Peptide pep;
	GuiAtom ga;
	ga.setMultiBond(false);
	ga.watchAtoms(&pep.group);
	GuiBalls *balls = ga.balls();
	Atom *ca = pep.at(1);
	glm::vec3 drawn = ca->initialPosition();

	// Moves the bond end alone, so the ball is still at its drawn place. The next call then asks
	// for a position the ball already has, and must still bring the bond end back.
	balls->bonds()->updateAtom(ca, glm::vec3(9, 9, 9), 0);
	balls->updateSinglePosition(ca, drawn);
	expectAt(ballOf(ga, ca), drawn, "ball");
	expectAt(bondEnd(ga, ca, 0), drawn, "bond end");
}

TEST(GuiAtom, MultiPositionModeDrawsOneNetworkPerSampleInsteadOfBalls)
{
	Peptide pep;
	GuiAtom ga;
	ga.watchAtoms(&pep.group);
	GuiBond *bonds = ga.balls()->bonds();
	EXPECT_TRUE(bonds->isDisabled());
	EXPECT_EQ(bonds->networks(), 1);
	EXPECT_EQ(bonds->indexCount(), 3u * 2u) << "one line per bond";

	ga.setMultiBond(true);
	EXPECT_FALSE(bonds->isDisabled());
	for (int i = 0; i < 5; i++)
	{
		// Switching the mode on hides the balls at once, before any new positions arrive.
		EXPECT_EQ(alphaOf(ga, pep.at(i)), 0);
		WithPos wp;
		for (int k = 0; k < 3; k++)
		{
			wp.samples.push_back(glm::vec3(i, k, 100));
		}
		// The samples differ in y by 0, 1 and 2, so their mean has y = 1.
		wp.ave = glm::vec3(i, 1, 100);
		pep.at(i)->setDerivedPositions(wp);
	}
	EXPECT_TRUE(ga.checkAtoms());

	// The networks grow from 1 to the number of samples. Three networks of five atoms give 15
	// vertices, and three bonds with two ends in three networks give 18 indices.
	EXPECT_EQ(bonds->networks(), 3);
	EXPECT_EQ(bonds->vertexCount(), 3u * 5u);
	EXPECT_EQ(bonds->indexCount(), 3u * 3u * 2u);
	for (int k = 0; k < 3; k++)
	{
		expectAt(bondEnd(ga, pep.at(4), k), glm::vec3(4, k, 100),
		         "network " + std::to_string(k));
	}
	// Hidden balls still follow the mean, so they are in the right place when the mode is switched
	// off.
	expectAt(ballOf(ga, pep.at(2)), glm::vec3(2, 1, 100), "ball at the mean");
	for (Quarn::Vertex v : bonds->vertices())
	{
		EXPECT_EQ(v.color, glm::vec4(0.5, 0.5, 0.5, 1));
	}

	// Off again: every ball shows, whatever the ball-and-stick choice.
	VisualPreferences none;
	none.setBallAndStick(false);
	ga.applyVisuals(&none, nullptr);
	EXPECT_EQ(alphaOf(ga, pep.at(0)), 0);
	ga.setMultiBond(false);
	EXPECT_TRUE(bonds->isDisabled());
	for (int i = 0; i < 5; i++)
	{
		// Leaving the mode sets every alpha back to 1, even though the preferences applied just
		// before had switched ball-and-stick off.
		EXPECT_EQ(alphaOf(ga, pep.at(i)), 1) << i;
	}

	// A request for zero networks still keeps one, which leaves 5 vertices and 3 * 2 = 6 indices.
	bonds->truncateNetworks(0);
	EXPECT_EQ(bonds->networks(), 1);
	EXPECT_EQ(bonds->vertexCount(), 5u);
	EXPECT_EQ(bonds->indexCount(), 6u);
}

TEST(GuiAtom, VisualsShowOnlyTheBallAndStickAtomsWithTheirBonds)
{
	Peptide pep;
	GuiAtom ga;
	ga.watchAtoms(&pep.group);
	GuiBond *bonds = ga.balls()->bonds();

	VisualPreferences none;
	none.setBallAndStick(false);
	ga.applyVisuals(&none, nullptr);
	for (int i = 0; i < 5; i++)
	{
		EXPECT_EQ(alphaOf(ga, pep.at(i)), 0);
	}
	for (const Quarn::Vertex &v : bonds->vertices())
	{
		EXPECT_EQ(v.color[3], 0);
	}

	VisualPreferences all;
	ga.applyVisuals(&all, nullptr);
	for (int i = 0; i < 5; i++)
	{
		EXPECT_EQ(alphaOf(ga, pep.at(i)), 1);
		// There is a single network here, so bond vertex i belongs to atom i.
		EXPECT_EQ(bonds->vertices()[i].color[3], 1);
	}
}

TEST(GuiAtom, DisabledBallsTakeNoPositionsButThePassStillFinishes)
{
	Peptide pep;
	GuiAtom ga;
	ga.watchAtoms(&pep.group);
	ga.setDisableBalls(true);
	int uploads = ga.uploadPasses();

	pep.at(3)->setDerivedPosition(glm::vec3(4, 4, 4));
	EXPECT_TRUE(ga.checkAtoms());
	// The move is taken from the atom but not drawn. checkAtoms still returns true and counts an
	// upload, so a disabled ball does not hold up the pass.
	expectAt(ballOf(ga, pep.at(3)), pep.at(3)->initialPosition(), "ball");
	EXPECT_EQ(ga.uploadPasses(), uploads + 1);

	// Enabled again, the next move is drawn from the last drawn place.
	ga.setDisableBalls(false);
	pep.at(3)->setDerivedPosition(glm::vec3(5, 5, 5));
	EXPECT_TRUE(ga.checkAtoms());
	expectAt(ballOf(ga, pep.at(3)), glm::vec3(5, 5, 5), "ball");
}

TEST(GuiAtom, DestroyedWhileAtomsMoveStopsItsWatcherFirst)
{
	Peptide pep;
	// Atomic because this thread sets it while the mover reads it.
	std::atomic<bool> done{false};
	std::thread mover([&]
	{
		float x = 0;
		while (!done)
		{
			for (int i = 0; i < 5; i++)
			{
				WithPos wp;
				wp.ave = glm::vec3(x, i, 0);
				// Two samples per atom, so the watcher has to change the number of networks
				// whenever the multi-position mode is on.
				wp.samples = {wp.ave, wp.ave + glm::vec3(1, 0, 0)};
				pep.at(i)->setDerivedPositions(wp);
			}
			x += 0.1f;
			std::this_thread::yield();
		}
	});

	for (int round = 0; round < 20; round++)
	{
		GuiAtom *ga = new GuiAtom();
		ga->watchAtoms(&pep.group);
		ga->startBackgroundWatch();
		// The mode flips while the watcher reads it.
		for (int flip = 0; flip < 3; flip++)
		{
			// The flips go on, off, on, so the drawing is deleted in multi-position mode, with the
			// mover still running.
			ga->setMultiBond(flip % 2 == 0);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		EXPECT_TRUE(ga->watching());
		// No stop comes first: the destructor has to end the watch thread before the vertices it
		// writes to are freed.
		delete ga;
	}

	done = true;
	// The mover uses the peptide and the flag by reference, so it has to end before they go out of
	// scope.
	mover.join();
}
