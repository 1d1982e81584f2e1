/*
 * Checks the text, path and disk helpers of FileReader.h, mostly by running tables of inputs
 * against exact expected outputs. The text and path tests work on strings alone and need no setup.
 * The disk tests share a fixture that makes a temporary folder the working directory, so each test
 * starts with no files and may use short relative names. Error tests compare whole message texts,
 * so rewording a message in the helpers means changing it here too.
 */
#include "core/utils/FileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using Pieces = std::vector<std::string>;

TEST(FileReaderText, SplitKeepsEveryEmptyPiece)
{
	struct Case { std::string in; char c; Pieces out; };
	// The number of pieces is the number of separators plus one: "a,b," holds two commas and gives
	// three pieces, the last one empty. By the same rule an empty string gives one empty piece,
	// not an empty list.
	const Case cases[] = {
		{"", ',', {""}},
		{"a,b,", ',', {"a", "b", ""}},
		{",", ',', {"", ""}},
		{"a,,b", ',', {"a", "", "b"}},
		{"abc", ',', {"abc"}},
		{"x y z", ' ', {"x", "y", "z"}},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(split(c.in, c.c), c.out) << "'" << c.in << "'";
	}
}

TEST(FileReaderText, SplitIntoVectorAppendsBehindExistingPieces)
{
	Pieces out = {"kept"};
	Pieces &ret = split("a,b", ',', out);
	// Comparing addresses shows that the returned reference is the caller's own vector and not a
	// copy of it.
	EXPECT_EQ(&ret, &out);
	EXPECT_EQ(out, (Pieces{"kept", "a", "b"}));
}

// Each in-place cleaning function against its table of inputs.
TEST(FileReaderText, InPlaceCleaning)
{
	struct Case
	{
		const char *name;
		// A plain function pointer lets one table drive every helper that edits its string in
		// place.
		void (*fn)(std::string &);
		std::string in;
		std::string out;
	};

	const std::string bom = "\xEF\xBB\xBF";
	// The rows fix the limits of each function. Trimming takes spaces only, so a leading tab or a
	// trailing line break stays. Quotes go only when both ends have one, except that a lone quote
	// becomes empty. The byte order mark is removed only when all three bytes stand at the very
	// start.
	const Case cases[] = {
		{"trim", trim, "  a b  ", "a b"},
		{"trim", trim, "\ta ", "\ta"},
		{"trim", trim, "   ", ""},
		{"trim", trim, "", ""},
		{"trim", trim, "a\r\n ", "a\r\n"},
		{"remove_quotes", remove_quotes, "\"", ""},
		{"remove_quotes", remove_quotes, "\"\"", ""},
		{"remove_quotes", remove_quotes, "\"a", "\"a"},
		{"remove_quotes", remove_quotes, "a\"", "a\""},
		{"remove_quotes", remove_quotes, "\"ALA\"", "ALA"},
		{"remove_quotes", remove_quotes, "", ""},
		{"defenestrate", defenestrate, "a\r\nb\r", "a\nb"},
		{"defenestrate", defenestrate, "\r\r", ""},
		{"debom", debom, bom, ""},
		{"debom", debom, bom + ">seq", ">seq"},
		{"debom", debom, "\xEF\xBB", "\xEF\xBB"},
		{"debom", debom, "x" + bom, "x" + bom},
		{"escape_filename", escape_filename, "my file", "my\\ file"},
		{"escape_filename", escape_filename, " a  b", "\\ a\\ \\ b"},
		{"to_lower", to_lower, "AbC1-\xC9", "abc1-\xC9"},
		{"to_upper", to_upper, "aBc1-", "ABC1-"},
	};

	for (const Case &c : cases)
	{
		// The functions change their argument, so each gets a copy and the original input remains
		// for the failure message.
		std::string s = c.in;
		c.fn(s);
		EXPECT_EQ(s, c.out) << c.name << " of '" << c.in << "'";
	}
}

TEST(FileReaderText, AlphabeticalAndCounting)
{
	// Spaces count as alphabetical and an empty string passes, while digits, hyphens and bytes
	// outside ASCII do not.
	EXPECT_TRUE(is_str_alphabetical("Ala Gly"));
	EXPECT_TRUE(is_str_alphabetical(""));
	EXPECT_FALSE(is_str_alphabetical("C1"));
	EXPECT_FALSE(is_str_alphabetical("a-b"));
	EXPECT_FALSE(is_str_alphabetical("caf\xE9"));

	EXPECT_EQ(count_chars("a/b/c", '/'), 2u);
	EXPECT_EQ(count_chars("", '/'), 0u);
}

TEST(FileReaderText, NumberFormatting)
{
	struct Case { double v; int n; std::string out; };
	// A positive count fixes the decimals, and -1 gives six of them. Zero means the stream's
	// default format with six significant digits, which is why 1234567 turns into 1.23457e+06 and
	// 1.0 into a bare 1.
	const Case cases[] = {
		{1.0, 3, "1.000"},
		{1.0, -1, "1.000000"},
		{1.0, 0, "1"},
		{3.14159, 2, "3.14"},
		{2.5, 0, "2.5"},
		{1234567, 0, "1.23457e+06"},
		{-0.125, 1, "-0.1"},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(f_to_str(c.v, c.n), c.out) << c.v << " with " << c.n;
	}
}

TEST(FileReaderText, CorrelationDifferenceBars)
{
	struct Case { double x; int width; std::string out; };
	const double nan = std::nan("");
	const double inf = std::numeric_limits<double>::infinity();
	// Each bar starts with one space, then minus signs for positive values and plus signs for
	// negative ones: 0.25 gives two marks. A positive width caps the marks and pads them to 20
	// columns, so 0.99 at width 3 is three marks and 17 spaces. Without a positive width there is
	// no padding and the cap is 1000, which keeps infinity finite. NaN draws no marks.
	const Case cases[] = {
		{0.25, 5, " --" + std::string(18, ' ')},
		{-0.25, 0, " ++"},
		{0.99, 3, " ---" + std::string(17, ' ')},
		{nan, 0, " "},
		{nan, 4, " " + std::string(20, ' ')},
		{-3.0, 25, " " + std::string(25, '+')},
		{inf, 0, " " + std::string(1000, '-')},
		{500, -1, " " + std::string(1000, '-')},
	};

	for (const Case &c : cases)
	{
		std::ostringstream ss;
		std::ostream *ret = print_cc_diff(&ss, c.x, c.width);
		EXPECT_EQ(ret, &ss);
		EXPECT_EQ(ss.str(), c.out) << c.x << " width " << c.width;
	}
}

TEST(FileReaderPaths, PartsOfPaths)
{
	struct Case
	{
		std::string in, path, file, base, baseWithPath, ext;
	};

	const Case cases[] = {
		{"dir/sub/name.ext", "dir/sub/", "name.ext", "name", "dir/sub/name", "ext"},
		{"name", "", "name", "name", "name", ""},
		{"/name", "/", "name", "name", "/name", ""},
		{"dir/", "dir/", "", "", "dir/", ""},
		{"archive.tar.gz", "", "archive.tar.gz", "archive.tar", "archive.tar", "gz"},
		{"name.", "", "name.", "name", "name", ""},
		{".hidden", "", ".hidden", ".hidden", ".hidden", "hidden"},
		{"old.2/model", "old.2/", "model", "model", "old", ""},
		{"a/.cfg", "a/", ".cfg", ".cfg", "a/", "cfg"},
		{"", "", "", "", "", ""},
	};

	for (const Case &c : cases)
	{
		EXPECT_EQ(getPath(c.in), c.path) << c.in;
		EXPECT_EQ(getFilename(c.in), c.file) << c.in;
		EXPECT_EQ(getBaseFilename(c.in), c.base) << c.in;
		EXPECT_EQ(getBaseFilenameWithPath(c.in), c.baseWithPath) << c.in;
		EXPECT_EQ(getExtension(c.in), c.ext) << c.in;
	}
}

// Runs each test inside a fresh scratch folder, so relative names that the
// helpers create land there.
class FileReaderDisk : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// This has to be a writable array, because mkdtemp puts the name it chose over the six X
		// characters.
		char templ[] = "/tmp/kelvo_file_reader_XXXXXX";
		ASSERT_NE(mkdtemp(templ), nullptr);
		_scratch = templ;
		char here[4096];
		ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
		_previous = here;
		ASSERT_EQ(chdir(_scratch.c_str()), 0);
	}

	void TearDown() override
	{
		// The test leaves the scratch folder before deleting it. If that fails, the assertion
		// returns at once and the rm command is not reached.
		ASSERT_EQ(chdir(_previous.c_str()), 0);
		std::string cmd = "rm -rf '" + _scratch + "'";
		ASSERT_EQ(system(cmd.c_str()), 0);
	}

	void writeFile(const std::string &name, const std::string &contents)
	{
		// Binary mode keeps line endings as given, and the stream closes on return, so the
		// contents are on disk before the test reads them.
		std::ofstream f(name, std::ios::binary);
		f << contents;
	}

	std::string _scratch;
	std::string _previous;
};

TEST_F(FileReaderDisk, WholeFileIsReadByteForByte)
{
	std::string contents("line one\r\nline two\n\0binary\xFF", 26);
	writeFile("input.txt", contents);
	EXPECT_EQ(get_file_contents("input.txt"), contents);

	writeFile("empty.txt", "");
	EXPECT_EQ(get_file_contents("empty.txt"), "");
}

TEST_F(FileReaderDisk, MissingFileIsReportedAndThrown)
{
	const std::string text = "Could not get file contents for file missing.txt";

	testing::internal::CaptureStdout();
	try
	{
		get_file_contents("missing.txt");
		// This failure does not end the test, so the capture begun above is still collected below.
		ADD_FAILURE() << "no exception";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_EQ(std::string(err.what()), text);
	}
	EXPECT_EQ(testing::internal::GetCapturedStdout(), text + "\n");

	// A folder is not a file to read.
	mkdir("folder", 0775);
	// Opening a folder for reading can succeed on Linux, so a successful open is not enough to
	// tell a file from a folder.
	EXPECT_THROW(get_file_contents("folder"), std::runtime_error);
}

TEST_F(FileReaderDisk, ExistenceAndFolders)
{
	writeFile("file.txt", "x");
	mkdir("folder", 0775);

	EXPECT_TRUE(file_exists("file.txt"));
	EXPECT_TRUE(file_exists("folder"));
	EXPECT_FALSE(file_exists("nothing"));

	EXPECT_FALSE(is_directory("file.txt"));
	EXPECT_TRUE(is_directory("folder"));
	EXPECT_FALSE(is_directory("nothing"));
}

TEST_F(FileReaderDisk, FolderCreationAcceptsOneLevelDown)
{
	std::string path = "models/";
	// The argument is passed by reference and loses its trailing slash, so callers can append "/"
	// themselves afterwards.
	check_path_and_make(path);
	EXPECT_EQ(path, "models");
	EXPECT_TRUE(is_directory("models"));

	struct stat st;
	ASSERT_EQ(stat("models", &st), 0);
	// The mask can only be read by setting it, so it is set to zero and put back at once. With a
	// mask of 022 the expected mode is 0755.
	mode_t mask = umask(0);
	umask(mask);
	EXPECT_EQ(st.st_mode & 0777, 0775 & ~mask);

	// Already there: nothing happens.
	EXPECT_NO_THROW(check_path_and_make(path));

	std::string below = "models/run";
	check_path_and_make(below);
	EXPECT_TRUE(is_directory("models/run"));

	std::string empty;
	EXPECT_NO_THROW(check_path_and_make(empty));
	EXPECT_EQ(empty, "");
}

TEST_F(FileReaderDisk, FolderCreationRefusals)
{
	const std::string tooDeep = "Please no more than one subdirectory down.\n"
	"I cannot cope with such complexities.";
	const std::string stops = "If you are going to add a path, please don't "
	"\nuse full stops (periods), it is dangerous for your filesystem.";
	const std::string slash = "If you are going to add a path, please don't "
	"\nstart with a forwardslash. I don't want to be \nresponsible for "
	"ruining your filesystem.";
	const std::string isFile = "This path already exists as a file and I "
	"refuse\nto overwrite it. Please choose another name.";

	writeFile("taken", "x");

	struct Case { std::string in; std::string text; };
	// The rows also fix the order of the checks. "/a/b" is refused for its depth, not its leading
	// slash, so depth comes first. "/abs/" gets the slash message, so the trailing slash is
	// dropped before depth is counted.
	const Case cases[] = {
		{"a/b/c", tooDeep},
		{"/a/b", tooDeep},
		{"a/b/c/", tooDeep},
		{"run.2", stops},
		{"..", stops},
		{"/abs", slash},
		{"/abs/", slash},
		{"taken", isFile},
		{"taken/", isFile},
	};

	for (const Case &c : cases)
	{
		std::string path = c.in;
		try
		{
			check_path_and_make(path);
			ADD_FAILURE() << "no exception for '" << c.in << "'";
		}
		catch (const std::runtime_error &err)
		{
			EXPECT_EQ(std::string(err.what()), c.text) << c.in;
		}
	}

	// A refusal must come before anything is created.
	EXPECT_FALSE(file_exists("a"));
	EXPECT_FALSE(file_exists("run.2"));
}

// A folder that cannot be made must not pass for one that was.
TEST_F(FileReaderDisk, FolderThatCannotBeMadeIsReported)
{
	std::string orphan = "absent/child";
	EXPECT_THROW(check_path_and_make(orphan), std::runtime_error);
	EXPECT_FALSE(file_exists("absent"));

	writeFile("plain", "x");
	std::string underFile = "plain/child";
	EXPECT_THROW(check_path_and_make(underFile), std::runtime_error);
}

TEST_F(FileReaderDisk, FreeNamesAreFoundWithoutCreatingThem)
{
	mkdir("out", 0775);
	// Numbering starts at 0 and the number goes in front of the file name, not in front of the
	// whole path.
	EXPECT_EQ(findNextFilename("out/model.pdb"), "out/0_model.pdb");
	writeFile("out/0_model.pdb", "x");
	writeFile("out/1_model.pdb", "x");
	EXPECT_EQ(findNextFilename("out/model.pdb"), "out/2_model.pdb");

	// A bare name stays in the working folder, never the root.
	EXPECT_EQ(findNextFilename("model.pdb"), "0_model.pdb");
	writeFile("0_model.pdb", "x");
	EXPECT_EQ(findNextFilename("model.pdb"), "1_model.pdb");
	EXPECT_FALSE(file_exists("1_model.pdb"));

	// Folder numbers start at 1 and are appended. A plain file called run2 also uses up its
	// number, so the next free name is run3.
	EXPECT_EQ(findNewFolder("run"), "run1");
	mkdir("run1", 0775);
	writeFile("run2", "x");
	EXPECT_EQ(findNewFolder("run"), "run3");
	EXPECT_FALSE(file_exists("run3"));
}

}
