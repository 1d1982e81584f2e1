#ifndef KELVO_CSV_FILE_H
#define KELVO_CSV_FILE_H

#include "core/data/Metadata.h"
#include "core/files/File.h"

#include <string>
#include <vector>

/** Reader of metadata tables from files ending in "csv": the first line
 *  names the columns, every further line becomes one metadata row keyed by
 *  those names. Fields are separated by commas; a field in double quotes
 *  keeps its commas, line breaks and blanks, and "" inside it is one
 *  quote. Carriage returns are dropped, numbers read in the C locale.
 *  One thread at a time. */
class CsvFile : public File
{
public:
	explicit CsvFile(std::string name) : File(std::move(name)) {}

	/** Meta when the first line names "model", "filename" or "molecule";
	 *  an unreadable file is reported in one line and holds nothing. */
	Type cursoryLook() override;
	void parse() override { parseFileContents(); }
	/** Reads every row into the file's table, merging rows of one id.
	 *  Throws, naming the file, when it cannot be opened, holds binary
	 *  data or leaves a quote open; the table is then unchanged. */
	void parseFileContents();

	/** Replaces the headers by the cleaned fields of a header line. */
	void processHeaders(std::string line);
	/** Adds one data record as one row: field i under header i, empty
	 *  fields and fields beyond the last header left out. */
	void processLine(std::string line);

	const std::vector<std::string> &headers() const { return _headers; }
	/** A new copy of the file's table; the caller owns it. */
	Metadata *metadata() const { return new Metadata(_metadata); }
	const Metadata &table() const { return _metadata; }

private:
	void processLine(std::string line, Metadata &into) const;

	std::vector<std::string> _headers;
	Metadata _metadata;
};

#endif
