/*
 * Checks reflection colours and the point cloud made from a diffraction grid, then atom drawings
 * updated while other threads run, then a cache of look-ups. In the threaded test one thread moves
 * the atoms, the background watch carries the moves into the drawings, and the main thread reads
 * vertices under each drawing's mutex. Once the watch is stopped, the result is compared with
 * drawings built at the final place.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "backbone.h"
#include "core/data/VisualPreferences.h"
#include "display/GuiAtom.h"
#include "display/GuiHelices.h"
#include "display/GuiRefls.h"
#include "display/GuiRibbon.h"
#include "display/GuiThickBond.h"
#include "maps/Diffraction.h"

TEST(ReflectionColours, FollowTheDistanceOfTheLogRatioFromTheAverage)
{
	struct Case
	{
		float ratio;
		glm::vec4 colour;
	};
	// Runs from -1 at ratio 1 towards 2 as the ratio leaves 1 in either direction, since the log
	// is squared. Here it only labels failures; the expected colours stand in the table.
	auto f_of = [](float ratio)
	{
		float l = std::log(ratio);
		return 3 * std::sqrt(1 - std::exp(-l * l)) - 1;
	};
	// F = 0.25 and 0.75 sit inside the white-ward and the red-ward rows.
	float white = std::exp(std::sqrt(-std::log(1 - std::pow(1.25f / 3, 2))));
	// The inverse of f_of for ratios above 1: F = 0.75 needs sqrt(1 - exp(-l * l)) = 1.75 / 3, so
	// l is about 0.645 and the ratio about 1.906.
	float red = std::exp(std::sqrt(-std::log(1 - std::pow(1.75f / 3, 2))));
	const Case cases[] =
	{
		{1, {0, 0, 0, 1}},
		{white, {0.5f, 0.5f, 1, 1}},
		{red, {1, 0.5f, 0.5f, 1}},
		{1e6f, {1, 1, 0, 1}},
		{NAN, {100 / 255.f, 100 / 255.f, 100 / 255.f, 1}},
	};
	for (const Case &c : cases)
	{
		glm::vec4 got = reflection_colour(c.ratio);
		EXPECT_NEAR(glm::length(got - c.colour), 0, 1e-3)
		<< "ratio " << c.ratio << " F " << f_of(c.ratio);
	}
	EXPECT_NEAR(glm::length(reflection_colour(std::exp(1.f))
	                        - reflection_colour(std::exp(-1.f))), 0, 1e-5);
	// A little off the average: dark blue, darker towards the average.
	glm::vec4 near = reflection_colour(1.05f);
	EXPECT_EQ(near.r, 0);
	EXPECT_GT(near.b, 0);
}

namespace
{
struct ReflectionGrid
{
	Diffraction d{0, 0, 0};

	ReflectionGrid(int nx, int ny, int nz)
	{
		d.setDimensions(nx, ny, nz, false);
		d.setRecipMatrix(glm::mat3(0.05f));
		for (size_t i = 0; i < d.nn(); i++)
		{
			d.element(i).re = 1 + (i % 3);
			d.element(i).im = 0;
		}
	}
};
}

TEST(ReflectionCloud, OnePointPerReflectionOfTheVisitedIndicesAtTenTimesItsPlace)
{
	struct Case
	{
		const char *what;
		int nx, ny, nz;
		size_t points;
	};
	// An odd size such as 5 visits -2 to 1, four indices, and 7 visits -3 to 2, six. Size 1 is 2 *
	// 0 + 1, so its only index is the one left out and no point remains.
	const Case cases[] =
	{
		{"even", 4, 6, 8, 4 * 6 * 8},
		// Index +m of 2m + 1 is not visited on any axis.
		{"odd", 5, 5, 7, 4 * 4 * 6},
		{"one voxel thick", 4, 1, 4, 0},
	};
	for (const Case &c : cases)
	{
		ReflectionGrid g(c.nx, c.ny, c.nz);
		GuiRefls refls;
		refls.populateFromDiffraction(&g.d);
		EXPECT_EQ(refls.vertices().size(), c.points) << c.what;
		EXPECT_EQ(refls.indices().size(), c.points) << c.what;
		for (size_t i = 0; i < refls.vertices().size(); i++)
		{
			const Quarn::Vertex &v = refls.vertices()[i];
			EXPECT_EQ(refls.indices()[i], i);
			EXPECT_EQ(glm::vec3(v.extra), v.position);
			EXPECT_EQ(v.extra.w, 1);
			EXPECT_EQ(v.color.a, 1);
		}
	}

	ReflectionGrid g(4, 4, 4);
	g.d.element(g.d.index(-1, 1, -2)).re = NAN;
	GuiRefls refls;
	refls.populateFromDiffraction(&g.d);
	EXPECT_EQ(refls.vertices().size(), 63u) << "an absent reflection is skipped";
	// The first visited is (-2, -2, -2).
	EXPECT_EQ(refls.vertices()[0].position, 10.f * g.d.reciprocal(-2, -2, -2));

	ReflectionGrid empty(4, 4, 4);
	for (size_t i = 0; i < empty.d.nn(); i++)
	{
		empty.d.element(i).re = NAN;
	}
	testing::internal::CaptureStdout();
	GuiRefls none;
	none.populateFromDiffraction(&empty.d);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_TRUE(none.vertices().empty());
	// rfind with position 0 matches only at the start of the text: the average is reported even
	// when no reflection is present.
	EXPECT_EQ(out.rfind("average: ", 0), 0u) << out;
}

TEST(WatchThread, MovingAtomsReachEveryRepresentationUnderTheVertexLocksAlone)
{
	// A helix with its ribbon, slabs, thick bonds and balls shown, moved
	// from another thread while the watch thread draws it and the main
	// thread reads and re-applies preferences.
	Backbone bb;
	bb.addResidues("A", 1, Backbone::repeat(alphaHelix, 16));
	GuiAtom ga;
	ga.watchAtoms(&bb.group);
	VisualPreferences prefs;
	ga.applyVisuals(&prefs, nullptr);
	ASSERT_EQ(ga.helices()->helices().size(), 1u);
	ga.startBackgroundWatch();

	const glm::vec3 shift(3, -2, 1);
	std::atomic<bool> done{false};
	std::thread mover([&]
	{
		for (int step = 1; step <= 20; step++)
		{
			for (auto &a : bb.atoms)
			{
				// Each step is reckoned from the initial position, so errors do not add up and
				// step 20 lands on the full shift.
				a->setDerivedPosition(a->initialPosition() + shift * (step / 20.f));
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		done = true;
	});

	int reads = 0;
	while (!done)
	{
		for (GuiRepresentation *r : ga.representations())
		{
			std::lock_guard<std::mutex> lock(r->vertexMutex());
			reads += !r->vertices().empty();
		}
		ga.applyVisuals(&prefs, nullptr);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	mover.join();
	EXPECT_GT(reads, 0);

	// Once the watcher has seen the last move, every drawing sits there.
	auto settled = [&]
	{
		GuiRibbon *r = ga.ribbon();
		std::lock_guard<std::mutex> lock(r->vertexMutex());
		for (const GuiRibbon::Watch::Entry &e : r->reporters().entries)
		{
			if (e.atom && glm::length(e.pos - e.atom->initialPosition() - shift)
			    > 1e-4)
			{
				return false;
			}
		}
		return true;
	};
	// The watcher may still be behind when the mover ends, so poll, but for no more than about
	// five seconds: a lost update then fails the test instead of hanging it.
	auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!settled() && std::chrono::steady_clock::now() < end)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// Stop the watch before comparing: the lambda same() reads vertices without taking their
	// locks.
	ga.stop();
	ASSERT_TRUE(settled());

	Backbone there;
	there.addResidues("A", 1, Backbone::repeat(alphaHelix, 16), shift);
	GuiAtom fresh;
	fresh.watchAtoms(&there.group);
	// Sends one atom its unchanged place, so that these helices too have been through an update
	// before they are compared.
	fresh.helices()->updateSinglePosition(there.atom("A", 8, "CA"),
	                                      const_cast<glm::vec3 &>(
	                                      there.atom("A", 8, "CA")
	                                      ->initialPosition()));
	fresh.helices()->finishUpdate();

	auto same = [](GuiRepresentation *a, GuiRepresentation *b, const char *what)
	{
		// A failed ASSERT leaves only this lambda, before b can be indexed past its end; the later
		// comparisons still run.
		ASSERT_EQ(a->vertices().size(), b->vertices().size()) << what;
		float worst = 0;
		for (size_t i = 0; i < a->vertices().size(); i++)
		{
			glm::vec3 p = a->vertices()[i].position;
			glm::vec3 q = b->vertices()[i].position;
			if (std::isfinite(p.x) || std::isfinite(q.x))
			{
				worst = std::max(worst, glm::length(p - q));
			}
		}
		EXPECT_LT(worst, 1e-3) << what;
	};
	same(ga.thickBonds(), fresh.thickBonds(), "thick bonds");
	same(ga.helices(), fresh.helices(), "helices");
	const auto &c1 = ga.ribbon()->curve().entries;
	const auto &c2 = fresh.ribbon()->curve().entries;
	ASSERT_EQ(c1.size(), c2.size());
	for (size_t i = 0; i < c1.size(); i++)
	{
		// If only one of the two points is finite, the length is NAN and EXPECT_NEAR fails, so
		// hidden points must agree too.
		if (std::isfinite(c1[i].pos.x) || std::isfinite(c2[i].pos.x))
		{
			EXPECT_NEAR(glm::length(c1[i].pos - c2[i].pos), 0, 1e-4);
		}
	}
}

TEST(WatchThread, PassNumbersRememberLookUpsOnlyForTheAtomTheyCameWith)
{
	Backbone bb;
	bb.addResidues("A", 1, Backbone::repeat(alphaHelix, 1));
	Atom *n = bb.atom("A", 1, "N");
	Atom *ca = bb.atom("A", 1, "CA");
	PointerIndex<Atom, int> index;
	index.insert(n, 7);
	OrdinalCache<int> cache;

	struct Case
	{
		const char *what;
		Atom *atom;
		int number;
		int expected; // -1: not found
	};
	const Case cases[] = {
	    {"first look-up", n, 3, 7},
	    {"the number's own atom again", n, 3, 7},
	    {"another atom under the same number", ca, 3, -1},
	    {"back to the first atom", n, 3, 7},
	    {"no number: the index alone", ca, -1, -1},
	};
	// The cases share one cache and run in this order: N is looked up under 3 first, so the CA
	// case must miss instead of returning 7, and N must still be found after it.
	for (const Case &c : cases)
	{
		const int *v = cache.find(index, c.atom, c.number);
		EXPECT_EQ(v ? *v : -1, c.expected) << c.what;
	}

	// A changed index is seen once the cache is cleared.
	*index.find(n) = 9;
	cache.clear();
	const int *v = cache.find(index, n, 3);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(*v, 9);
}
