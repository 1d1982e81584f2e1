// Writing and splitting CSV text. Writing quotes a field that holds a
// comma, a double quote, a line break, or blanks at either end (which a
// reader would trim), doubling inner quotes. Splitting honours such quotes:
// a quoted field keeps its commas, line breaks and blanks.
#ifndef KELVO_DATA_CSV_TEXT_H
#define KELVO_DATA_CSV_TEXT_H

#include <string>
#include <vector>

std::string csv_quote(const std::string &text);
// Appends the field to a record as csv_quote writes it.
void csv_append(std::string &line, const std::string &text);

// A number as printf's "%f" writes it (std::to_string's text) and as
// "%g" does (a default stream's), without going through either.
std::string fixed_text(double v);
std::string general_text(double v);
// Appends fixed_text(v) to a record: a number never needs quoting.
void fixed_append(std::string &line, double v);

struct CsvField
{
	std::string text;
	bool quoted = false;
};

// The fields of one record. An unquoted field is kept as it stands; a
// quoted one loses its quotes and has doubled inner quotes made single
// (text after its closing quote is kept, blanks before it dropped). An
// empty record gives one empty field.
std::vector<CsvField> csv_fields(const std::string &record);

// Splits text into records at line feeds outside quotes; a final line feed
// ends the last record rather than starting an empty one. When a quote is
// still open at the end, `unclosedLine` receives the 1-based line on which
// that quoted field began, otherwise 0.
std::vector<std::string> csv_records(const std::string &text,
                                     size_t *unclosedLine);

#endif
