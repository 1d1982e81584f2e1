#include "core/files/CsvFile.h"
#include "core/data/csv_text.h"
#include "core/utils/FileReader.h"
#include "core/utils/utf8.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace
{
// A field as the table keeps it: blanks around an unquoted field go, a
// quoted field keeps what its quotes held; carriage returns go always.
std::string clean(const CsvField &field)
{
	std::string text = field.text;
	if (!field.quoted)
	{
		trim(text);
	}
	defenestrate(text);
	return text;
}

bool is_binary(const std::string &text)
{
	for (unsigned char c : text)
	{
		if (c == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t')
		    || c == 0x7f)
		{
			return true;
		}
	}
	return false;
}

bool read_all(const std::string &path, std::string &text)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
	{
		return false;
	}

	std::ostringstream ss;
	ss << in.rdbuf();
	text = ss.str();
	return true;
}
}

File::Type CsvFile::cursoryLook()
{
	std::ifstream in(toFilename(_filename), std::ios::binary);
	if (!in)
	{
		Line() << "Could not open file: " << _filename;
		return Nothing;
	}

	std::string line;
	std::getline(in, line);
	defenestrate(line);
	debom(line);
	if (line.empty())
	{
		return Nothing;
	}

	for (const CsvField &field : csv_fields(line))
	{
		std::string name = clean(field);
		if (name == "model" || name == "filename" || name == "molecule")
		{
			return Meta;
		}
	}
	return Nothing;
}

void CsvFile::processHeaders(std::string line)
{
	debom(line);
	_headers.clear();
	for (const CsvField &field : csv_fields(line))
	{
		_headers.push_back(clean(field));
	}
	// The earlier edition reports what it read as it goes.
	if (earlier_edition())
	{
		Line out;
		for (const std::string &header : _headers)
		{
			out << "header: " << header << ", ";
		}
	}
}

void CsvFile::processLine(std::string line)
{
	processLine(line, _metadata);
}

void CsvFile::processLine(std::string line, Metadata &into) const
{
	std::vector<CsvField> fields = csv_fields(line);
	KeyValues row;

	const bool earlier = earlier_edition();
	for (size_t i = 0; i < fields.size() && i < _headers.size(); i++)
	{
		if (earlier)
		{
			Line() << i << " " << _headers[i] << " - " << fields[i].text;
		}
		std::string text = clean(fields[i]);
		if (!text.empty())
		{
			row[_headers[i]] = Value(text);
		}
	}

	into.addKeyValues(row, true);
}

void CsvFile::parseFileContents()
{
	std::string text;
	if (!read_all(toFilename(_filename), text))
	{
		throw std::runtime_error("Could not open file: " + _filename);
	}

	if (is_binary(text))
	{
		throw std::runtime_error(_filename + " is not a CSV text file: it "
		                         "holds binary data");
	}

	// Every text of the table goes into the state file, which holds
	// UTF-8 only: a file in another encoding would make every later save
	// fail.
	size_t bad = utf8_invalid_at(text);
	if (bad != std::string::npos)
	{
		size_t line = 1 + std::count(text.begin(), text.begin() + bad, '\n');
		char hex[8];
		snprintf(hex, sizeof(hex), "0x%02X", (unsigned char)text[bad]);
		throw std::runtime_error(_filename + " is not UTF-8 text (byte "
		                         + std::string(hex) + " on line "
		                         + std::to_string(line) + "); save it as "
		                         "UTF-8 and add it again");
	}

	size_t unclosed = 0;
	std::vector<std::string> records = csv_records(text, &unclosed);
	if (unclosed > 0)
	{
		throw std::runtime_error(_filename + ": the quoted field opened on "
		                         "line " + std::to_string(unclosed)
		                         + " is never closed");
	}

	// Rows go into a table of their own first, so that a failure leaves
	// the file's table as it was.
	Metadata table;
	table.setSource(_filename);
	if (!records.empty())
	{
		processHeaders(records[0]);
	}
	for (size_t i = 1; i < records.size(); i++)
	{
		processLine(records[i], table);
	}

	_metadata = table;
}
