/*
 * Derives index limits, resolutions and complex grid values from a list of reflections. The cell
 * must be set before resolutions or fractions are asked for, because both matrices are the
 * identity until then. The index limits depend on the space-group name and the indices alone.
 */
#include "maps/RefList.h"
#include "maps/Diffraction.h"
#include "core/utils/matrix_functions.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <gemmi/symmetry.hpp>

RefList::RefList(const std::vector<Reflection> &reflections)
: reflections(reflections)
{
}

void RefList::setUnitCell(std::array<double, 6> &cell)
{
	unitCell = cell;
	realMatrix = mat3x3_from_unit_cell(cell[0], cell[1], cell[2],
	                                   cell[3], cell[4], cell[5]);
	recipMatrix = glm::inverse(realMatrix);
}

glm::ivec3 RefList::maxSymHKL()
{
	const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(spaceGroup,
	                                                              0, 0);
	if (sg == nullptr)
	{
		throw std::runtime_error("Missing space group");
	}
	gemmi::GroupOps ops = gemmi::generators_from_hall(sg->hall);
	ops.add_missing_elements();

	glm::ivec3 best(0);
	for (const Reflection &r : reflections)
	{
		// Centring operations are left out: they are pure translations and leave the indices
		// unchanged.
		for (const gemmi::Op &op : ops.sym_ops)
		{
			gemmi::Op::Miller m{{r.h, r.k, r.l}};
			gemmi::Op::Miller e = op.apply_to_hkl_without_division(m);
			for (int a = 0; a < 3; a++)
			{
				// Gemmi stores rotation terms as integers times DEN, so an index of 3 arrives as 3
				// * DEN and is divided back to 3.
				int v = std::abs(e[a] / gemmi::Op::DEN);
				best[a] = std::max(best[a], v);
			}
		}
	}
	return best;
}

double RefList::resolutionOf(glm::vec3 v) const
{
	// A zero vector, as from index 0, 0, 0, gives infinity.
	return 1. / (double)glm::length(v);
}

// The reciprocal-lattice vector of an index is the transpose of the
// real-to-fractional matrix applied to it, so skew cells get the right d.
double RefList::resolutionOf(int i) const
{
	return resolutionOf(glm::transpose(recipMatrix) * reflAsIndex(i));
}

glm::vec3 RefList::reflAsIndex(int i) const
{
	const Reflection &r = reflections[i];
	return glm::vec3(r.h, r.k, r.l);
}

glm::vec3 RefList::reflAsFraction(int i) const
{
	return recipMatrix * reflAsIndex(i);
}

void RefList::addReflectionToGrid(Diffraction *grid, int i)
{
	const Reflection &r = reflections[i];
	if (r.free)
	{
		return;
	}

	VoxelDiffraction &v = grid->reflection(r.h, r.k, r.l);
	double phi = r.phi * M_PI / 180.;
	// Amplitude 10 at 90 degrees becomes re 0, im 10. The voxel is overwritten, so the later of
	// two reflections with one index wins.
	v.re = (float)(r.f * cos(phi));
	v.im = (float)(r.f * sin(phi));
}
