#include "core/data/csv_text.h"

#include <charconv>
#include <cmath>

namespace
{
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
	return number_text(v, std::chars_format::fixed);
}

std::string general_text(double v)
{
	return number_text(v, std::chars_format::general);
}

std::string csv_quote(const std::string &text)
{
	bool needs = text.find_first_of(",\"\n\r") != std::string::npos;
	needs = needs || (!text.empty() && (text.front() == ' '
	                                    || text.back() == ' '
	                                    || text.front() == '\t'
	                                    || text.back() == '\t'));
	if (!needs)
	{
		return text;
	}

	std::string quoted = "\"";
	for (char c : text)
	{
		if (c == '"')
		{
			quoted += '"';
		}
		quoted += c;
	}
	return quoted + "\"";
}

std::vector<CsvField> csv_fields(const std::string &record)
{
	std::vector<CsvField> fields;
	size_t i = 0;
	const size_t n = record.size();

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
			fieldStart = false;
		}
		current += c;
	}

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
