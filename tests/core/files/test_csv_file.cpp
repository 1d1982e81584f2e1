/*
 * Writes CSV texts to fixture files and checks how CsvFile turns them into Metadata rows, from the
 * first look at the header to merging tables into one master. Rows are found again by model, file
 * or molecule, and text_of() fetches a cell in a form that can be compared even when it is absent.
 * Other cases cover quoting, blanks, short and long rows, refusals that keep the old table, a
 * round trip through asCSV(), and number reading under a decimal-comma locale.
 */
#include "core/data/Metadata.h"
#include "core/files/CsvFile.h"
#include "files_fixtures.h"
#include "tests/core/data/decimal_comma.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Writes the text and parses it in one step. The caller owns the file and must keep it as long as
// it uses rows from table().
std::unique_ptr<CsvFile> parsed(const std::string &name,
                                const std::string &text)
{
	std::unique_ptr<CsvFile> file(new CsvFile(write_fixture(name, text)));
	file->parse();
	return file;
}

// A missing row or cell becomes a marker text, so a comparison fails with a readable message
// instead of following a null pointer.
std::string text_of(const KeyValues *row, const std::string &key)
{
	if (!row)
	{
		return "(no row)";
	}
	auto it = row->find(key);
	return it == row->end() ? "(no key)" : it->second.text;
}
}

TEST(CsvFile, FilesKeyedByFileModelOrMoleculeLandInTheMaster)
{
	// The three strings model, file and instance say how to look up the first row; the one left
	// non-empty is its key.
	struct Case
	{
		const char *name;
		const char *text;
		std::string model, file, instance, key;
	} cases[] = {
	    {"by_file.csv", "filename,resolution\na.pdb,1.8\nb.pdb,2.1\n",
	     "", "a.pdb", "", "resolution"},
	    {"by_model.csv", "\"model\",mass\nm1,1.8\nm2,2.1\n", "m1", "", "",
	     "mass"},
	    {"by_molecule.csv", "molecule,temperature\nm1_A,1.8\nm1_B,2.1\n",
	     "", "", "m1_A", "temperature"},
	};

	Metadata master;
	for (const Case &c : cases)
	{
		std::string path = write_fixture(c.name, c.text);
		// The kind is known from the header before anything is parsed, and the quotes around model
		// do not hide it.
		EXPECT_EQ(CsvFile(path).cursoryLook(), File::Meta) << c.name;
		EXPECT_EQ(File::typeUnknown(path), File::Meta) << c.name;

		std::unique_ptr<File> file(File::loadUnknown(path));
		// The cast gives null if another reader was chosen for the path. The pointer borrows from
		// file, which remains the owner.
		CsvFile *csv = dynamic_cast<CsvFile *>(file.get());
		ASSERT_NE(csv, nullptr);
		EXPECT_EQ(csv->table().rows().size(), 2u) << c.name;
		EXPECT_EQ(csv->table().source(), path);

		// metadata() hands over an object that the caller must delete, hence the unique_ptr;
		// table() above only lends its own.
		std::unique_ptr<Metadata> copy(csv->metadata());
		master += *copy;

		const KeyValues *row = c.instance.empty()
		                       ? master.values(c.model, c.file)
		                       : master.valuesForInstance(c.instance);
		ASSERT_NE(row, nullptr) << c.name;
		ASSERT_EQ(row->count(c.key), 1u) << c.name;
		const Value &v = row->at(c.key);
		EXPECT_TRUE(v.isNumber) << c.name;
		EXPECT_FLOAT_EQ(v.number, 1.8f) << c.name;
	}

	// Three files of two rows share no key, so the master holds 3 x 2 = 6 and nothing is merged
	// away.
	EXPECT_EQ(master.rows().size(), 6u);
	EXPECT_EQ(text_of(master.values("", "b.pdb"), "resolution"), "2.1");
	EXPECT_EQ(text_of(master.values("m2", ""), "mass"), "2.1");
	EXPECT_EQ(text_of(master.valuesForInstance("m1_B"), "temperature"), "2.1");
}

TEST(CsvFile, ReadsAwkwardLinesAsTheirFieldsSay)
{
	std::unique_ptr<CsvFile> f = parsed("awkward.csv",
	    "filename,gap,res,note\r\n"
	    "a.pdb,,2.0\r\n"                                // gap left out
	    "b.pdb,x,1.5,fine,extra,more\r\n"               // extras ignored
	    "c.pdb\r\n"                                     // short row
	    "d.pdb, spaced ,\"1,5\",\"say \"\"hi\"\", then\nleave\"\r\n"
	    "\r\n"                                          // an empty row
	    "e.pdb,\"\",\" kept \",\"\"\r\n");

	EXPECT_EQ(f->headers(),
	          (std::vector<std::string>{"filename", "gap", "res", "note"}));
	const Metadata &t = f->table();
	// The rows are a, b, c, d, the empty line and e. The line break inside d's quoted note does
	// not start another.
	ASSERT_EQ(t.rows().size(), 6u);

	const KeyValues *a = t.values("", "a.pdb");
	// An empty field leaves no cell at all, so a has just filename and res; the carriage return
	// ending its short row must not become a note.
	EXPECT_EQ(a->count("gap"), 0u);
	EXPECT_EQ(text_of(a, "res"), "2.0");
	EXPECT_EQ(a->size(), 2u) << "no carriage return makes a cell";

	const KeyValues *b = t.values("", "b.pdb");
	// Six fields meet four headers, and the two left over are dropped.
	EXPECT_EQ(b->size(), 4u);
	EXPECT_EQ(text_of(b, "note"), "fine");

	EXPECT_EQ(t.values("", "c.pdb")->size(), 1u);

	// A quoted comma stays in its field, and is no decimal comma.
	const KeyValues *d = t.values("", "d.pdb");
	// Blanks around an unquoted field are trimmed, while those inside quotes are kept, as the res
	// of e shows below.
	EXPECT_EQ(text_of(d, "gap"), "spaced");
	EXPECT_EQ(text_of(d, "res"), "1,5");
	EXPECT_FALSE(d->at("res").isNumber);
	EXPECT_EQ(text_of(d, "note"), "say \"hi\", then\nleave");

	// The empty line is a row of its own.
	int empty = 0;
	for (const KeyValues &r : t.rows())
	{
		// Adds 1 for a row without cells.
		empty += r.empty();
	}
	EXPECT_EQ(empty, 1);

	const KeyValues *e = t.values("", "e.pdb");
	// A quoted empty field counts as left out, just as an unquoted one does.
	EXPECT_EQ(e->count("gap"), 0u);
	EXPECT_EQ(text_of(e, "res"), " kept ");
	EXPECT_EQ(e->count("note"), 0u);
}

TEST(CsvFile, CleansHeadersAndKeepsTheirCase)
{
	std::string path = write_fixture("plain.csv",
	                                 "File,Resolution\na.pdb,1.8\n");
	// Header names are matched by case: File is not filename, so the look finds no metadata,
	// though parse() still reads the row.
	EXPECT_EQ(CsvFile(path).cursoryLook(), File::Nothing);
	std::unique_ptr<CsvFile> f = parsed("plain.csv",
	                                    "File,Resolution\na.pdb,1.8\n");
	ASSERT_EQ(f->table().rows().size(), 1u);
	// Taken by its place in the table, because its header is File and not the filename that the
	// other lookups rely on.
	EXPECT_EQ(text_of(&f->table().rows().front(), "File"), "a.pdb");

	// A byte-order mark and blanks around names are not part of them.
	std::string bom = "\xEF\xBB\xBF";
	std::string marked = bom + " filename , res \na.pdb,2\n";
	// The look has to strip the mark and the blanks as parse() does, or it would miss filename.
	EXPECT_EQ(CsvFile(write_fixture("bom.csv", marked)).cursoryLook(),
	          File::Meta);
	f = parsed("bom.csv", marked);
	EXPECT_EQ(f->headers(), (std::vector<std::string>{"filename", "res"}));
	EXPECT_EQ(text_of(f->table().values("", "a.pdb"), "res"), "2");
}

TEST(CsvFile, EmptyAndHeaderOnlyFilesHoldNoRows)
{
	for (const char *text : {"", "filename,res\n", "filename,res"})
	{
		std::string path = write_fixture("thin.csv", text);
		// The first character is the end mark only for the empty text. A header alone makes the
		// file metadata, with or without a line break after it.
		EXPECT_EQ(CsvFile(path).cursoryLook(),
		          *text ? File::Meta : File::Nothing);
		std::unique_ptr<CsvFile> f = parsed("thin.csv", text);
		EXPECT_TRUE(f->table().rows().empty()) << "\"" << text << "\"";
	}
}

TEST(CsvFile, RefusesWhatItCannotReadNamingTheFile)
{
	std::string absent = fixture_dir() + "/absent.csv";
	testing::internal::CaptureStdout();
	// The look prints its complaint and returns Nothing, whereas parse() below throws the same
	// words, without the line break.
	EXPECT_EQ(CsvFile(absent).cursoryLook(), File::Nothing);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Could not open file: " + absent + "\n");
	EXPECT_EQ(error_of([&] { CsvFile(absent).parse(); }),
	          "Could not open file: " + absent);

	std::string binary = "filename,res\na.pdb,";
	binary += "\x01\x02";
	// The NUL is pushed on its own because appending a literal would stop at it.
	binary.push_back('\0');
	binary.push_back('\x7f');
	std::string path = write_fixture("binary.csv", binary);
	EXPECT_EQ(error_of([&] { CsvFile(path).parse(); }),
	          path + " is not a CSV text file: it holds binary data");

	std::string open = write_fixture("open.csv",
	                                 "filename,note\na.pdb,ok\nb.pdb,\"never\nclosed\n");
	EXPECT_EQ(error_of([&] { CsvFile(open).parse(); }),
	          open + ": the quoted field opened on line 3 is never closed");

	// A failed read leaves what was read before.
	std::string again = write_fixture("again.csv", "filename,res\na.pdb,1\n");
	CsvFile file(again);
	file.parse();
	// The same path now holds a quote that is never closed, so the same object has to fail on its
	// second read.
	write_fixture("again.csv", "filename,res\n\"b.pdb,2\n");
	EXPECT_THROW(file.parse(), std::runtime_error);
	// The old row is still there, so a new table may replace the old one only after the whole text
	// has been read.
	EXPECT_EQ(file.table().rows().size(), 1u);
	EXPECT_EQ(text_of(file.table().values("", "a.pdb"), "res"), "1");
}

TEST(CsvFile, ReadsBackTheMetadataCsvWeWrite)
{
	Metadata m;
	// The cells need quoting for different reasons: a comma, quotes, a line break and outer
	// blanks. The next row has a comma in its key, and each row lacks keys of the other, so the
	// written table has gaps.
	m.addKeyValues({{"molecule", Value("m1_A")}, {"model", Value("m1")},
	                {"note", Value("bound, \"tight\"\nand slow")},
	                {"res", Value(1.5f)}, {"pad", Value(" x ")}}, true);
	m.addKeyValues({{"molecule", Value("m2_B")}, {"odd, key", Value("y")}},
	               true);

	// Anything asCSV() prints is captured and dropped; the text under test is the string it
	// returns.
	testing::internal::CaptureStdout();
	std::string csv = m.asCSV();
	testing::internal::GetCapturedStdout();
	std::unique_ptr<CsvFile> f = parsed("written.csv", csv);

	for (const char *id : {"m1_A", "m2_B"})
	{
		const KeyValues *wrote = m.valuesForInstance(id);
		const KeyValues *read = f->table().valuesForInstance(id);
		ASSERT_NE(read, nullptr) << id;
		EXPECT_TRUE(rows_equal(*wrote, *read)) << id;
		for (const auto &cell : *wrote)
		{
			// The texts are compared as well, so that 1.5, written from a number, must come back
			// with the same spelling.
			EXPECT_EQ(text_of(read, cell.first), cell.second.text);
		}
	}
}

TEST(CsvFile, ReadsNumbersWithPointsWhateverTheLocale)
{
	std::string path = write_fixture("points.csv",
	                                 "filename,res,odd\na.pdb,1.8,2.5e-1\n");
	// Has to stay in scope through the parse below, which must run while the decimal-comma locale
	// is in force.
	DecimalComma locale;
	// Not every machine has such a locale installed, and without one the test would prove nothing.
	if (!locale.active())
	{
		GTEST_SKIP() << "no locale with decimal commas could be set";
	}

	CsvFile file(path);
	file.parse();
	const KeyValues *row = file.table().values("", "a.pdb");
	ASSERT_NE(row, nullptr);
	EXPECT_TRUE(row->at("res").isNumber);
	// A reader that followed the locale would stop at the point and give 1 for 1.8; 2.5e-1 checks
	// the same with an exponent.
	EXPECT_FLOAT_EQ(row->at("res").number, 1.8f);
	EXPECT_FLOAT_EQ(row->at("odd").number, 0.25f);
}
