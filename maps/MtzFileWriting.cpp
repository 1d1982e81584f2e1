// The writing half of MtzFile: it reads reflection grids, so it lives with
// them in the map library.
#include "core/files/MtzFile.h"
#include "core/utils/matrix_functions.h"
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"

#include <cmath>
#include <stdexcept>

#include <gemmi/mtz.hpp>

// Copies the map into a reflection grid that this object owns. The raw pointer only views that
// grid, so both members are replaced together.
void MtzFile::setMap(ArbitraryMap *map)
{
	_ownedDiffraction = std::make_shared<Diffraction>(map);
	_diffraction = _ownedDiffraction.get();
}

// The returned functions keep the bare grid pointer and read the grid when called, so it must
// outlive the columns.
std::vector<WriteColumn> MtzFile::writes_for(Diffraction *grid)
{
	auto amplitude = [grid](int h, int k, int l)
	{
		const VoxelDiffraction &v = grid->reflection(h, k, l);
		return std::sqrt(v.re * v.re + v.im * v.im);
	};

	auto phase = [grid](int h, int k, int l)
	{
		const VoxelDiffraction &v = grid->reflection(h, k, l);
		return (float)(std::atan2(v.im, v.re) * 180. / M_PI);
	};

	return {{"FWT", "F", amplitude}, {"PHWT", "P", phase}};
}

gemmi::Mtz MtzFile::prepare_mtz(float resolution,
                                const std::vector<WriteColumn> &columns)
{
	if (_diffraction == nullptr)
	{
		throw std::runtime_error("No reflection grid to write as MTZ");
	}
	Diffraction &grid = *_diffraction;

	gemmi::Mtz mtz(true);
	mtz.spacegroup = gemmi::find_spacegroup_by_name("P 1");
	mtz.spacegroup_name = mtz.spacegroup->hm;

	// A zero gamma leaves the file without cell parameters.
	double cell[6];
	unit_cell_from_mat3x3(grid.frac2Real(), cell);
	if (cell[5] != 0)
	{
		mtz.set_cell_for_all(gemmi::UnitCell(cell[0], cell[1], cell[2],
		                                     cell[3], cell[4], cell[5]));
	}
	mtz.add_dataset("dataset");

	for (size_t i = 0; i < columns.size(); i++)
	{
		const std::string &type = columns[i].type;
		char t = type.empty() ? 'R' : type[0];
		// The constructor argument true has already added H, K and L as columns 0 to 2, so column
		// i goes to 3 + i: FWT to 3, PHWT to 4.
		mtz.add_column(columns[i].label, t, 0, 3 + (int)i, false);
	}

	std::vector<float> rows;
	const int nx = grid.nx(), ny = grid.ny(), nz = grid.nz();
	for (int i = 0; i < nz; i++)
	{
		// Grid steps become centred indices: with nz = 8, i runs 0 to 7 and l runs -4 to 3.
		int l = i - nz / 2;
		for (int j = 0; j < ny; j++)
		{
			int k = j - ny / 2;
			for (int m = 0; m < nx; m++)
			{
				int h = m - nx / 2;
				if (l < 0 || grid.resolution(h, k, l) < resolution)
				{
					continue;
				}
				// The values of a row must follow the column order set up above, since set_data
				// takes one flat array and cuts it by the number of columns.
				rows.push_back(h);
				rows.push_back(k);
				rows.push_back(l);
				for (const WriteColumn &c : columns)
				{
					rows.push_back(c.function(h, k, l));
				}
			}
		}
	}

	mtz.set_data(rows.data(), rows.size());
	return mtz;
}

void MtzFile::write_to_file(std::string path, float resolution,
                            std::vector<WriteColumn> columns)
{
	if (columns.empty())
	{
		// A null grid is only captured here, not read; prepare_mtz throws before a column function
		// can run.
		columns = writes_for(_diffraction);
	}
	gemmi::Mtz mtz = prepare_mtz(resolution, columns);
	mtz.write_to_file(path);
}
