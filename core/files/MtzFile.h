#ifndef KELVO_MTZ_FILE_H
#define KELVO_MTZ_FILE_H

#include "core/files/File.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gemmi
{
struct Mtz;
}

class ArbitraryMap;
class Diffraction;

/** One column to write to an MTZ file: its label, its MTZ type (the first
 *  character is written: "F" amplitude, "P" phase) and its value per
 *  Miller index. */
struct WriteColumn
{
	std::string label;
	std::string type;
	std::function<float(int h, int k, int l)> function;
};

/** Reader and writer of MTZ reflection files. Reading turns every row into
 *  a Reflection and keeps the cell and space group under the mmCIF keys.
 *  Writing puts a reflection grid (given, or made from a map by setMap) in
 *  space group P 1, one row per index with l >= 0 within a resolution
 *  limit. The writing half lives in the map library, which a caller of
 *  setMap, writes_for, prepare_mtz or write_to_file links.
 *  One thread at a time; no lock. */
class MtzFile : public File
{
public:
	explicit MtzFile(std::string name);
	/** A writer over a grid that stays the caller's. */
	explicit MtzFile(Diffraction *grid);
	~MtzFile() override;

	Type cursoryLook() override;
	/** Throws a runtime error naming the file when it cannot be read as
	 *  MTZ, lacks H, K or L, or has no amplitude column. */
	void parse() override;

	/** Index of the first column, label by label in the order given, whose
	 *  label equals it; -1 when none. Prints the label it found. */
	static int find_column(gemmi::Mtz &mtz,
	                       const std::vector<std::string> &labels);
	static int find_f_column(gemmi::Mtz &mtz);
	static int find_phi_column(gemmi::Mtz &mtz);

	/** Holds a new reflection grid made from the map, owned by this file. */
	void setMap(ArbitraryMap *map);
	/** "FWT" amplitude and "PHWT" phase in degrees of the grid's values. */
	static std::vector<WriteColumn> writes_for(Diffraction *grid);
	gemmi::Mtz prepare_mtz(float resolution,
	                       const std::vector<WriteColumn> &columns);
	/** With no columns, writes the two of writes_for. */
	void write_to_file(std::string path, float resolution,
	                   std::vector<WriteColumn> columns);

	Diffraction *diffraction() const { return _diffraction; }

private:
	Diffraction *_diffraction = nullptr;
	std::shared_ptr<Diffraction> _ownedDiffraction;
};

#endif
