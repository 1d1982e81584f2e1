/*
 * Fills a grid of structure factors from a reflection list, a map or another grid, and applies
 * space-group symmetry to it with gemmi. From a list, the grid is sized and given its cell first,
 * since resolutions depend on both; then the listed reflections go in, those outside the
 * asymmetric unit are carried into it, and the whole grid is rebuilt from that unit. applySymmetry
 * is a separate step that averages each value over its symmetry mates.
 */
#include "maps/Diffraction.h"
#include "maps/ArbitraryMap.h"
#include "maps/RefList.h"

#include <cmath>
#include <stdexcept>

#include <gemmi/symmetry.hpp>

namespace
{
const gemmi::SpaceGroup *group_named(const std::string &name)
{
	const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(name, 0, 0);
	if (sg == nullptr)
	{
		throw std::runtime_error("Missing space group");
	}
	return sg;
}

gemmi::GroupOps operations_of(const gemmi::SpaceGroup *sg)
{
	gemmi::GroupOps ops = gemmi::generators_from_hall(sg->hall);
	// The Hall symbol yields generators only; the group has to be completed before its operations
	// are counted or indexed.
	ops.add_missing_elements();
	return ops;
}

float amplitude(const VoxelDiffraction &v)
{
	return std::sqrt(v.re * v.re + v.im * v.im);
}

float phase_degrees(const VoxelDiffraction &v)
{
	return (float)(std::atan2(v.im, v.re) * 180. / M_PI);
}

void set_amplitude_phase(VoxelDiffraction &v, float a, float phi)
{
	double rad = (double)phi * M_PI / 180.;
	v.re = (float)(a * cos(rad));
	v.im = (float)(a * sin(rad));
}
}

Diffraction::Diffraction(int nx, int ny, int nz)
{
	if (nx != 0 || ny != 0 || nz != 0)
	{
		setDimensions(nx, ny, nz, true);
	}
}

Diffraction::Diffraction(Diffraction *other)
{
	setDimensions(other->nx(), other->ny(), other->nz(), false);
	if (other->nn() != nn())
	{
		throw std::runtime_error("Mismatch in data sizes");
	}
	if (nn() > 0)
	{
		memcpy(_data, other->_data, nn() * sizeof(VoxelDiffraction));
	}
	setRecipMatrix(glm::inverse(other->frac2Real()));
	_resolutionLimit = other->_resolutionLimit;
	// The plain pointer is the one the methods use; the share only keeps the list alive, and is
	// empty when the list was given by reference.
	_list = other->_list;
	_listShare = other->_listShare;
}

Diffraction::Diffraction(ArbitraryMap *map)
{
	setDimensions(map->nx(), map->ny(), map->nz(), false);
	// The map is transformed in place for the copy and transformed again afterwards, so nobody
	// else may use it meanwhile.
	bool wasReal = (map->status() == ArbitraryMap::Real);
	if (wasReal)
	{
		map->fft();
	}

	for (size_t i = 0; i < nn(); i++)
	{
		_data[i].re = map->element(i)[0];
		_data[i].im = map->element(i)[1];
	}

	if (wasReal)
	{
		map->fft();
	}
	setRecipMatrix(glm::inverse(map->frac2Real()));
}

Diffraction::Diffraction(RefList &list)
{
	_list = &list;
	setupFromList();
}

Diffraction::Diffraction(std::shared_ptr<RefList> list)
{
	_listShare = list;
	_list = list.get();
	setupFromList();
}

void Diffraction::setupFromList()
{
	glm::ivec3 m = _list->maxSymHKL();
	// Checked before anything is allocated or sized for the transform.
	const double voxels = (2. * m.x + 1) * (2. * m.y + 1) * (2. * m.z + 1);
	// Computed in double because the product can exceed an int: a highest index of 1000 on each
	// axis needs 2001 cubed, about 8 billion voxels.
	if (voxels > max_voxels)
	{
		throw std::runtime_error("reflections up to index ("
		                         + std::to_string(m.x) + ", "
		                         + std::to_string(m.y) + ", "
		                         + std::to_string(m.z) + ") need a grid of "
		                         + std::to_string((long long)voxels)
		                         + " voxels, more than the "
		                         + std::to_string(max_voxels)
		                         + " a reflection grid may hold");
	}
	// Leaves room for both signs of every index: a highest h of 10 needs the 21 voxels from -10 to
	// 10.
	setDimensions(2 * m.x + 1, 2 * m.y + 1, 2 * m.z + 1, true);
	setRecipMatrix(glm::inverse(_list->realMatrix));
	populateReflections();
}

Diffraction::~Diffraction()
{
}

float Diffraction::elementValue(long i) const
{
	return amplitude(_data[i]);
}

void Diffraction::populateReflections()
{
	// Called only for its exception, so an unknown space group is refused before any voxel is
	// written.
	group_named(spaceGroupName());

	for (size_t i = 0; i < nn(); i++)
	{
		// NaN keeps an absent reflection apart from one measured as zero.
		_data[i].re = NAN;
		_data[i].im = NAN;
	}

	for (size_t i = 0; i < _list->size(); i++)
	{
		_list->addReflectionToGrid(this, i);
		const Reflection &r = _list->reflections[i];
		float d = resolution(r.h, r.k, r.l);
		if (d < _resolutionLimit)
		{
			_resolutionLimit = d;
		}
	}

	// Has to come before populateSymmetry, which overwrites each voxel from its asymmetric-unit
	// mate, even when that mate is NaN.
	recoverOutsideAsu();
	populateSymmetry();
}

// Symmetry expansion fills everything from the asymmetric unit, so a
// reflection that the file stored under another convention would be lost;
// it is carried into its asymmetric-unit voxel when that one is empty.
void Diffraction::recoverOutsideAsu()
{
	const gemmi::SpaceGroup *sg = group_named(spaceGroupName());
	gemmi::GroupOps ops = operations_of(sg);
	gemmi::ReciprocalAsu asu(sg);

	for (const Reflection &r : _list->reflections)
	{
		gemmi::Op::Miller hkl{{r.h, r.k, r.l}};
		if (r.free || asu.is_in(hkl))
		{
			continue;
		}

		auto mapped = asu.to_asu(hkl, ops);
		const gemmi::Op::Miller &a = mapped.first;
		VoxelDiffraction &target = reflection(a[0], a[1], a[2]);
		// True only when neither part is NaN: a value already in the unit is kept, and of several
		// listed mates the first one wins.
		if (target.re == target.re && target.im == target.im)
		{
			continue;
		}

		// gemmi numbers each operation twice, odd for the index itself and even for its Friedel
		// mate: 1 and 2 give operation 0, 3 and 4 give operation 1.
		const gemmi::Op &op = ops.sym_ops[(mapped.second - 1) / 2];
		double ht = (r.h * op.tran[0] + r.k * op.tran[1]
		             + r.l * op.tran[2]) / (double)gemmi::Op::DEN;
		// Undoes the phase rule of populateSymmetry. With a phase of 200, ht = 0.5 and an even
		// number, 200 - 180 = 20 becomes -20; the expansion later forms 180 + 20 = 200 again.
		float phi = (float)(r.phi - 360. * ht);
		if (mapped.second % 2 == 0)
		{
			phi = -phi;
		}
		set_amplitude_phase(target, r.f, phi);
	}
}

void Diffraction::populateSymmetry()
{
	const gemmi::SpaceGroup *sg = group_named(spaceGroupName());
	gemmi::GroupOps ops = operations_of(sg);
	gemmi::ReciprocalAsu asu(sg);

	forEachIndex([&](int h, int k, int l)
	{
		auto mapped = asu.to_asu({{h, k, l}}, ops);
		const gemmi::Op::Miller &a = mapped.first;
		const int isym = mapped.second;
		const gemmi::Op op = ops.get_op((isym - 1) / 2);
		const float den = (float)gemmi::Op::DEN;
		glm::vec3 t(op.tran[0] / den, op.tran[1] / den, op.tran[2] / den);

		const VoxelDiffraction &src = reflection(a[0], a[1], a[2]);
		// Both are read out before the write below, since source and target are the same voxel for
		// an index inside the unit. A NaN source gives a NaN mate.
		float amp = amplitude(src);
		float phi = phase_degrees(src);
		float sign = (isym % 2 == 1) ? 1 : -1;

		// Whole turns are dropped before scaling: a translation of 0.5 along x with h = 3 gives
		// 1.5, then 0.5, then 180 degrees.
		float shift = 360.f * fmodf(t.x * h + t.y * k + t.z * l, 1.f);
		set_amplitude_phase(reflection(h, k, l), amp, shift + sign * phi);
	});
}

void Diffraction::applySymmetry(const std::string &spaceGroupName)
{
	const gemmi::SpaceGroup *sg = group_named(spaceGroupName);
	gemmi::GroupOps ops = operations_of(sg);
	const int n = (int)ops.sym_ops.size();

	if (sg->number == 1)
	{
		return;
	}

	// Sums are gathered apart from the grid, because a voxel may receive shares from its mates
	// before its own value has been read.
	std::vector<float> acc(2 * nn(), 0.f);

	forEachIndex([&](int h, int k, int l)
	{
		if (ops.is_systematically_absent({{h, k, l}}))
		{
			return;
		}
		// A negative limit switches this cut off. With a limit of 2, spacings of 1.8 and 2 are
		// left out and 2.5 is kept.
		if (_resolutionLimit >= 0 && resolution(h, k, l) <= _resolutionLimit)
		{
			return;
		}

		const VoxelDiffraction &v = reflection(h, k, l);
		// Each of the n operations passes on one n-th, so a voxel ends with the average over its
		// mates.
		float a = amplitude(v) / n;
		float phi = phase_degrees(v);

		for (int j = 0; j < n; j++)
		{
			const gemmi::Op op = ops.get_op(j);
			gemmi::Op::Miller m = op.apply_to_hkl_without_division({{h, k, l}});
			// The product is still scaled by gemmi's denominator of 24, which is divided out here.
			int hh = m[0] / gemmi::Op::DEN;
			int kk = m[1] / gemmi::Op::DEN;
			int ll = m[2] / gemmi::Op::DEN;
			// Translations are stored in 24ths and 360 / 24 = 15: h = 1 with a translation of 12
			// shifts the phase by -180 degrees.
			float shift = -15.f * (h * op.tran[0] + k * op.tran[1]
			                       + l * op.tran[2]);
			double rad = (double)(phi + shift) * M_PI / 180.;
			long idx = index(hh, kk, ll);
			acc[2 * idx] += (float)(a * cos(rad));
			acc[2 * idx + 1] += (float)(a * sin(rad));
		}
	});

	for (size_t i = 0; i < nn(); i++)
	{
		_data[i].re = acc[2 * i];
		_data[i].im = acc[2 * i + 1];
	}

	if (nn() > 0)
	{
		// Voxel 0 is index (0, 0, 0), which every operation maps onto itself. Its shares add up to
		// the old value, and the factor makes that the sum over all operations: 5 under 4
		// operations becomes 20.
		_data[0].re *= n;
		_data[0].im *= n;
	}
}

void Diffraction::sliceIntoBins(const std::vector<float> &edges)
{
	forEachIndex([&](int h, int k, int l)
	{
		float d = resolution(h, k, l);
		for (size_t i = 1; i < edges.size(); i++)
		{
			// Edges run from coarse to fine: with 10, 5 and 3, a spacing of 4 falls in bin 1. A
			// spacing beyond the edges keeps the bin it had.
			if (edges[i] < d && d < edges[i - 1])
			{
				reflection(h, k, l).bin = (int16_t)(i - 1);
				break;
			}
		}
	});
	_binned = true;
}

void Diffraction::copyBinningFrom(Diffraction *other)
{
	if (other->nn() != nn())
	{
		throw std::runtime_error("Mismatched nn() for data/model!");
	}
	for (size_t i = 0; i < nn(); i++)
	{
		// Matched by storage position, so both grids need the same dimensions and not merely the
		// same voxel count.
		_data[i].bin = other->_data[i].bin;
	}
	_binned = true;
}

size_t Diffraction::reflectionCount()
{
	if (_list == nullptr)
	{
		return 0;
	}
	// A product, not a count of filled voxels: mates that fall on the same index are counted
	// separately.
	return _list->size() * (size_t)_list->symmetryCount * 2;
}

std::string Diffraction::spaceGroupName()
{
	if (_list == nullptr)
	{
		return "";
	}
	return _list->spaceGroup;
}
