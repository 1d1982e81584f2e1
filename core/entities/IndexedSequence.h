#ifndef KELVO_INDEXED_SEQUENCE_H
#define KELVO_INDEXED_SEQUENCE_H

#include <string>

class Residue;

/** Rows of one-letter cells, as the sequence views show one sequence or
 *  an alignment of two. */
class IndexedSequence
{
public:
	virtual ~IndexedSequence() = default;

	virtual size_t rowCount() = 0;
	virtual size_t entryCount() = 0;
	virtual Residue *residue(int row, int index) = 0;
	virtual bool hasResidue(int row, int index) = 0;
	virtual std::string displayString(int row, int index) = 0;
};

#endif
