/*
 * Two kinds of object are put to the test: TorsionWarps over stub torsions, which need no
 * structure, and whole Warps made from a loaded instance. The stub tests read and change
 * coefficients through the get and set closures that getSetCoefficients fills in, then check
 * torsion changes, residue windows and JSON files. The Warp tests score points of a
 * two-dimensional space and watch the atoms, the tickets and the messages sent to a responder. A
 * Warp is released while its instance is still loaded, and unloading comes last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Parameter.h"
#include "core/utils/FileReader.h"
#include "motion/TorsionWarp.h"
#include "motion/Warp.h"
#include "route_fixtures.h"

namespace
{
// A torsion known only by its residue.
struct StubTorsion : Parameter
{
	explicit StubTorsion(int residue = 1) : id(residue) {}
	double value() override { return 0; }
	void setValue(double) override {}
	bool hasDesc(const std::string &) override { return false; }
	Atom *anAtom() override { return nullptr; }
	Atom *atom(int) const override { return nullptr; }
	int atomCount() const override { return 4; }
	bool isConstrained() const override { return false; }
	bool coversMainChain() const override { return true; }
	ResidueId residueId() override { return id; }
	const ResidueId &residueId() const override { return id; }
	Key key(int) const override { return Key(); }
	ResidueId id;
};

// Coordinates by index, as a warp asks for them. Index 0 gives x and any other index gives y, so
// it suits two dimensions.
std::function<float(int)> point(float x, float y)
{
	return [x, y](int j) { return j == 0 ? x : y; };
}

// An empty result means that nothing was thrown. Exceptions other than runtime_error pass through
// and fail the test.
std::string warp_failure(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &err)
	{
		return err.what();
	}
	return "";
}

std::vector<float> all_coefficients(TorsionWarp &warp)
{
	// The set is ordered by address, but the values come out by torsion index, so two warps over
	// the same list can be compared value by value.
	std::set<Parameter *> all(warp.parameters().begin(), warp.parameters().end());
	std::function<void(std::vector<float> &)> get;
	std::function<void(const std::vector<float> &)> set;
	warp.getSetCoefficients(all, get, set);
	std::vector<float> values;
	get(values);
	return values;
}
}

TEST(TorsionWarps, NetworksMapPointsToTorsionChanges)
{
	// All three stubs have residue 1, so the warp can tell them apart by address alone.
	StubTorsion a, b, c;
	// Two dimensions and order 1 give each torsion a 1x2 matrix W and a 1x1 matrix V, three values
	// in all.
	TorsionWarp warp({&a, &b, &c}, 2, 1);
	for (int t = 0; t < 3; t++)
	{
		EXPECT_EQ(warp.torsion(point(3, -2), t), 0.f) << "a fresh warp moves nothing";
	}

	std::function<void(std::vector<float> &)> get;
	std::function<void(const std::vector<float> &)> set;
	warp.getSetCoefficients({&b}, get, set);
	std::vector<float> start;
	get(start);
	ASSERT_EQ(start.size(), 3u) << "W[0][0], W[0][1], V[0][0]";
	EXPECT_EQ(start[2], 0.f);
	set({0, 0, 2});
	const float w0 = start[0], w1 = start[1];
	// The steps {0, 0, 2} are added to the start: W keeps w0 and w1, V becomes 0 + 2. With w0 =
	// 0.5 and w1 = 0.25 the point (3, -2) gives 1.5 - 0.5 = 1 from W, and V doubles it to 2.
	EXPECT_FLOAT_EQ(warp.torsion(point(3, -2), 1), 2 * (3 * w0 - 2 * w1));
	// Torsion 0 belongs to a, which was not among the chosen parameters, so its V is still 0.
	EXPECT_EQ(warp.torsion(point(3, -2), 0), 0.f);
	set({0, 0, 0});
	// Steps count from the values held when getSetCoefficients was called, not from the last set;
	// otherwise V would still be 2 here.
	EXPECT_EQ(warp.torsion(point(3, -2), 1), 0.f) << "zeros give back the start";

	// Two torsions: six values, the lower torsion index first.
	warp.getSetCoefficients({&c, &a}, get, set);
	std::vector<float> two;
	get(two);
	ASSERT_EQ(two.size(), 6u);
	// The first value is W[0][0] of a, at index 0, although c is named first in the call.
	EXPECT_EQ(two[0], static_cast<float>(warp.coefficients()[0].nets[0].first.vals[0]));
	std::vector<float> steps;
	warp.getStepSizes({&a, &b, &c}, steps);
	// Three torsions with three coefficients each make nine steps.
	EXPECT_EQ(steps, std::vector<float>(9, 1.f));

	StubTorsion twice;
	std::vector<Parameter *> list{&a, &twice, &b, &twice};
	// A parameter listed twice reports both of its positions, 1 and 3.
	EXPECT_EQ(indicesForParameters({&twice}, list), (std::vector<int>{1, 3}));

	// One seed, one start.
	TorsionWarp same({&a, &b, &c}, 2, 1), again({&a, &b, &c}, 2, 1);
	EXPECT_EQ(all_coefficients(same), all_coefficients(again));
}

TEST(TorsionWarps, ResidueWindowsAroundATorsion)
{
	// The window around residue 20 is open at both ends: 20 - 4 = 16 and 20 + 4 = 24 are
	// themselves outside.
	StubTorsion p(20);
	TorsionWarp warp({&p}, 2, 1);
	auto atom = [](const std::string &name, const std::string &residue)
	{
		auto *a = new Atom();
		a->setAtomName(name);
		// The element is the first letter of the name, so "CA" becomes carbon.
		a->setElementSymbol(name.substr(0, 1));
		a->setResidueId(residue);
		return std::unique_ptr<Atom>(a);
	};
	std::function<bool(Atom *const &)> left, right;
	// With true the filters cover the side below the torsion, from just after 16.
	warp.upToParameter(&p, left, right, true);
	auto ca16A = atom("CA", "16A"), ca17 = atom("CA", "17"), ca16 = atom("CA", "16"),
	     cb17 = atom("CB", "17"), ca24 = atom("CA", "24"), ca23 = atom("CA", "23");
	// An insertion code sorts after the bare number, 16 < 16A < 17, so 16A is inside while 16 is
	// not.
	EXPECT_TRUE(left(ca16A.get()));
	EXPECT_TRUE(right(ca17.get()));
	EXPECT_FALSE(left(ca16.get()));
	EXPECT_FALSE(left(cb17.get())) << "reporter atoms only";
	// With false they cover the side above, where 23 is the last whole residue before the limit of
	// 24.
	warp.upToParameter(&p, left, right, false);
	EXPECT_TRUE(left(ca23.get()));
	EXPECT_FALSE(left(ca24.get()));
	// These filters span the window on both sides and also take atoms that are not reporters, such
	// as CB.
	warp.filtersForParameter(&p, left, right);
	EXPECT_TRUE(left(cb17.get()));
	EXPECT_FALSE(left(ca16.get()));
	EXPECT_FALSE(right(ca24.get()));
}

// The file layout, byte for byte, and its round trip.
TEST(WarpFiles, CoefficientsRoundTripInTheirLayout)
{
	Project folder("warp_files");
	StubTorsion a;
	TorsionWarp warp({&a}, 2, 1);
	std::function<void(std::vector<float> &)> get;
	std::function<void(const std::vector<float> &)> set;
	warp.getSetCoefficients({&a}, get, set);
	// A reference into the warp's own matrix, so the writes below reach the file. Both values are
	// sums of powers of two and print without rounding.
	PCA::Matrix &w = warp.coefficients()[0].nets[0].first;
	w.vals[0] = 0.25;
	w.vals[1] = -0.125;
	saveJson("golden.json", warp);
	// Each net is a pair, W then V. The keys are in alphabetical order because nlohmann::json
	// sorts them by default; the indent is one space and a newline ends the file.
	const std::string golden =
	    "{\n \"coefficients\": [\n  {\n   \"nets\": [\n    [\n     {\n      \"cols\": 2,\n"
	    "      \"rows\": 1,\n      \"vals\": [\n       0.25,\n       -0.125\n      ]\n     },\n"
	    "     {\n      \"cols\": 1,\n      \"rows\": 1,\n      \"vals\": [\n       0.0\n"
	    "      ]\n     }\n    ]\n   ],\n   \"num_dims\": 2,\n   \"num_torsions\": 1,\n"
	    "   \"order\": 1\n  }\n ]\n}\n";
	EXPECT_EQ(read_text("golden.json"), golden);

	StubTorsion b, c;
	// Warps built alike start alike, so back gets a different last argument. Without it the
	// comparison after loading could pass with nothing read.
	TorsionWarp many({&a, &b, &c}, 2, 1), back({&a, &b, &c}, 2, 1, 99);
	saveJson("backup.json", many);
	testing::internal::CaptureStdout();
	loadJson("backup.json", &back);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Found json: backup.json\n");
	EXPECT_EQ(all_coefficients(back), all_coefficients(many));

	// A warp without torsions still saves and loads one coefficient set, with a torsion count of
	// 0.
	TorsionWarp none({}, 2, 1);
	saveJson("none.json", none);
	TorsionWarp noneBack({}, 2, 1);
	testing::internal::CaptureStdout();
	loadJson("none.json", &noneBack);
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(noneBack.coefficients()[0].torsionCount, 0);

	// Both spellings name the same file, so comparing the raw string with the reserved name would
	// not be enough.
	for (const char *reserved : {"kelvo.json", "./kelvo.json"})
	{
		EXPECT_EQ(warp_failure([&]() { saveJson(reserved, warp); }),
		          "kelvo.json is a reserved filename") << reserved;
	}
	EXPECT_FALSE(file_exists("kelvo.json"));
	const std::vector<float> before = all_coefficients(back);
	// A missing file is no error: nothing is thrown and the coefficients stay.
	loadJson("missing.json", &back);
	EXPECT_EQ(all_coefficients(back), before);
}

// Files that are not sound warp files are refused, each with a sentence
// naming the file, and the warp keeps what it had.
TEST(WarpFiles, MalformedFilesChangeNothing)
{
	Project folder("warp_bad");
	StubTorsion a;
	TorsionWarp warp({&a}, 2, 1);
	saveJson("good.json", warp);
	const std::string good = read_text("good.json");
	// A net that fits this warp, with W 1x2 and V 1x1. Most cases below spoil one thing about it
	// or about the counts.
	const std::string net = "[{\"rows\":1,\"cols\":2,\"vals\":[1,2]},{\"rows\":1,\"cols\":1,\"vals\":[3]}]";
	// The rest is appended straight after the nets, so it has to begin with a comma.
	auto set_of = [](const std::string &nets, const std::string &rest)
	{ return "{\"coefficients\":[{\"nets\":" + nets + rest + "}]}"; };
	const std::string counts = ",\"order\":1,\"num_torsions\":1,\"num_dims\":2";
	std::string many_nets = "[" + net;
	for (int i = 1; i < 20000; i++)
	{
		many_nets += "," + net;
	}
	many_nets += "]";
	// Some cases are consistent in themselves. The 2x1 matrix holds the two values expected of a
	// 1x2 one, so counting values would not catch it, and "another molecule" has two nets and says
	// so, but the warp has one torsion.
	struct Case
	{
		const char *what;
		std::string text;
	} cases[] = {
	    {"empty", ""},
	    {"truncated", good.substr(0, good.size() / 2)},
	    {"not an object", "[1, 2]"},
	    {"no coefficients", "{\"other\": 1}"},
	    {"coefficients not a list", "{\"coefficients\": 3}"},
	    {"no sets", "{\"coefficients\": []}"},
	    {"missing order", set_of("[" + net + "]", ",\"num_torsions\":1,\"num_dims\":2")},
	    {"order as text", set_of("[" + net + "]", ",\"order\":\"1\",\"num_torsions\":1,\"num_dims\":2")},
	    {"vals as text", set_of("[[{\"rows\":1,\"cols\":2,\"vals\":\"12\"},{\"rows\":1,\"cols\":1,\"vals\":[3]}]]", counts)},
	    {"net of one matrix", set_of("[[{\"rows\":1,\"cols\":2,\"vals\":[1,2]}]]", counts)},
	    {"too few values", set_of("[[{\"rows\":1,\"cols\":2,\"vals\":[1]},{\"rows\":1,\"cols\":1,\"vals\":[3]}]]", counts)},
	    {"huge matrix", set_of("[[{\"rows\":100000000,\"cols\":100000000,\"vals\":[1]},{\"rows\":1,\"cols\":1,\"vals\":[3]}]]", counts)},
	    {"negative rows", set_of("[[{\"rows\":-1,\"cols\":2,\"vals\":[1,2]},{\"rows\":1,\"cols\":1,\"vals\":[3]}]]", counts)},
	    {"wrong shape", set_of("[[{\"rows\":2,\"cols\":1,\"vals\":[1,2]},{\"rows\":1,\"cols\":1,\"vals\":[3]}]]", counts)},
	    {"torsion count disagrees", set_of("[" + net + "," + net + "]", counts)},
	    {"another molecule", set_of("[" + net + "," + net + "]", ",\"order\":1,\"num_torsions\":2,\"num_dims\":2")},
	    {"huge list of nets", set_of(many_nets, ",\"order\":1,\"num_torsions\":20000,\"num_dims\":2")},
	};
	const std::vector<float> before = all_coefficients(warp);
	for (const Case &c : cases)
	{
		write_text("bad.json", c.text);
		const std::string error = warp_failure([&]()
		{
			testing::internal::CaptureStdout();
			try
			{
				loadJson("bad.json", &warp);
			}
			catch (...)
			{
				// The capture has to end before the exception goes on, since GoogleTest allows one
				// stdout capture at a time and the next case starts another.
				testing::internal::GetCapturedStdout();
				throw;
			}
			testing::internal::GetCapturedStdout();
		});
		// rfind from position 0 tests for a prefix. If nothing was thrown, error is empty and the
		// check fails too.
		EXPECT_EQ(error.rfind("Warp file bad.json cannot be read: ", 0), 0u) << c.what << ": " << error;
		EXPECT_EQ(all_coefficients(warp), before) << c.what;
	}
}

// A warp over a missing file rebuilds the instance itself at every point
// of its space.
TEST(Warps, WarpWithoutFileChangesNoStructure)
{
	RouteProject project("warp_missing", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	Instance *ref = project.instances[0];
	ref->load();
	ref->currentAtoms()->recalculate();
	std::unique_ptr<Warp> warp(Warp::warpFromFile(ref, "missing.json"));
	std::vector<std::pair<Atom *, glm::vec3>> before;
	// The list may hold null entries. Hydrogens are left out of the comparison.
	for (Atom *a : warp->atoms())
	{
		if (a && a->elementSymbol() != "H")
		{
			before.push_back({a, a->derivedPosition()});
		}
	}
	ASSERT_FALSE(before.empty());
	// The calculated positions, superposed on the deposited ones, are
	// written into the atoms.
	warp->transplantTargets = false;
	std::vector<glm::vec3> first;
	for (const std::vector<float> &p : std::vector<std::vector<float>>{{0, 0}, {1, -1}, {5, 3}})
	{
		// score returns a callable, and the second pair of parentheses runs it to get the number.
		const float score = warp->score({p}, true)();
		EXPECT_NEAR(score, 0.f, 1e-3) << p[0] << ", " << p[1];
		float worst = 0, fromStart = 0;
		for (size_t i = 0; i < before.size(); i++)
		{
			const glm::vec3 now = before[i].first->derivedPosition();
			// The first point fills this list and so compares with itself; the later points are
			// measured against it.
			if (first.size() < before.size())
			{
				first.push_back(now);
			}
			worst = std::max(worst, glm::length(now - first[i]));
			fromStart = std::max(fromStart, glm::length(now - before[i].second));
		}
		// Between points the positions must agree exactly, while the distance from the start may
		// reach just under 0.1 because of the superposition.
		EXPECT_EQ(worst, 0.f) << p[0] << ", " << p[1];
		EXPECT_LT(fromStart, 0.1f) << p[0] << ", " << p[1];
	}
	// The three one-point scores took tickets 0, 1 and 2.
	EXPECT_EQ(warp->submitJob(false, {0, 0}), 3);
	warp->retrieve();
	warp.reset();
	ref->unload();
}

// A batch shown sends its distance matrix once, after its results; one
// not shown, or while exposing is off, sends none; tickets count from 1.
TEST(Warps, ShownBatchesExposeTheirDistanceMatrix)
{
	struct View : Responder<Warp>
	{
		// Detaching here keeps a sender from holding a pointer to a dead view.
		~View() override { detachFromSenders(); }
		void sendObject(std::string tag, void *object) override
		{
			tags.push_back(tag);
			if (tag == "atom_matrix")
			{
				// The object is a matrix under this tag alone, so the cast must stay behind the
				// test. The row count is copied and no pointer is kept.
				rows = static_cast<PCA::Matrix *>(object)->rows;
			}
		}
		std::vector<std::string> tags;
		int rows = 0;
	} view;

	RouteProject project("warp_matrix", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	Instance *ref = project.instances[0];
	ref->load();
	std::unique_ptr<Warp> warp(Warp::warpFromFile(ref, "missing.json"));
	warp->setResponder(&view);
	int reporters = 0;
	for (Atom *a : warp->atoms())
	{
		reporters += (a && a->isReporterAtom()) ? 1 : 0;
	}

	// A fresh warp hands out ticket 0 first, then 1.
	EXPECT_EQ(warp->submitJob(false, {0, 0}), 0);
	EXPECT_EQ(warp->submitJob(false, {0, 0}), 1);
	warp->retrieve();
	warp->score({{0, 0}, {1, 1}}, false)();
	EXPECT_TRUE(view.tags.empty());
	warp->score({{0, 0}, {1, 1}}, true)();
	// Two points in the batch still give a single matrix.
	EXPECT_EQ(view.tags, std::vector<std::string>{"atom_matrix"});
	EXPECT_EQ(view.rows, reporters) << "the reporter atoms are compared";
	warp->setExposing(false);
	warp->score({{0, 0}}, true)();
	// The count stays at the one message sent before exposing was turned off.
	EXPECT_EQ(view.tags.size(), 1u);
	warp->cleanup();
	EXPECT_EQ(view.tags.back(), "cleanup");
	warp.reset();
	ref->unload();
}
