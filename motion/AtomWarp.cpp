/*
 * Tables the torsion angles of several molecules, decomposes the table, and translates the
 * resulting axes into torsion changes and atom motions of one reference molecule. The constructor
 * prepares the table and the decomposition that the other methods read. Those methods point the
 * torsion or atom headers at the reference, filter them down to what the caller listed, and then
 * read the values. mappedMotions() builds on allMotions() and packs the result into a function
 * that needs nothing from this object.
 */
#include "motion/AtomWarp.h"

#include "core/data/RTAngles.h"
#include "core/data/TorsionData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/utils/ClusterSVD.h"
#include "motion/Remember.h"
#include "motion/Torsion2Atomic.h"
#include "core/utils/Line.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// Looks the header's torsion or atom up in that molecule from now on.
template <class Header>
void point_at(Header &header, Instance *molecule)
{
	// The residue kept in the header is cleared with the change of molecule, so that
	// housekeeping() does not start from one belonging to the former molecule.
	header._instance = molecule;
	header._localResidue = nullptr;
	header.housekeeping();
}

template <class Vector>
void point_all_at(Vector &vector, Instance *molecule)
{
	for (auto &entry : vector.entries())
	{
		point_at(entry.header, molecule);
	}
}

// The header's parameter in its molecule; none for a header that names no
// torsion (an entry a filter found no match for).
Parameter *parameter_of(ResidueTorsion &header)
{
	return header.torsion().desc().empty() ? nullptr : header.parameter();
}
} // namespace

AtomWarp::AtomWarp(std::vector<Instance *> instances, Instance *reference)
: _reference(reference)
{
	Entity *entity = reference ? reference->entity() : nullptr;
	if (entity == nullptr)
	{
		throw std::runtime_error("An atom warp needs a reference molecule of an entity");
	}

	// Both objects stay in unique_ptrs until every step has succeeded, so an exception frees them.
	// The cluster refers to the table and, being declared later, is destroyed first.
	std::unique_ptr<TorsionData> data(new TorsionData(entity->prepareTorsionGroup()));
	for (Instance *instance : instances)
	{
		instance->addTorsionsToGroup(*data, kelvo::TorsionAngle);
	}

	// The regression reads each molecule's mapped coordinates, which only
	// the inverse fills in; a bare decomposition leaves them all zero.
	std::unique_ptr<ClusterSVD> cluster(new ClusterSVD(data.get()));
	cluster->cluster();
	cluster->calculateInverse();
	cluster->recalculateResult();

	_data = data.release();
	_cluster = cluster.release();
}

std::function<float(Parameter *)>
AtomWarp::parameterMagnitudes(const std::vector<Parameter *> &parameters, int axes)
{
	Remember<Parameter *, float> sums;
	for (int e = 0; e < axes; e++)
	{
		// With 3 columns and axes = 5, this throws at e = 3 and the sums so far are dropped.
		if (e >= _cluster->result.cols())
		{
			throw std::runtime_error("The Kelvo space has only "
			                         + std::to_string(_cluster->result.cols()) + " axes");
		}
		std::vector<Angular> change = _data->weightedDifferences(_cluster->weights(e));

		// Built anew for each axis, because the filter below changes the list in place.
		RTAngles angles;
		const RTAngles &empty = _data->emptyAngles(false);
		for (size_t k = 0; k < empty.size(); k++)
		{
			angles.addResidueTorsion(empty.entries()[k].header,
			                         k < change.size() ? change[k] : Angular(0.f));
		}

		// Pointed before filtering, so that headers are matched through the reference, and again
		// afterwards, so that the headers the filter leaves also resolve there when parameter_of()
		// reads them.
		point_all_at(angles, _reference);
		angles.filter_according_to(parameters);
		point_all_at(angles, _reference);
		for (auto &entry : angles.entries())
		{
			// Signs are kept, so changes of 2 and -1.5 add up to 0.5. A non-finite change counts
			// as 0 and cannot spoil the other axes' sum.
			float value = entry.storage.value;
			sums._cache[parameter_of(entry.header)] += std::isfinite(value) ? value : 0.f;
		}
	}

	return std::function<float(Parameter *)>(sums);
}

std::vector<Parameter *> AtomWarp::orderedParameters(const std::vector<Parameter *> &parameters,
                                                     int)
{
	RTAngles angles = _data->emptyAngles(false);
	point_all_at(angles, _reference);
	angles.filter_according_to(parameters);
	point_all_at(angles, _reference);

	std::vector<Parameter *> ordered;
	for (auto &entry : angles.entries())
	{
		// Null results are kept, so the list has one element per filtered entry.
		ordered.push_back(parameter_of(entry.header));
	}
	return ordered;
}

std::vector<RAMovement> AtomWarp::allMotions(int axes)
{
	Line() << "LINEAR REGRESSION";
	// The regression needs more rows than axes: 3 axes take at least 4 molecules in the table.
	if (axes < 1 || _cluster->rows() <= (size_t)axes)
	{
		return {};
	}

	Torsion2Atomic conversion(_reference->entity(), _cluster, _data, nullptr, nullptr);

	std::vector<RAMovement> motions = conversion.linearRegression(_reference, axes);
	// Callers index the motions by axis, so the list must hold exactly that many.
	motions.resize(axes);
	return motions;
}

std::function<glm::vec3(const std::function<float(int)> &, int)>
AtomWarp::mappedMotions(int axes, const std::vector<Atom *> &atoms)
{
	_axes = axes;
	std::vector<RAMovement> motions = allMotions(axes);
	if (motions.empty())
	{
		throw std::runtime_error("Cannot derive any atomic motions.");
	}

	// lists[e][i]: atom i's motion along axis e.
	std::vector<std::vector<glm::vec3>> lists;
	for (RAMovement &motion : motions)
	{
		point_all_at(motion, _reference);
		motion.filter_according_to(atoms);
		std::vector<glm::vec3> list;
		for (const Posular &p : motion.storage_only())
		{
			bool known = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
			list.push_back(known ? glm::vec3(p) : glm::vec3(0.f));
		}
		lists.push_back(list);
	}

	// The index check below guards lists[e][i] only as long as the filter leaves one entry per
	// given atom, in the given order.
	const int count = (int)atoms.size();
	return [lists, axes, count](const std::function<float(int)> &weight, int i)
	{
		if (i < 0 || i >= count)
		{
			return glm::vec3(std::numeric_limits<float>::quiet_NaN());
		}
		glm::vec3 sum(0.f);
		for (int e = 0; e < axes; e++)
		{
			// Weights 2 and -1 on motions (1, 0, 0) and (0, 1, 0) give (2, -1, 0).
			sum += weight(e) * lists[e][i];
		}
		return sum;
	};
}
