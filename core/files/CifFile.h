#ifndef KELVO_CIF_FILE_H
#define KELVO_CIF_FILE_H

#include "core/files/File.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace gemmi
{
namespace cif
{
struct Document;
struct Loop;
}
}

/** Reader of every "cif" file: mmCIF coordinates, mmCIF reflections and
 *  monomer-library restraint dictionaries. Data items become key-value
 *  pairs; each loop is recognised by its column tags.
 *
 *  Restraint rows are collected while a document is read and reach the
 *  dictionary only once the whole document has been read without error, so
 *  a file that fails half-way leaves the dictionary as it was.
 *  One thread at a time; no lock. */
class CifFile : public File
{
public:
	explicit CifFile(std::string name);
	~CifFile() override;

	Type cursoryLook() override;
	void parse() override;
	/** Rewrites the source file's coordinates as mmCIF, every known atom
	 *  moved from where it was read to its current position. Throws when
	 *  the file holds no atoms or the path cannot be written. */
	void write(std::string path) override;

	/** Reads one restraint dictionary into a table that stays the caller's
	 *  (and knots the file's monomer atoms with it). Throws a runtime error
	 *  naming the file when it cannot be read, holds no restraint row, or
	 *  a restraint value is neither a number nor a marker (? or . read as
	 *  NaN); the table is then unchanged. A restraint loop that lacks a
	 *  column is skipped with a warning. */
	static void readDictionary(const std::string &path, GeometryTable *into);

	/** Reads one document into this object, adding to what is there. */
	void parseFileContents(std::string path);

	bool processLoop(gemmi::cif::Loop &loop);
	void processPair(std::array<std::string, 2> &pair);

	bool processLoopAsMacroAtoms(gemmi::cif::Loop &loop);
	bool processLoopAsReflections(gemmi::cif::Loop &loop);
	bool processLoopAsCompAtoms(gemmi::cif::Loop &loop);
	bool processLoopAsLengths(gemmi::cif::Loop &loop);
	bool processLoopAsAngles(gemmi::cif::Loop &loop);
	/** Links that join two named residue codes (_chem_link with
	 *  comp_id_1 and comp_id_2); rows naming "." join any residue and are
	 *  not recorded. */
	bool processLoopAsLinks(gemmi::cif::Loop &loop);
	bool processLoopAsLengthLinks(gemmi::cif::Loop &loop);
	bool processLoopAsAngleLinks(gemmi::cif::Loop &loop);
	bool processLoopAsTorsions(gemmi::cif::Loop &loop);
	bool processLoopAsChirals(gemmi::cif::Loop &loop);

	/** Column numbers of the first `total` tags of `headers` (−1 for
	 *  total: the same as `required`); true when the first `required` were
	 *  all found. Tags match in any case. */
	static bool getHeaders(gemmi::cif::Loop &loop, std::string *headers,
	                       int *indices, int required, int total);
	static bool identifyHeader(gemmi::cif::Loop &loop, std::string *headers);
	static bool identifyHeader(gemmi::cif::Document &doc,
	                           std::string *headers);
	static bool identifyPairs(gemmi::cif::Document &doc, std::string *keys);

	static std::string macroHeaders[];
	static std::string reflHeaders[];
	static std::string compHeaders[];
	static std::string lengthHeaders[];
	static std::string angleHeaders[];
	static std::string torsionHeaders[];
	static std::string unitCellKeys[];
	static std::string groupSymbolKeys[];
	static std::string intTableKeys[];

	/** Restraint rows read into the dictionary by this object so far. */
	size_t restraintRows() const { return _restraintRows; }

private:
	struct Staging;

	void parseDocument(gemmi::cif::Document &doc, const std::string &path);
	void checkRestraintColumns(gemmi::cif::Loop &loop);
	/** Runs a restraint reader; outside a document read its rows reach
	 *  the dictionary when it is done. */
	bool staged(const std::function<bool()> &read);
	bool readCompAtoms(gemmi::cif::Loop &loop);
	bool readLengths(gemmi::cif::Loop &loop);
	bool readAngles(gemmi::cif::Loop &loop);
	bool readLinks(gemmi::cif::Loop &loop);
	bool readLengthLinks(gemmi::cif::Loop &loop);
	bool readAngleLinks(gemmi::cif::Loop &loop);
	bool readTorsions(gemmi::cif::Loop &loop);
	bool readChirals(gemmi::cif::Loop &loop);
	/** A restraint number; NaN for the markers ? and . (absent). Throws
	 *  naming the file for other text and for values beyond single
	 *  precision. */
	double numberAt(gemmi::cif::Loop &loop, size_t row, int col);
	/** An atom's coordinate; throws naming the file, line and row for
	 *  anything but a finite number of single precision. */
	double coordinateAt(gemmi::cif::Loop &loop, size_t row, int col);
	/** A torsion period, 0 when absent; throws when outside 0 to 360. */
	int periodAt(gemmi::cif::Loop &loop, size_t row, int col);

	int _atomNum = 1;
	Staging *_staging = nullptr;
	std::string _reading;
	// Line of the loop being read, for messages.
	int _loopLine = -1;
	bool _requireRestraints = false;
	size_t _restraintRows = 0;
};

#endif
