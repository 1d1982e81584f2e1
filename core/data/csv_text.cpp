/*
 * Turns numbers and texts into CSV fields and parses CSV text back. Fixed notation uses integer
 * arithmetic for magnitudes below 10^12 and std::to_chars for larger ones, with six decimals
 * either way. Reading takes two steps: csv_records cuts the text into records with their quotes
 * intact, then csv_fields decodes one record. Both must agree on where a quote opens a field, or
 * quoted commas and newlines would split wrongly.
 */
#include "core/data/csv_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
	// "%f" of a finite number below 10^12 from its exact binary value:
	// the mantissa times 10^6, shifted by the exponent with the remainder
	// rounded half to even, as printf rounds.
	bool fast_fixed_text(double v, char *out, size_t *length)
	{
		// Below this limit the count of millionths stays under 10^18 and fits 64 bits. NaN fails
		// the comparison too.
		double a = std::fabs(v);
		if (!(a < 1e12))
		{
			return false;
		}
		uint64_t bits;
		std::memcpy(&bits, &a, sizeof(bits));
		int biased = (int)(bits >> 52);
		uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
		// Subnormals keep this exponent and have no implicit leading bit; normal numbers get both
		// adjusted below.
		int exponent = -1074;
		if (biased != 0)
		{
			mantissa |= uint64_t(1) << 52;
			exponent = biased - 1075;
		}

		// A float's value has few mantissa bits: without its trailing
		// zeros the product fits 64 bits.
		if (mantissa != 0)
		{
			// For example, 2.5 becomes mantissa 5 with exponent -1; 5000000 shifted right by 1
			// gives 2500000 millionths, printed as "2.500000".
			int zeros = __builtin_ctzll(mantissa);
			mantissa >>= zeros;
			exponent += zeros;
		}

		typedef unsigned __int128 Wide;
		Wide scaled = (Wide)mantissa * 1000000u;
		uint64_t millionths = 0;
		// A mantissa under 2^43 times 10^6 stays below 2^63, so plain 64-bit arithmetic cannot
		// overflow.
		if (mantissa < (uint64_t(1) << 43) && exponent < 0)
		{
			uint64_t narrow = mantissa * 1000000u;
			int shift = -exponent;
			// From a shift of 64 on, the product is less than half a millionth, so zero is the
			// rounded result.
			if (shift < 64)
			{
				millionths = narrow >> shift;
				uint64_t rest = narrow - (millionths << shift);
				uint64_t half = uint64_t(1) << (shift - 1);
				// 0.0078125 is a tie: 1000000 >> 7 is 7812 with rest 64, equal to half. 7812 is
				// even, so the text is "0.007812".
				if (rest > half || (rest == half && (millionths & 1)))
				{
					millionths++;
				}
			}
		}
		else if (exponent >= 0)
		{
			millionths = (uint64_t)(scaled << exponent);
		}
		else if (-exponent < 128)
		{
			int shift = -exponent;
			Wide whole = scaled >> shift;
			Wide rest = scaled - (whole << shift);
			Wide half = (Wide)1 << (shift - 1);
			if (rest > half || (rest == half && (whole & 1)))
			{
				whole++;
			}
			millionths = (uint64_t)whole;
		}

		char digits[32];
		char *end = digits + sizeof(digits);
		char *p = end;
		uint64_t fraction = millionths % 1000000u;
		uint64_t whole = millionths / 1000000u;
		for (int i = 0; i < 6; i++)
		{
			*--p = (char)('0' + fraction % 10);
			fraction /= 10;
		}
		*--p = '.';
		do
		{
			*--p = (char)('0' + whole % 10);
			whole /= 10;
		} while (whole > 0);
		// Taken from the sign bit, so negative zero prints as "-0.000000", as printf does.
		if (std::signbit(v))
		{
			*--p = '-';
		}
		*length = (size_t)(end - p);
		std::memcpy(out, p, *length);
		return true;
	}

	std::string number_text(double v, std::chars_format format)
	{
		if (!std::isfinite(v))
		{
			return std::to_string(v);
		}
		// Shortest exact text of the largest double in "%f" is 316 long.
		char buffer[400];
		std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer),
		                                       v, format, 6);
		if (r.ec != std::errc())
		{
			return std::to_string(v);
		}
		return std::string(buffer, r.ptr);
	}
}

std::string fixed_text(double v)
{
	char buffer[32];
	size_t length = 0;
	if (std::isfinite(v) && fast_fixed_text(v, buffer, &length))
	{
		return std::string(buffer, length);
	}
	return number_text(v, std::chars_format::fixed);
}

void fixed_append(std::string &line, double v)
{
	char buffer[32];
	size_t length = 0;
	if (std::isfinite(v) && fast_fixed_text(v, buffer, &length))
	{
		line.append(buffer, length);
		return;
	}
	line += number_text(v, std::chars_format::fixed);
}

std::string general_text(double v)
{
	// Six significant digits here, not six decimals: 1234567 gives "1.23457e+06".
	return number_text(v, std::chars_format::general);
}

namespace
{
	bool needs_quotes(const std::string &text)
	{
		if (text.empty())
		{
			return false;
		}
		if (text.front() == ' ' || text.back() == ' ' || text.front() == '\t'
		    || text.back() == '\t')
		{
			return true;
		}
		for (char c : text)
		{
			if (c == ',' || c == '"' || c == '\n' || c == '\r')
			{
				return true;
			}
		}
		return false;
	}
}

void csv_append(std::string &line, const std::string &text)
{
	if (!needs_quotes(text))
	{
		line += text;
		return;
	}

	line += '"';
	for (char c : text)
	{
		if (c == '"')
		{
			// Inner quotes are doubled: a"b is written as "a""b".
			line += '"';
		}
		line += c;
	}
	line += '"';
}

std::string csv_quote(const std::string &text)
{
	if (!needs_quotes(text))
	{
		return text;
	}
	std::string quoted;
	csv_append(quoted, text);
	return quoted;
}

std::vector<CsvField> csv_fields(const std::string &record)
{
	std::vector<CsvField> fields;
	size_t i = 0;
	const size_t n = record.size();

	// Runs at least once, so an empty record yields one empty field, and "a," yields two.
	while (true)
	{
		CsvField field;
		size_t start = i;
		while (i < n && (record[i] == ' ' || record[i] == '\t'))
		{
			i++;
		}

		if (i < n && record[i] == '"')
		{
			field.quoted = true;
			i++;
			while (i < n)
			{
				if (record[i] == '"')
				{
					if (i + 1 < n && record[i + 1] == '"')
					{
						field.text += '"';
						i += 2;
						continue;
					}
					i++;
					break;
				}
				field.text += record[i++];
			}

			// Stray text after the closing quote is kept, not lost.
			while (i < n && record[i] != ',')
			{
				if (record[i] != ' ' && record[i] != '\t')
				{
					field.text += record[i];
				}
				i++;
			}
		}
		else
		{
			// Blanks were skipped only to look for an opening quote; going back keeps them in an
			// unquoted field.
			i = start;
			while (i < n && record[i] != ',')
			{
				field.text += record[i++];
			}
		}

		fields.push_back(field);
		if (i >= n)
		{
			break;
		}
		i++; // the comma
	}

	return fields;
}

std::vector<std::string> csv_records(const std::string &text,
                                     size_t *unclosedLine)
{
	std::vector<std::string> records;
	std::string current;
	bool inQuotes = false;
	bool fieldStart = true;
	size_t line = 1;
	size_t quoteLine = 0;

	for (size_t i = 0; i < text.size(); i++)
	{
		char c = text[i];
		if (inQuotes)
		{
			if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
			{
				// The pair is copied whole, so it does not end the quoted part and csv_fields can
				// still reduce it to one quote.
				current += "\"\"";
				i++;
				continue;
			}
			if (c == '"')
			{
				inQuotes = false;
			}
			if (c == '\n')
			{
				// Newlines inside quotes count as well, which keeps quoteLine a true line number
				// in the text.
				line++;
			}
			current += c;
			continue;
		}

		if (c == '\n')
		{
			records.push_back(current);
			current.clear();
			fieldStart = true;
			line++;
			continue;
		}

		// A quote opens a quoted field only at the start of a field.
		if (c == '"' && fieldStart)
		{
			inQuotes = true;
			quoteLine = line;
		}

		if (c == ',')
		{
			fieldStart = true;
		}
		else if (c != ' ' && c != '\t')
		{
			// Blanks leave fieldStart set, because csv_fields also accepts them before an opening
			// quote.
			fieldStart = false;
		}
		current += c;
	}

	// Keeps a last record without a newline; a final newline adds no empty record, though a blank
	// line earlier does.
	if (!current.empty())
	{
		records.push_back(current);
	}

	if (unclosedLine)
	{
		*unclosedLine = inQuotes ? quoteLine : 0;
	}
	return records;
}
