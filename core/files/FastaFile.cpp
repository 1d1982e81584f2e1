#include "core/files/FastaFile.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace
{
struct Record
{
	std::string name;
	std::string sequence;
};

// Returns false when the file cannot be opened. Text before the first
// header is returned in `stray`, so the caller can tell a file that is not
// FASTA from one that is.
bool read_records(const std::string &path, std::vector<Record> &records,
                  std::string &stray)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
	{
		return false;
	}

	std::string line;
	bool first = true;
	while (std::getline(in, line))
	{
		defenestrate(line);
		if (first)
		{
			debom(line);
			first = false;
		}

		if (!line.empty() && line[0] == '>')
		{
			records.push_back({line.substr(1), ""});
			continue;
		}

		// Wrapped sequence lines join their record; blanks are not letters.
		std::string &target = records.empty() ? stray : records.back().sequence;
		for (char c : line)
		{
			if (!isspace((unsigned char)c))
			{
				target += c;
			}
		}
	}
	return true;
}
}

File::Type FastaFile::cursoryLook()
{
	std::vector<Record> records;
	std::string stray;
	if (!read_records(toFilename(_filename), records, stray))
	{
		Line() << "Could not open file: " << _filename;
		return Nothing;
	}

	for (const Record &r : records)
	{
		if (!r.sequence.empty())
		{
			return Sequences;
		}
	}
	return Nothing;
}

void FastaFile::parse()
{
	std::vector<Record> records;
	std::string stray;
	if (!read_records(toFilename(_filename), records, stray))
	{
		throw std::runtime_error("Could not open file: " + _filename);
	}
	if (!stray.empty())
	{
		throw std::runtime_error(_filename + " is not a FASTA file: text "
		                         "comes before the first \">\" header line");
	}
	if (records.empty())
	{
		throw std::runtime_error(_filename + " holds no FASTA sequence "
		                         "(no \">\" header line)");
	}

	for (const Record &r : records)
	{
		_sequences[r.name] = r.sequence;
	}
}
