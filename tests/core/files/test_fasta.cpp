/*
 * Writes short FASTA texts to fixture files and checks what is read back. The first test parses
 * them directly and compares the whole map from record name to letters. The second goes through
 * the static functions of File, which judge a file by its ending and a look at its content, and
 * checks that unusable input yields either File::Nothing or an error naming the path.
 */
#include "core/files/FastaFile.h"
#include "core/files/File.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
typedef std::map<std::string, std::string> Named;

// Returns its own copy of the map, as the FastaFile is gone once the function ends.
Named parsed_fasta(const std::string &name, const std::string &content)
{
	FastaFile file(write_fixture(name, content));
	file.parse();
	return file.sequences();
}

// Ends each line with a newline, the last one included: the 76 letters of ubiquitin at width 60
// give lines of 60 and 16. Empty input gives an empty string, and width must not be 0 or the loop
// would never advance.
std::string wrapped(const std::string &letters, size_t width)
{
	std::string out;
	for (size_t i = 0; i < letters.size(); i += width)
	{
		out += letters.substr(i, width) + "\n";
	}
	return out;
}
}

TEST(FastaFile, ReadsRecordsWhateverTheirWrapping)
{
	// Hen lysozyme, 129 residues: three lines at 60 columns.
	const std::string lysozyme =
	"KVFGRCELAAAMKRHGLDNYRGYSLGNWVCAAKFESNFNTQATNRNTDGSTDYGILQINSRWWCNDGRTPGS"
	"RNLCNIPCSALLSSDITASVNCAKKIVSDGNGMNAWVAWRNRCKGTDVQAWIRGCRL";
	const std::string ubiquitin = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQ"
	                              "LEDGRTLSDYNIQKESTLHLVLRLRGG";

	struct Case { const char *what; std::string content; Named expected; };
	// The whole header after the '>' is the name, spaces and bars included. The byte-order mark
	// must not hide the first '>', and carriage returns must reach neither names nor letters.
	const Case cases[] =
	{
		{"one line", ">lysozyme\nKVFGRCELAAAMK\n", {{"lysozyme", "KVFGRCELAAAMK"}}},
		{"wrapped at 60", ">sp|P00698|LYSC_CHICK Lysozyme C\n" + wrapped(lysozyme, 60),
		 {{"sp|P00698|LYSC_CHICK Lysozyme C", lysozyme}}},
		{"several records keep their names",
		 ">ubiquitin\n" + wrapped(ubiquitin, 60) + "\n>lysozyme\n" + wrapped(lysozyme, 50),
		 {{"ubiquitin", ubiquitin}, {"lysozyme", lysozyme}}},
		{"byte-order mark, carriage returns, no final line end",
		 "\xEF\xBB\xBF>lysozyme\r\nKVFGRC\r\nELAAAMK", {{"lysozyme", "KVFGRCELAAAMK"}}},
		{"a later record of the same name wins",
		 ">a\nMKV\n>a\nGGG\n", {{"a", "GGG"}}},
		{"a record without letters", ">lysozyme\n\n", {{"lysozyme", ""}}},
	};
	for (const Case &c : cases)
	{
		// Whole maps are compared, so a surplus record fails just as a missing one does.
		EXPECT_EQ(parsed_fasta("case.fasta", c.content), c.expected) << c.what;
	}
}

TEST(FastaFile, LooksForNamedSequencesAndRefusesOtherFilesByName)
{
	struct Look { std::string content; File::Type type; };
	// A look wants a header and at least one letter. The second text is therefore Nothing here,
	// although parse() accepts such a record with empty letters.
	const Look looks[] =
	{
		{">lysozyme\nKVFGRC\nELAAAMK\n", File::Sequences},
		{">lysozyme\n\n", File::Nothing},
		{"lysozyme\nKVFGRCELAAAMK\n", File::Nothing},
		{"", File::Nothing},
	};
	for (const Look &l : looks)
	{
		std::string path = write_fixture("look.fasta", l.content);
		EXPECT_EQ(File::typeUnknown(path), l.type) << l.content;
		// Asking for PDB rules out a .fasta name whatever the file holds.
		EXPECT_EQ(File::typeUnknown(path, File::PDB), File::Nothing);
	}

	struct Bad { const char *name; std::string content; const char *says; };
	// Two messages are told apart: no content beyond white space, and content that does not begin
	// as FASTA. The binary text needs its explicit length of 4 because it starts with a null byte.
	const Bad bad[] =
	{
		{"empty.fasta", "", "holds no FASTA sequence"},
		{"blank.fasta", "\n\n  \n", "holds no FASTA sequence"},
		{"plain.fasta", "lysozyme\nKVFGRCELAAAMK\n", "is not a FASTA file"},
		{"model.fasta", std::string("HEADER    LYSOZYME\nATOM      1  N   LYS A   1\n"),
		 "is not a FASTA file"},
		{"binary.fasta", std::string("\x00\x01\x02\xff", 4), "is not a FASTA file"},
	};
	for (const Bad &b : bad)
	{
		std::string path = write_fixture(b.name, b.content);
		// Opening picks the class from the ending and does not reject the content; the error comes
		// from parse().
		std::unique_ptr<File> file(File::openUnknown(path));
		ASSERT_NE(dynamic_cast<FastaFile *>(file.get()), nullptr);
		std::string message = error_of([&] { file->parse(); });
		EXPECT_NE(message.find(path), std::string::npos) << message;
		EXPECT_NE(message.find(b.says), std::string::npos) << message;
	}

	// For an absent file loadUnknown throws, while typeUnknown prints the same message and answers
	// Nothing.
	const std::string missing = fixture_dir() + "/absent.fasta";
	EXPECT_EQ(error_of([&] { File::loadUnknown(missing); }),
	          "Could not open file: " + missing);
	testing::internal::CaptureStdout();
	EXPECT_EQ(File::typeUnknown(missing), File::Nothing);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Could not open file: " + missing + "\n");
}
