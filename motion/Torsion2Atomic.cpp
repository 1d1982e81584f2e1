/*
 * Works out how atoms move along an axis by a least-squares fit of their positions against
 * per-molecule weights. The weights are either mean-centred mapped coordinates (linearRegression)
 * or correlations of torsion differences with a wanted change (convertAnglesSimple). Both routes
 * build a design matrix with a closing column of ones, pass it to fit, subtract the reference's
 * own position and let orient settle the overall sign. Design rows follow molecules(), so that
 * list and the entries of the positions table must be in the same order.
 */
#include "motion/Torsion2Atomic.h"

#include "core/data/PositionData.h"
#include "core/data/TorsionData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/utils/ClusterSVD.h"
#include "core/utils/PCA.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

// Keeps the sum and count from which operator() takes the mean, so both must change together with
// the stored vectors. Adding {1} and {3} for two molecules leaves sum {4} and count 2; giving the
// first {5} instead makes it {8}, still with count 2. Returns the number of molecules held.
float MultiWeights::addInstance(Instance *const &molecule, const std::vector<float> &v)
{
	auto it = coordinates.find(molecule);
	if (it != coordinates.end())
	{
		// A replaced vector leaves the sum, so the mean stays that of the
		// stored vectors.
		for (size_t i = 0; i < it->second.size() && i < sum.size(); i++)
		{
			sum[i] -= it->second[i];
		}
		count--;
	}

	coordinates[molecule] = v;
	sum.resize(v.size(), 0.f);
	for (size_t i = 0; i < v.size(); i++)
	{
		sum[i] += v[i];
	}
	count++;
	return count;
}

// Gives the stored vector less the mean of all stored vectors, so one molecule's answer shifts as
// others are added: {1} and {3} come out as {-1} and {1}.
std::vector<float> MultiWeights::operator()(Instance *molecule) const
{
	auto it = coordinates.find(molecule);
	if (it == coordinates.end())
	{
		throw std::out_of_range("Molecule " + (molecule ? molecule->id() : "(none)")
		                        + " has no Kelvo-space coordinates");
	}

	std::vector<float> result = it->second;
	for (size_t i = 0; i < result.size(); i++)
	{
		result[i] -= (i < sum.size() ? sum[i] : 0.f) / count;
	}
	return result;
}

// A tie or an empty list gives false, and NaN counts as not negative: three negatives in five are
// a majority, two in four are not.
bool negative_majority(const std::vector<double> &correlations)
{
	size_t negative = 0;
	for (double r : correlations)
	{
		negative += (r < 0);
	}
	return negative > correlations.size() - negative;
}

Torsion2Atomic::Torsion2Atomic(Entity *entity, ClusterSVD *cluster,
                               TorsionData *torsions, Instance *reference,
                               PositionData *positions)
: _entity(entity), _cluster(cluster), _torsions(torsions), _positions(positions)
{
	if (entity && reference)
	{
		entity->setReference(reference);
	}

	// Positions passed in stay the caller's and must outlive this object; a table made here is
	// owned by _ownPositions, and _positions points at whichever is used.
	if (_positions == nullptr)
	{
		if (entity == nullptr || torsions == nullptr)
		{
			throw std::runtime_error("Atom motions need an entity and a torsion "
			                         "table to make the positions from");
		}

		std::vector<Instance *> list;
		for (Instance *instance : torsions->asInstances())
		{
			if (instance)
			{
				list.push_back(instance);
			}
		}
		_ownPositions.reset(new PositionData(entity->makePositionalDataGroup(list)));
		_positions = _ownPositions.get();
	}

	_positions->findDifferences();
}

Torsion2Atomic::~Torsion2Atomic() = default;

MultiWeights Torsion2Atomic::obtain_weights(TorsionData *torsions, ClusterSVD *cluster,
                                            size_t n)
{
	const std::vector<HasMetadata *> &objects = torsions->objects();
	// Mapped vector i belongs to object i, so with fewer points than objects some molecules would
	// have no coordinates.
	if (objects.size() > cluster->pointCount())
	{
		throw std::runtime_error("The Kelvo space has not mapped every molecule "
		                         "of its torsion table");
	}

	MultiWeights weights;
	for (size_t i = 0; i < objects.size(); i++)
	{
		std::vector<float> v = cluster->mappedVector((int)i);
		v.resize(n, 0.f);
		weights.addInstance(dynamic_cast<Instance *>(objects[i]), v);
	}
	return weights;
}

SimpleWeights Torsion2Atomic::obtain_weights(TorsionData *torsions, ClusterSVD *,
                                             const RTAngles &angles,
                                             Instance *reference)
{
	const std::vector<HasMetadata *> &objects = torsions->objects();
	size_t ref = objects.size();
	for (size_t i = 0; i < objects.size(); i++)
	{
		if (dynamic_cast<Instance *>(objects[i]) == reference)
		{
			ref = i;
		}
	}
	if (reference == nullptr || ref == objects.size())
	{
		throw std::out_of_range("Reference molecule is not in the torsion table");
	}

	// 1. The wished-for change in the table's column order, 0 where absent.
	std::vector<Angular> wanted = angles.storage_according_to(torsions->emptyAngles(false));
	// One non-finite torsion could spoil the whole correlation, so it counts as no change.
	for (Angular &a : wanted)
	{
		if (!std::isfinite(a.value))
		{
			a = Angular(0.f);
		}
	}
	std::vector<float> target;
	torsions->convertToComparable(wanted, target);

	// 3. Each molecule's difference from the reference, compared alike.
	const std::vector<Angular> &base = torsions->entries[ref].values;
	SimpleWeights weights;
	for (size_t i = 0; i < objects.size(); i++)
	{
		const std::vector<Angular> &row = torsions->entries[i].values;
		std::vector<Angular> diff(row.size());
		// A NaN difference does not set this flag, and the reference compared with itself leaves
		// it false, which fixes the reference's weight at 0.
		bool differs = false;
		for (size_t j = 0; j < row.size() && j < base.size(); j++)
		{
			diff[j] = Angular(row[j].value - base[j].value);
			differs = differs || std::fabs(diff[j].value) > 1e-4f;
		}

		// A zero difference still has a comparable of rounding noise,
		// whose direction means nothing.
		std::vector<float> mine;
		torsions->convertToComparable(diff, mine);
		float w = differs ? Data::correlation_between(target, mine) : 0.f;
		weights[dynamic_cast<Instance *>(objects[i])] = std::isfinite(w) ? w : 0.f;
	}
	return weights;
}

std::vector<Instance *> Torsion2Atomic::molecules() const
{
	return _positions->asInstances();
}

size_t Torsion2Atomic::referenceRow(Instance *reference) const
{
	std::vector<Instance *> list = molecules();
	for (size_t j = 0; j < list.size(); j++)
	{
		if (reference && list[j] == reference)
		{
			return j;
		}
	}
	throw std::out_of_range("Reference molecule is not in the positions table");
}

// Solves each atom's positions as design times coefficients, using just the molecules where its
// coordinates are finite. An atom found in fewer molecules than there are columns gets NaN
// coefficients, which carry through to its motion: with 3 axes and the constant, 3 molecules are
// too few and 4 are enough.
Torsion2Atomic::Coefficients
Torsion2Atomic::fit(const std::vector<std::vector<double>> &design) const
{
	const size_t m = design.size();
	const size_t cols = m > 0 ? design[0].size() : 0;
	if (m < cols)
	{
		throw std::runtime_error("Cannot fit atom motions on " + std::to_string(cols - 1)
		                         + " axes from only " + std::to_string(m)
		                         + " molecules: more axes than molecules");
	}

	// One pseudo-inverse per pattern of molecules that hold an atom; most
	// atoms share the pattern of all molecules.
	std::map<std::vector<bool>, std::vector<std::vector<double>>> inverses;
	auto inverse_for = [&](const std::vector<bool> &present)
	    -> const std::vector<std::vector<double>> &
	{
		auto it = inverses.find(present);
		if (it != inverses.end())
		{
			return it->second;
		}

		std::vector<size_t> rows;
		for (size_t j = 0; j < m; j++)
		{
			if (present[j])
			{
				rows.push_back(j);
			}
		}

		std::vector<std::vector<double>> pinv;
		if (rows.size() >= cols)
		{
			PCA::SVD svd;
			PCA::setupSVD(&svd, (int)rows.size(), (int)cols);
			for (size_t r = 0; r < rows.size(); r++)
			{
				for (size_t c = 0; c < cols; c++)
				{
					svd.u.ptrs[r][c] = design[rows[r]][c];
				}
			}
			PCA::invertSVD(&svd);

			// u holds the pseudo-inverse transposed, one row per molecule.
			pinv.assign(m, std::vector<double>(cols, 0.));
			// Rows return to their molecule's index in the full design and absent molecules keep
			// zeros, so the sum below can index both tables by j.
			for (size_t r = 0; r < rows.size(); r++)
			{
				for (size_t c = 0; c < cols; c++)
				{
					pinv[rows[r]][c] = svd.u.ptrs[r][c];
				}
			}
			PCA::freeSVD(&svd);
		}
		// An empty inverse is cached too, marking a pattern with too few molecules. The returned
		// reference survives later insertions because std::map does not move its elements.
		return inverses[present] = pinv;
	};

	const double nan = std::numeric_limits<double>::quiet_NaN();
	const size_t atoms = _positions->headers.size();
	Coefficients result(atoms);
	for (size_t a = 0; a < atoms; a++)
	{
		std::vector<bool> present(m);
		for (size_t j = 0; j < m; j++)
		{
			const Posular &p = _positions->entries[j].values[a];
			present[j] = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
		}

		const std::vector<std::vector<double>> &pinv = inverse_for(present);
		if (pinv.empty())
		{
			result[a].assign(cols, glm::dvec3(nan));
			continue;
		}

		result[a].assign(cols, glm::dvec3(0.));
		for (size_t j = 0; j < m; j++)
		{
			// The absent molecule's inverse row is 0, but 0 times NaN is still NaN, so adding it
			// would ruin the atom.
			if (!present[j])
			{
				continue;
			}
			glm::dvec3 p(_positions->entries[j].values[a]);
			for (size_t c = 0; c < cols; c++)
			{
				result[a][c] += pinv[j][c] * p;
			}
		}
	}
	return result;
}

// Each atom casts one vote, the correlation between its fitted and actual coordinates, with x, y
// and z of the molecules pooled. On a negative majority all motions are reversed together, which
// keeps the signs between axes consistent.
void Torsion2Atomic::orient(const std::vector<std::vector<double>> &design,
                            const Coefficients &coefficients,
                            std::vector<RAMovement> &motions) const
{
	std::vector<double> votes;
	for (size_t a = 0; a < coefficients.size(); a++)
	{
		const std::vector<glm::dvec3> &beta = coefficients[a];
		double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
		for (size_t j = 0; j < design.size(); j++)
		{
			glm::dvec3 predicted(0.);
			for (size_t c = 0; c < beta.size(); c++)
			{
				predicted += design[j][c] * beta[c];
			}
			glm::dvec3 actual(_positions->entries[j].values[a]);
			for (int k = 0; k < 3; k++)
			{
				if (!std::isfinite(predicted[k]) || !std::isfinite(actual[k]))
				{
					continue;
				}
				n++;
				sx += predicted[k];
				sy += actual[k];
				sxx += predicted[k] * predicted[k];
				syy += actual[k] * actual[k];
				sxy += predicted[k] * actual[k];
			}
		}
		double top = n * sxy - sx * sy;
		votes.push_back(top / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy)));
	}

	if (!negative_majority(votes))
	{
		return;
	}
	for (RAMovement &motion : motions)
	{
		for (auto &entry : motion.entries())
		{
			entry.storage = Posular(-glm::vec3(entry.storage));
		}
	}
}

std::vector<RAMovement> Torsion2Atomic::linearRegression(Instance *reference, size_t n)
{
	MultiWeights weights = obtain_weights(_torsions, _cluster, n);
	const size_t ref = referenceRow(reference);
	const std::vector<float> origin = weights(reference);

	std::vector<Instance *> list = molecules();
	std::vector<std::vector<double>> design;
	for (Instance *molecule : list)
	{
		std::vector<float> w = weights(molecule);
		std::vector<double> row(n + 1, 0.);
		for (size_t i = 0; i < n && i < w.size(); i++)
		{
			// The mean cancels in this difference, so the reference's row is zeros before the
			// closing 1, and the last coefficient is the fitted position at the reference.
			row[i] = (double)w[i] - (i < origin.size() ? origin[i] : 0.f);
		}
		row[n] = 1;
		design.push_back(row);
	}

	Coefficients beta = fit(design);
	std::vector<RAMovement> motions(n);
	for (size_t a = 0; a < beta.size(); a++)
	{
		glm::dvec3 home(_positions->entries[ref].values[a]);
		for (size_t i = 0; i < n; i++)
		{
			// The fitted position one unit along axis i, less where the reference atom really is:
			// slope 2, constant 10.1 and home 10 give 2.1.
			glm::dvec3 d = beta[a][i] + beta[a][n] - home;
			motions[i].addAtom3DPosition(_positions->headers[a], Posular(glm::vec3(d)));
		}
	}

	orient(design, beta, motions);
	return motions;
}

// Treats the wanted change as a single axis on which the reference sits at 0 and a molecule whose
// torsion differences correlate perfectly with it sits at 1. The result is the fitted shift of the
// atoms at weight 1.
RAMovement Torsion2Atomic::convertAnglesSimple(Instance *reference, const RTAngles &angles)
{
	SimpleWeights weights = obtain_weights(_torsions, _cluster, angles, reference);
	const size_t ref = referenceRow(reference);
	const float origin = weights.at(reference);

	std::vector<std::vector<double>> design;
	for (Instance *molecule : molecules())
	{
		// The lookup throws if the positions table holds a molecule that the torsion table lacks.
		design.push_back({(double)weights.at(molecule) - origin, 1.});
	}

	Coefficients beta = fit(design);
	std::vector<RAMovement> motions(1);
	for (size_t a = 0; a < beta.size(); a++)
	{
		// Measured from the reference's own position, as linearRegression is.
		glm::dvec3 home(_positions->entries[ref].values[a]);
		glm::dvec3 d = beta[a][0] + beta[a][1] - home;
		motions[0].addAtom3DPosition(_positions->headers[a], Posular(glm::vec3(d)));
	}

	orient(design, beta, motions);
	return motions[0];
}
