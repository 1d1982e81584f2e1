// Coordinate files with bytes that are not text: a lone high byte, or any
// byte above 127 in a coordinate record, is refused with an error naming
// the file and the line; UTF-8 in a free-text record reads as before.
#include "files_fixtures.h"

#include "core/files/PdbFile.h"

#include <gtest/gtest.h>

namespace
{
const char *atoms =
"CRYST1   50.000   50.000   50.000  90.00  90.00  90.00 P 1           1\n"
"ATOM      1  N   GLY A   1      10.000  10.000  10.000  1.00 10.00           N\n"
"ATOM      2  CA  GLY A   1      11.450  10.000  10.000  1.00 10.00           C\n"
"ATOM      3  C   GLY A   1      12.000  11.400  10.000  1.00 10.00           C\n"
"ATOM      4  O   GLY A   1      11.300  12.400  10.000  1.00 10.00           O\n"
"END\n";

std::string with_line(const std::string &line)
{
	std::string text = atoms;
	return text.insert(text.find("ATOM      2"), line + "\n");
}

struct Case
{
	const char *name;
	std::string text;
	const char *line; // the line named in the error; null: reads
};
}

TEST(HostileText, HighBytesPassOnlyAsUtf8InFreeText)
{
	const Case cases[] = {
		{"lone_in_residue", [] {
			std::string t = atoms;
			size_t at = t.find("GLY A   1      11.450");
			t[at + 2] = '\xe9';
			return t; }(), "line 3"},
		{"lone_in_record_name", with_line("\xc1TOM"), "line 3"},
		{"lone_in_remark", with_line("REMARK   1 caf\xe9"), "line 3"},
		{"utf8_in_residue", [] {
			std::string t = atoms;
			size_t at = t.find("GLY A   1      12.000");
			t.replace(at, 3, "G\xc3\xa9");
			return t; }(), "line 4"},
		{"cut_utf8_in_remark", with_line("REMARK   1 caf\xc3"), "line 3"},
		{"utf8_in_remark", with_line("REMARK   1 caf\xc3\xa9 \xe2\x84\xab"),
		 nullptr},
		{"utf8_in_title", with_line("TITLE     \xce\xb1-HELIX"), nullptr},
	};

	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		std::string path = write_fixture(std::string(c.name) + ".pdb", c.text);
		PdbFile file(path);
		std::string what = error_of([&] { file.parse(); });
		if (c.line == nullptr)
		{
			EXPECT_EQ(what, "no error");
			EXPECT_EQ(file.atomCount(), 4u);
			continue;
		}

		EXPECT_NE(what.find(path), std::string::npos) << what;
		EXPECT_NE(what.find(c.line), std::string::npos) << what;
		EXPECT_NE(what.find("not text"), std::string::npos) << what;
		EXPECT_EQ(file.atomCount(), 0u);
		EXPECT_EQ(PdbFile(path).cursoryLook(), File::Nothing);
	}
}
