// Ring-programme files with values the fit cannot use: huge but finite
// offsets are read and fitted at once (adding a turn at a time to -1e30
// never ended), and a fit whose lists disagree with its atom count, or a
// group that cannot be entered, is refused with an error naming the file.
#include "core/engine/RingProgrammer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
// The process id in the directory name keeps test runs going on at the same time apart. Within one
// run, writing the same name again replaces the earlier file.
std::string write_ring(const std::string &name, const nlohmann::json &doc)
{
	std::filesystem::path dir = std::filesystem::temp_directory_path()
	                          / ("kelvo_rings_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	std::string path = (dir / name).string();
	// The unnamed stream is destroyed at the end of this statement, which flushes and closes the
	// file before a caller reads it.
	std::ofstream(path) << doc.dump();
	return path;
}

// Each call parses the asset afresh, so one case's edits never reach the next.
nlohmann::json proline()
{
	std::ifstream in(std::string(KELVO_ASSET_DIR) + "/geometry/proline.json");
	return nlohmann::json::parse(in);
}
}

TEST(HostileRings, HugeOffsetsAreFittedAtOnce)
{
	// At 1e30, and already at 3.5e7, neighbouring floats lie more than 2 apart, so adding 1 rounds
	// back to the same value. -2.25 is the ordinary case.
	const float offsets[] = {-1e30f, 1e30f, -3.5e7f, -2.25f};
	for (float offset : offsets)
	{
		SCOPED_TRACE(offset);
		nlohmann::json doc = proline();
		doc["ring"]["cyclic"]["params"]["offset"] = offset;
		doc["ring"]["cyclic"]["params"]["nudges"] = {offset, 0, 0, 0, 0};
		std::string path = write_ring("offset.json", doc);

		auto start = std::chrono::steady_clock::now();
		std::unique_ptr<RingProgrammer> r(RingProgrammer::readFile(path));
		// The fit is changed on a copy, so the steps checked below are still those that came from
		// the file.
		Cyclic fit = r->cyclic;
		fit.phaseOffset = -1e30f;
		fit.updateCurve();
		fit.pointPerAtom = false;
		fit.steps.clear();
		fit.setup();
		double seconds = std::chrono::duration<double>(
		                 std::chrono::steady_clock::now() - start).count();
		// This catches only slow fits: a loop that never ends would hang the test before reaching
		// it.
		EXPECT_LT(seconds, 5.0);

		ASSERT_EQ(r->cyclic.steps.size(), 5u);
		for (float s : r->cyclic.steps)
		{
			EXPECT_GE(s, 0.f);
			EXPECT_LT(s, 360.f);
		}
		ASSERT_EQ(fit.atomIndices.size(), 5u);
		for (int i : fit.atomIndices)
		{
			EXPECT_GE(i, 0);
			EXPECT_LT(i, (int)fit.curve.size());
		}
	}
}

// Below a turn the whole turns go exactly as adding one at a time did.
TEST(HostileRings, NegativeFractionsWrapAsBefore)
{
	Cyclic c;
	for (int i = 0; i < 5; i++)
	{
		c.addNextAtomName("A" + std::to_string(i), 1.5, 108);
	}
	c.pointPerAtom = true;
	c.phaseOffset = 0;
	c.params.offset = -3.3f;
	c.setup();
	for (int i = 0; i < 5; i++)
	{
		// The expected value repeats the wrap in float, since the comparison is exact. For i = 4,
		// 0.8 - 3.3 = -2.5 goes up by three turns to 0.5, or 180 degrees.
		float f = 0.2f * (float)i - 3.3f;
		while (f < 0) f += 1;
		EXPECT_EQ(c.steps[i], fmodf(f, 1.f) * 360.f) << i;
	}
}

TEST(HostileRings, UnusableTemplatesAreRefused)
{
	struct Case
	{
		const char *name;
		void (*edit)(nlohmann::json &ring);
		const char *says;
	};
	const Case cases[] = {
		{"num_beyond_names", [](nlohmann::json &r) {
			r["cyclic"]["num"] = 6; }, "per ring atom"},
		{"num_huge_float", [](nlohmann::json &r) {
			r["cyclic"]["num"] = 1e30; }, "\"num\" out of range"},
		{"num_fraction", [](nlohmann::json &r) {
			// Cutting 5.5 down to 5 would match the five ring atoms and hide the bad value.
			r["cyclic"]["num"] = 5.5; }, "\"num\" out of range"},
		{"sinmult_huge", [](nlohmann::json &r) {
			r["cyclic"]["sinmult"] = -1e20; }, "\"sinmult\" out of range"},
		{"short_lengths", [](nlohmann::json &r) {
			r["cyclic"]["lengths"] = {1.5, 1.5}; }, "per ring atom"},
		{"extra_nudges", [](nlohmann::json &r) {
			r["cyclic"]["params"]["nudges"] = {0, 0, 0, 0, 0, 0}; },
		 "more nudges"},
		{"zero_step", [](nlohmann::json &r) {
			r["cyclic"]["step"] = 0; }, "positive step"},
		{"infinite_radius", [](nlohmann::json &r) {
			// 1e300 is finite as a double, so JSON can hold it, but it is beyond the range of a
			// float.
			r["cyclic"]["params"]["radius"] = 1e300; }, "\"radius\""},
		{"group_without_entry", [](nlohmann::json &r) {
			for (auto &m : r["groups"][0]["atoms"]) m["entry"] = false; },
		 "entry member"},
		{"empty_group", [](nlohmann::json &r) {
			r["groups"][1]["atoms"] = nlohmann::json::array(); },
		 "entry member"},
	};

	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		nlohmann::json doc = proline();
		c.edit(doc["ring"]);
		std::string path = write_ring(std::string(c.name) + ".json", doc);
		try
		{
			// Reached only if the read succeeds, the delete frees the result before the failure is
			// recorded.
			delete RingProgrammer::readFile(path);
			ADD_FAILURE() << "read without error";
		}
		catch (const std::runtime_error &err)
		{
			std::string what = err.what();
			EXPECT_NE(what.find(path), std::string::npos) << what;
			EXPECT_NE(what.find(c.says), std::string::npos) << what;
		}
	}
}
