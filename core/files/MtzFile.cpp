#include "core/files/MtzFile.h"
#include "core/utils/FileReader.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include <gemmi/mtz.hpp>

namespace
{
gemmi::Mtz read_whole(const std::string &path, const std::string &name)
{
	gemmi::Mtz mtz;
	try
	{
		mtz.read_file(path);
	}
	catch (const std::exception &err)
	{
		throw std::runtime_error("Could not read MTZ file " + name + ": "
		                         + err.what());
	}
	return mtz;
}

int plain_column(gemmi::Mtz &mtz, const std::string &label)
{
	for (size_t i = 0; i < mtz.columns.size(); i++)
	{
		if (mtz.columns[i].label == label)
		{
			return (int)i;
		}
	}
	return -1;
}
}

MtzFile::MtzFile(std::string name) : File(name)
{
}

MtzFile::MtzFile(Diffraction *grid) : File("")
{
	_diffraction = grid;
}

MtzFile::~MtzFile()
{
}

int MtzFile::find_column(gemmi::Mtz &mtz,
                         const std::vector<std::string> &labels)
{
	for (const std::string &label : labels)
	{
		int i = plain_column(mtz, label);
		if (i >= 0)
		{
			std::cout << "Found column with label " << label << std::endl;
			return i;
		}
	}
	return -1;
}

int MtzFile::find_f_column(gemmi::Mtz &mtz)
{
	return find_column(mtz, {"FP", "F", "Fobs", "FWT"});
}

int MtzFile::find_phi_column(gemmi::Mtz &mtz)
{
	return find_column(mtz, {"PHWT", "PHIC", "PHIF", "P"});
}

File::Type MtzFile::cursoryLook()
{
	gemmi::Mtz mtz;
	try
	{
		mtz.read_file(toFilename(_filename));
	}
	catch (const std::exception &)
	{
		return Nothing;
	}

	Type type = Nothing;
	if (!mtz.columns.empty())
	{
		type |= Reflections;
	}
	if (!mtz.datasets.empty())
	{
		type |= UnitCell;
	}
	if (mtz.spacegroup != nullptr && mtz.spacegroup->hm[0] != '\0')
	{
		type |= Symmetry;
	}
	return type;
}

void MtzFile::parse()
{
	gemmi::Mtz mtz = read_whole(toFilename(_filename), _filename);
	if (mtz.datasets.empty())
	{
		return;
	}

	const gemmi::UnitCell &cell = mtz.datasets[0].cell;
	_values["_cell.length_a"] = f_to_str(cell.a, 4);
	_values["_cell.length_b"] = f_to_str(cell.b, 4);
	_values["_cell.length_c"] = f_to_str(cell.c, 4);
	_values["_cell.angle_alpha"] = f_to_str(cell.alpha, 4);
	_values["_cell.angle_beta"] = f_to_str(cell.beta, 4);
	_values["_cell.angle_gamma"] = f_to_str(cell.gamma, 4);
	_values["_symmetry.space_group_name_H-M"] = mtz.spacegroup_name;

	int h = plain_column(mtz, "H");
	int k = plain_column(mtz, "K");
	int l = plain_column(mtz, "L");
	if (h < 0 || k < 0 || l < 0)
	{
		throw std::runtime_error("MTZ file " + _filename + " has no H, K "
		                         "and L columns");
	}

	int f = find_f_column(mtz);
	if (f < 0)
	{
		throw std::runtime_error("MTZ file " + _filename + " has no "
		                         "amplitude column (FP, F, Fobs or FWT)");
	}
	int sigf = plain_column(mtz, "SIGF");
	if (sigf < 0)
	{
		sigf = plain_column(mtz, "SIGFP");
	}
	int phi = find_phi_column(mtz);
	const gemmi::Mtz::Column *freeCol = mtz.rfree_column();
	int free = freeCol ? (int)freeCol->idx : -1;

	const size_t ncol = mtz.columns.size();
	if (mtz.data.size() < ncol * (size_t)mtz.nreflections)
	{
		throw std::runtime_error("MTZ file " + _filename + " holds fewer "
		                         "data than its header promises");
	}

	auto value = [&](size_t row, int col)
	{
		return col < 0 ? 0.f : mtz.data[row * ncol + col];
	};

	for (size_t row = 0; row < (size_t)mtz.nreflections; row++)
	{
		Reflection r;
		r.h = (int)value(row, h);
		r.k = (int)value(row, k);
		r.l = (int)value(row, l);
		r.free = (free >= 0 && std::fabs(value(row, free)) < 1e-6);
		r.f = value(row, f);
		r.sigf = value(row, sigf);
		r.phi = value(row, phi);
		_reflections.push_back(r);
	}
}
