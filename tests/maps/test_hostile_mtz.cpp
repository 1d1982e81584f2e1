// MTZ files whose headers lie about the file, built byte by byte: each is
// refused with an error naming the file (and the cursory look sees
// nothing in it), while an intact file, and one with odd but harmless
// history lines, read every reflection.
#include "core/files/MtzFile.h"
#include "maps/Diffraction.h"
#include "maps/file_reflections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace
{
// The folder is made once, on the first call, and later calls share it, so two tests that write
// the same name replace each other's file.
std::string scratch(const std::string &name)
{
	// Unique to this process whatever its id (other sandboxes share /tmp).
	static std::filesystem::path dir = []()
	{
		std::string pattern = (std::filesystem::temp_directory_path()
		                       / "kelvo_hostile_XXXXXX").string();
		// mkdtemp fills in the trailing X characters in place, so the pattern holds the real
		// folder name only once this call has succeeded.
		if (mkdtemp(pattern.data()) == nullptr)
		{
			throw std::runtime_error("Cannot make a scratch folder under " + pattern);
		}
		return std::filesystem::path(pattern);
	}();
	std::filesystem::create_directories(dir);
	return (dir / name).string();
}

// Header records are exactly 80 bytes with no line ends. Longer text is cut and shorter text
// padded with blanks, so "END" becomes those three letters and 77 blanks.
std::string record(const std::string &text)
{
	std::string r = text.substr(0, 80);
	r.resize(80, ' ');
	return r;
}

// Both helpers overwrite bytes in place and never grow the string, so the whole integer must fit
// between `at` and its end.
void put32(std::string &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
void put64(std::string &b, size_t at, int64_t v) { memcpy(&b[at], &v, 8); }

// An MTZ of H, K, L, FP and FreeR_flag in P 21 21 21, as its parts.
struct Parts
{
	// Three rows of five floats, in the order of the COLUMN records below. Element 5 is the H of
	// the second row.
	std::vector<float> rows = {1, 2, 3, 10.5f, 0,
	                           -4, 0, 7, 20.25f, 1,
	                           0, 0, 2, 30, 0};
	// Records up to, but not including, END. NCOL gives columns, reflections and batches, and must
	// agree with `rows` in an intact file: 5 x 3 = 15 floats.
	std::vector<std::string> main = {
		"VERS MTZ:V1.1", "TITLE hostile",
		"NCOL        5            3        0",
		"CELL    30.1000   40.2000   50.3000   90.0000   90.0000   90.0000",
		"SORT    0   0   0   0   0",
		"SYMINF   4  4 P    19           'P 21 21 21' PG222",
		"SYMM X,Y,Z", "SYMM -X+1/2,-Y,Z+1/2", "SYMM X+1/2,-Y+1/2,-Z",
		"SYMM -X,Y+1/2,-Z+1/2",
		"COLUMN H                              H       -4.0   1.0    0",
		"COLUMN K                              H        0.0   2.0    0",
		"COLUMN L                              H        2.0   7.0    0",
		"COLUMN FP                             F       10.5  30.0    1",
		"COLUMN FreeR_flag                     I        0.0   1.0    1",
		"NDIF        2",
		"PROJECT       0 HKL_base", "CRYSTAL       0 HKL_base",
		"DATASET       0 HKL_base",
		"DCELL         0    30.1000   40.2000   50.3000   90.0000   90.0000   90.0000",
		"PROJECT       1 p", "CRYSTAL       1 c", "DATASET       1 d",
		"DCELL         1    30.1000   40.2000   50.3000   90.0000   90.0000   90.0000",
	};
	// Records written after END; the number after MTZHIST announces how many history lines follow.
	std::vector<std::string> later = {"MTZHIST   1", "made in a test"};
	bool end = true;
	bool endOfHeaders = true;
	// Runs on the assembled bytes, before any cut, so it can reach the binary preamble that no
	// text record covers.
	std::function<void(std::string &)> patch;
	// Final length in bytes; zero leaves the file whole.
	size_t cutTo = 0;
};

// Lays out the 80-byte preamble, the floats, then the header records. The defaults of Parts give
// an intact file, so each case changes only its own lie.
std::string bytes(const Parts &p)
{
	std::string b(80, '\0');
	b.replace(0, 4, "MTZ ");
	b[8] = 0x44;
	b[9] = 0x41;
	for (float f : p.rows)
	{
		b.append(reinterpret_cast<const char *>(&f), 4);
	}
	// The header position counts 4-byte words from one: 80 + 60 bytes are 35 words, so 36 is
	// stored. It has to be worked out before the records are appended.
	put32(b, 4, (int32_t)(b.size() / 4 + 1));
	for (const std::string &r : p.main) b += record(r);
	if (p.end) b += record("END");
	for (const std::string &r : p.later) b += record(r);
	if (p.endOfHeaders) b += record("MTZENDOFHEADERS");
	if (p.patch) p.patch(b);
	if (p.cutTo > 0) b.resize(p.cutTo);
	return b;
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before the path is handed to a reader.
std::string write(const std::string &name, const std::string &content)
{
	std::string path = scratch(name);
	std::ofstream(path, std::ios::binary) << content;
	return path;
}

// Replaces the record that starts with `key`.
void set_record(Parts &p, const std::string &key, const std::string &text)
{
	for (std::string &r : p.main)
	{
		// This is a prefix match and the first hit wins, so a key must be long enough to single
		// out its record: "SYM" would hit SYMINF before the operators.
		if (r.compare(0, key.size(), key) == 0)
		{
			r = text;
			return;
		}
	}
	// Without this failure a mistyped key would leave the headers intact and the case would test
	// nothing.
	ADD_FAILURE() << "no record " << key;
}

// One way of spoiling an intact file. The name also becomes the file name, which is how the test
// sees that the error names the file.
struct Hostile
{
	const char *name;
	std::function<void(Parts &)> make;
	const char *says; // part of the error
};

// Byte where the first header record begins: 80 + 4 x 15 = 140 for the default rows.
size_t header_start(const Parts &p)
{
	return 80 + 4 * p.rows.size();
}
}

TEST(HostileMtz, IntactFileReadsEveryReflection)
{
	std::string path = write("intact.mtz", bytes(Parts()));
	EXPECT_EQ(MtzFile(path).cursoryLook(),
	          File::Reflections | File::UnitCell | File::Symmetry);

	MtzFile file(path);
	file.parse();
	const std::vector<Reflection> &r = file.reflections();
	ASSERT_EQ(r.size(), 3u);
	const int hkl[3][3] = {{1, 2, 3}, {-4, 0, 7}, {0, 0, 2}};
	const float f[3] = {10.5f, 20.25f, 30};
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(r[i].h, hkl[i][0]);
		EXPECT_EQ(r[i].k, hkl[i][1]);
		EXPECT_EQ(r[i].l, hkl[i][2]);
		EXPECT_EQ(r[i].f, f[i]);
		// A flag of 0 marks the free set, so the first and third rows are free and the middle one
		// is not.
		EXPECT_EQ(r[i].free, i != 1);
	}
	EXPECT_EQ(file.spaceGroupName(), "P 21 21 21");
}

// gemmi's own history reader runs past its line buffer on these.
TEST(HostileMtz, BlankAndIndentedHistoryLinesAreHarmless)
{
	Parts p;
	// After padding, the empty line and the one of three blanks are the same 80 blanks on disk.
	p.later = {"MTZHIST   3", "", "          indented", "   "};
	MtzFile file(write("history.mtz", bytes(p)));
	file.parse();
	EXPECT_EQ(file.reflections().size(), 3u);
}

TEST(HostileMtz, LyingHeadersAreRefused)
{
	const Hostile cases[] = {
		{"more_columns", [](Parts &p) {
			set_record(p, "NCOL", "NCOL        6            3        0"); },
		 "columns"},
		{"more_reflections", [](Parts &p) {
			set_record(p, "NCOL", "NCOL        5       100000        0"); },
		 "more than the file holds"},
		{"huge_reflections", [](Parts &p) {
			// Five columns times this count is over ten thousand million, so the product itself
			// does not fit 32 bits.
			set_record(p, "NCOL", "NCOL        5   2147483647        0"); },
		 "more than the file holds"},
		{"negative_reflections", [](Parts &p) {
			set_record(p, "NCOL", "NCOL        5           -3        0"); },
		 "negative"},
		{"overflowing_count", [](Parts &p) {
			set_record(p, "NCOL", "NCOL        5  99999999999        0"); },
		 "does not fit an integer"},
		{"more_batches", [](Parts &p) {
			set_record(p, "NCOL", "NCOL        5            3        2"); },
		 "batches"},
		{"batch_words_overflow", [](Parts &p) {
			// The two large counts add up to 4294967294, which wraps to -2 in 32 bits. The stated
			// total of -2 would therefore agree with a sum made in plain ints.
			set_record(p, "NCOL", "NCOL        5            3        1");
			p.later = {"MTZBATS", "BH     1 -2 2147483647 2147483647",
			           "TITLE x", "BHCH PHI"}; },
		 "word counts"},
		{"negative_offset", [](Parts &p) {
			p.patch = [](std::string &b) { put32(b, 4, -5); }; },
		 "header offset"},
		{"offset_past_end", [](Parts &p) {
			p.patch = [](std::string &b) { put32(b, 4, 1 << 30); }; },
		 "header offset"},
		{"overflowing_long_offset", [](Parts &p) {
			p.patch = [](std::string &b) {
				// A short offset of -1 goes with a 64-bit offset at byte 12. That one is a count
				// of words, and turning it into bytes, times four, overflows 64 bits.
				put32(b, 4, -1);
				put64(b, 12, INT64_MAX / 2);
			}; },
		 "header offset"},
		{"offset_into_preamble", [](Parts &p) {
			// Word 3, counted from one, starts at byte 8, inside the 80-byte preamble.
			p.patch = [](std::string &b) { put32(b, 4, 3); }; },
		 "header offset"},
		{"no_end_record", [](Parts &p) { p.end = false; p.later.clear();
			p.endOfHeaders = false; },
		 "END record"},
		{"cut_before_end", [](Parts &p) {
			// 140 + 800 + 17 = 957 bytes, which ends the file 17 bytes into the first COLUMN
			// record.
			p.cutTo = header_start(p) + 80 * 10 + 17; },
		 "END record"},
		{"unterminated_headers", [](Parts &p) { p.endOfHeaders = false; },
		 "MTZENDOFHEADERS"},
		{"history_past_end", [](Parts &p) { p.later = {"MTZHIST  30", "x"};
			p.endOfHeaders = false; },
		 "MTZENDOFHEADERS"},
		{"too_many_history_lines", [](Parts &p) {
			// Unlike the case above, the closing record is present here, so the count of lines has
			// to be refused for its own sake.
			p.later = {"MTZHIST 999"}; },
		 "history"},
		{"symmetry_count", [](Parts &p) {
			set_record(p, "SYMINF", "SYMINF 2000000000 4 P 19 'P 21 21 21' PG222"); },
		 "symmetry operators"},
		{"symmetry_number", [](Parts &p) {
			// The key names the identity operator in full, since "SYMM" alone would not show which
			// of the four is meant.
			set_record(p, "SYMM X,Y,Z", "SYMM X+99999999999999999999,Y,Z"); },
		 "overlong number"},
		{"dataset_count", [](Parts &p) {
			set_record(p, "NDIF", "NDIF 2000000000"); },
		 "datasets"},
		{"high_byte_keyword", [](Parts &p) {
			// The escape stops at the O, so the record starts with the single byte 0xE9, which is
			// negative where char is signed.
			set_record(p, "SORT", "\xe9ORT    0   0   0   0   0"); },
		 "text keyword"},
		{"no_preamble", [](Parts &p) {
			p.patch = [](std::string &b) { b[0] = 'X'; }; },
		 "preamble"},
		{"too_short", [](Parts &p) { p.cutTo = 40; }, "preamble"},
	};

	for (const Hostile &c : cases)
	{
		SCOPED_TRACE(c.name);
		Parts p;
		c.make(p);
		std::string path = write(std::string(c.name) + ".mtz", bytes(p));
		// This stands outside the try block, so the look has to answer Nothing by its return
		// value; a throw would end the whole test.
		EXPECT_EQ(MtzFile(path).cursoryLook(), File::Nothing);

		MtzFile file(path);
		try
		{
			file.parse();
			ADD_FAILURE() << "read without error";
		}
		catch (const std::runtime_error &err)
		{
			std::string what = err.what();
			EXPECT_NE(what.find(c.name), std::string::npos) << what;
			EXPECT_NE(what.find(c.says), std::string::npos) << what;
		}
		// A refused file must not leave partly read rows behind.
		EXPECT_TRUE(file.reflections().empty());
	}
}

// Floats of the index columns become ints only when they are in range.
TEST(HostileMtz, MillerIndicesOutOfRangeAreRefused)
{
	// The first four cannot be converted to int at all. 10001 could be, so it shows that a limit
	// on size applies too; 9000 passes in the next test.
	const float values[] = {1e30f, -1e30f, NAN, INFINITY, 10001.f};
	for (float v : values)
	{
		SCOPED_TRACE(v);
		Parts p;
		p.rows[5] = v;
		std::string path = write("index.mtz", bytes(p));
		MtzFile file(path);
		try
		{
			file.parse();
			ADD_FAILURE() << "read without error";
		}
		catch (const std::runtime_error &err)
		{
			std::string what = err.what();
			EXPECT_NE(what.find("index.mtz row 2"), std::string::npos) << what;
			EXPECT_NE(what.find("Miller index"), std::string::npos) << what;
		}
	}
}

// Indices within range may still ask for a grid far beyond memory.
TEST(HostileMtz, ReflectionGridBeyondMemoryIsRefused)
{
	Parts p;
	p.rows = {9000, 9000, 9000, 1, 0};
	// The record has to follow the single row above, or parsing would refuse the file before any
	// grid is asked for.
	set_record(p, "NCOL", "NCOL        5            1        0");
	std::string path = write("huge_grid.mtz", bytes(p));
	MtzFile file(path);
	file.parse();
	ASSERT_EQ(file.reflections().size(), 1u);

	try
	{
		// Holding both 9000 and -9000 takes at least 18001 points along each axis, nearly six
		// million million voxels. The refusal has to come from here, as the parse above succeeded.
		std::unique_ptr<Diffraction> grid(diffraction_data(file));
		ADD_FAILURE() << "made a grid";
	}
	catch (const std::runtime_error &err)
	{
		std::string what = err.what();
		EXPECT_NE(what.find("huge_grid.mtz"), std::string::npos) << what;
		EXPECT_NE(what.find("voxels"), std::string::npos) << what;
	}
}
