// One cell of a metadata row: its text, and that text read as a number.
// A text is a number when the C-locale reading takes all of it (leading
// blanks are skipped, trailing ones are not); the empty text is the number
// 0. Plain value; any thread on its own copy.
#ifndef KELVO_DATA_VALUE_H
#define KELVO_DATA_VALUE_H

#include <map>
#include <string>

struct Value
{
	std::string text;
	float number = 0;
	bool isNumber = true;

	Value() = default;
	Value(std::string t);
	Value(const char *t);
	// Fixed notation with six decimals: 2.5 has the text "2.500000".
	Value(float f);

	// Derives number and isNumber from the text again.
	void housekeeping();
};

// Only the left cell's flag decides: numbers are equal within 1e-6 (NaN
// never), texts byte for byte.
bool operator==(const Value &left, const Value &right);
inline bool operator!=(const Value &left, const Value &right)
{
	return !(left == right);
}

// A metadata row: key to cell, keys in byte order.
typedef std::map<std::string, Value> KeyValues;

// Same keys, and each cell of the left row equal to the right one's.
bool rows_equal(const KeyValues &left, const KeyValues &right);

#endif
