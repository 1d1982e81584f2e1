#ifndef KELVO_FASTA_FILE_H
#define KELVO_FASTA_FILE_H

#include "core/files/File.h"

#include <map>
#include <string>

/** Reader of named sequences from files ending in "fasta": each record is
 *  a ">" header line with the name, followed by the sequence over as many
 *  lines as it is wrapped to. One thread at a time. */
class FastaFile : public File
{
public:
	explicit FastaFile(std::string name) : File(std::move(name)) {}

	/** Sequences when at least one named record has letters, else nothing;
	 *  an unreadable file is reported in one line. */
	Type cursoryLook() override;
	/** Reads every record, a later record replacing an earlier one of the
	 *  same name. Throws, naming the file, when it cannot be opened or
	 *  holds no FASTA record. */
	void parse() override;

	/** Name to sequence text, names in byte order. */
	const std::map<std::string, std::string> &sequences() const
	{ return _sequences; }
};

#endif
