// Letters, table files and table errors as each edition gives them.
#include "earlier_edition_fixture.h"

#include "Column.h"

#include "core/data/DataFloat.h"
#include "core/data/TypedData.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{

// Returns the table's file text under whichever edition is in force at the moment of the call, by
// writing it out and reading it back whole. The process id in the name keeps test programs running
// side by side from overwriting each other's file.
std::string written(TypedData<DataFloat, Column> &t)
{
	std::string path = ::testing::TempDir() + "/earlier_table_"
	                   + std::to_string(getpid()) + ".csv";
	t.write(path);
	std::ifstream f(path);
	std::stringstream ss;
	ss << f.rdbuf();
	std::remove(path.c_str());
	return ss.str();
}

// Gives the text of a std::runtime_error thrown by the call, or an empty string when nothing is
// thrown. Other exception types pass through and fail the test.
std::string message_of(const std::function<void()> &act)
{
	try
	{
		act();
	}
	catch (const std::runtime_error &err)
	{
		return err.what();
	}
	return "";
}

}

TEST(EarlierEdition, ModifiedResiduesHaveNoLetterOfTheirOwn)
{
	struct Case
	{
		const char *code;
		const char *letter;        // Residue::one_letter_code, current
		const char *earlierLetter;
		char inSequence;           // Sequence::str, current
		char earlierInSequence;
	} cases[] = {
	    {"ALA", "A", "A", 'A', 'A'},
	    {"MSE", "m", "X", 'M', 'X'},  // selenomethionine: lower case
	    {"SEP", "s", "X", 'S', 'X'},
	    {"HOH", "X", "X", 'X', 'X'},  // no letter at all
	    {"QQQ", "X", "X", 'X', 'X'},  // not in the table
	};

	Sequence seq;
	for (const Case &c : cases)
	{
		// Numbers run from 1 in table order. The sequence is built once, under the current
		// edition, so any later difference comes from str() itself.
		seq += Residue(ResidueId((int)seq.size() + 1), c.code, "A");
	}
	std::string current, earlier;
	for (size_t i = 0; i < std::size(cases); i++)
	{
		const Case &c = cases[i];
		Residue r(ResidueId(1), c.code, "A");
		EXPECT_EQ(r.one_letter_code(), c.letter) << c.code;
		{
			// The inner scope ends the earlier edition before the next row's current letter is
			// checked.
			EarlierEdition edition;
			EXPECT_EQ(r.one_letter_code(), c.earlierLetter) << c.code;
		}
		current += c.inSequence;
		earlier += c.earlierInSequence;
	}
	EXPECT_EQ(seq.str(), current);
	{
		EarlierEdition edition;
		EXPECT_EQ(seq.str(), earlier);
	}
	// Asking again shows that the earlier reading left nothing behind in the sequence.
	EXPECT_EQ(seq.str(), current);
}

TEST(EarlierEdition, TablesNameUnnamedColumnsAndRowsByIndex)
{
	TypedData<DataFloat, Column> t(3);
	t.addHeaders({"a", "", "c"});
	t.addArray("first", {1.f, 2.f, 3.f});
	t.addArray("", {4.f, 5.f, 6.f});

	std::string current = written(t);
	std::string earlier;
	std::string earlierMessage;
	{
		EarlierEdition edition;
		earlier = written(t);
		// Three headers already fill the three columns, so a fourth is refused; the message is
		// taken inside the scope because its wording depends on the edition.
		earlierMessage = message_of([&] { t.addHeaders({"d"}); });
	}
	EXPECT_EQ(current.substr(0, current.find('\n')), ",a,,c,");
	// Indices count from 0, so the empty middle header becomes col1, and the empty second row
	// becomes vec1 below.
	EXPECT_EQ(earlier.substr(0, earlier.find('\n')), ",a,col1,c,");

	// Rows keep their values; only the missing names differ.
	std::string currentRows = current.substr(current.find('\n') + 1);
	std::string earlierRows = earlier.substr(earlier.find('\n') + 1);
	EXPECT_EQ(currentRows.substr(currentRows.find('\n') + 1).substr(0, 1), ",");
	EXPECT_EQ(earlierRows.substr(earlierRows.find('\n') + 1).substr(0, 5), "vec1,");
	EXPECT_EQ(currentRows.substr(0, currentRows.find('\n')),
	          earlierRows.substr(0, earlierRows.find('\n')));

	EXPECT_EQ(earlierMessage, "Too many headers for DataGroup");
	EXPECT_EQ(message_of([&] { t.addHeaders({"d"}); }),
	          "Too many headers for TypedData");
	// Both refused additions left the headers as they were.
	EXPECT_EQ(t.headerCount(), 3u);
}
