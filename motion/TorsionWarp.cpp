/*
 * Turns a point's coordinates into one value per torsion by multiplying through two small weight
 * matrices, and lets a caller read and shift those weights. The constructor draws the weights from
 * the seeded generator; torsion() reads them from the first coefficient set, and the functions
 * handed out by getSetCoefficients() work on that same set. Getter, setter and getStepSizes()
 * share one order: torsions by ascending index, input weights before output weights. The filters
 * at the end pick atoms by residue number around a parameter.
 */
#include "motion/TorsionWarp.h"

#include <algorithm>

#include "core/atoms/Atom.h"
#include "core/atoms/Parameter.h"

namespace
{
// An empty matrix has no values to copy, so just its shape is carried over and nothing is
// allocated.
PCA::Matrix copy_of(const PCA::Matrix &m)
{
	PCA::Matrix c;
	if (m.rows > 0 && m.cols > 0)
	{
		PCA::copyMatrix(c, m);
	}
	else
	{
		c.rows = m.rows;
		c.cols = m.cols;
	}
	return c;
}

void free_nets(std::vector<TorsionWarp::TDCoefficient::Net> &nets)
{
	for (auto &net : nets)
	{
		PCA::freeMatrix(&net.first);
		PCA::freeMatrix(&net.second);
	}
	nets.clear();
}
}

TorsionWarp::TDCoefficient::TDCoefficient(int torsions, int dimensions, int order,
                                          std::mt19937 &rng)
: order(order), torsionCount(torsions), dimensionCount(dimensions)
{
	for (int t = 0; t < torsions; t++)
	{
		Net net;
		PCA::setupMatrix(&net.first, order, dimensions);
		PCA::setupMatrix(&net.second, 1, order);
		nets.push_back(net);
	}
	// Fills the input weights alone. With the output weights at zero every product is zero, so a
	// new set changes no torsion.
	makeRandom(rng);
}

// The destructor frees the matrices, so each copy needs its own storage; sharing it would free the
// same values twice.
TorsionWarp::TDCoefficient::TDCoefficient(const TDCoefficient &other)
: order(other.order), torsionCount(other.torsionCount), dimensionCount(other.dimensionCount)
{
	for (const Net &net : other.nets)
	{
		nets.push_back(Net(copy_of(net.first), copy_of(net.second)));
	}
}

TorsionWarp::TDCoefficient &TorsionWarp::TDCoefficient::operator=(const TDCoefficient &other)
{
	if (this != &other)
	{
		// The copy is finished before the old nets are freed, so a failure while copying leaves
		// this set as it was. After the swap the temporary holds an empty list and its destructor
		// frees nothing.
		TDCoefficient copy(other);
		free_nets(nets);
		nets.swap(copy.nets);
		order = other.order;
		torsionCount = other.torsionCount;
		dimensionCount = other.dimensionCount;
	}
	return *this;
}

TorsionWarp::TDCoefficient::~TDCoefficient()
{
	free_nets(nets);
}

// Appends the steps for one torsion, in the order the getter lists its weights; the float argument
// is ignored.
void TorsionWarp::TDCoefficient::step_sizes(float, std::vector<float> &steps) const
{
	steps.insert(steps.end(), static_cast<size_t>(order * dimensionCount), 1.f);
	steps.insert(steps.end(), static_cast<size_t>(order), 1.f);
}

void TorsionWarp::TDCoefficient::makeRandom(std::mt19937 &rng)
{
	for (Net &net : nets)
	{
		const int n = net.first.rows * net.first.cols;
		for (int i = 0; i < n; i++)
		{
			// The mask keeps 31 bits, so the quotient runs from 0 to 1 inclusive: a masked 0 gives
			// -0.5 and 0x7fffffff gives 0.5.
			const double draw = (rng() & 0x7fffffffu) / 2147483647.0 - 0.5;
			net.first.vals[i] = static_cast<float>(draw);
		}
	}
}

TorsionWarp::TorsionWarp(const std::vector<Parameter *> &parameters, int dimensions, int order,
                         unsigned int seed)
: _parameters(parameters), _order(order), _dimensions(dimensions), _rng(seed)
{
	// Drawn in the body, once the generator has been seeded. At least one set must exist, as the
	// other methods take the front one.
	_coefficients.push_back(TDCoefficient(static_cast<int>(parameters.size()), dimensions,
	                                      order, _rng));
}

// Sums V[i] * (W[i] · point) over the rows. With order 1, W = (0.5, -0.25), V = 2 and the point
// (2, 1), s is 0.75 and the result 1.5. The index t must be that of a net; it follows the order of
// the parameter list.
float TorsionWarp::torsion(const std::function<float(int)> &coordinate, int t) const
{
	const TDCoefficient &set = _coefficients.front();
	const TDCoefficient::Net &net = set.nets[t];
	const int h = net.first.rows;
	const int d = net.first.cols;
	float result = 0;
	for (int i = 0; i < h; i++)
	{
		float s = 0;
		for (int j = 0; j < d; j++)
		{
			s += coordinate(j) * static_cast<float>(net.first.ptrs[i][j]);
		}
		result = static_cast<float>(result + net.second.vals[i] * static_cast<double>(s));
	}
	return result;
}

// The set is ordered by pointer, so the indices come out in no meaningful order and callers sort
// them. A parameter absent from the list adds nothing.
std::vector<int> indicesForParameters(const std::set<Parameter *> &set,
                                      std::vector<Parameter *> &list)
{
	std::vector<int> indices;
	for (Parameter *p : set)
	{
		for (size_t i = 0; i < list.size(); i++)
		{
			if (list[i] == p)
			{
				indices.push_back(static_cast<int>(i));
			}
		}
	}
	return indices;
}

void TorsionWarp::getSetCoefficients(const std::set<Parameter *> &parameters,
                                     std::function<void(std::vector<float> &)> &getter,
                                     std::function<void(const std::vector<float> &)> &setter)
{
	std::vector<int> indices = indicesForParameters(parameters, _parameters);
	std::sort(indices.begin(), indices.end());

	// Appends absolute weights to whatever the vector already holds. Both functions capture this,
	// so the warp must outlive them.
	getter = [this, indices](std::vector<float> &out)
	{
		const TDCoefficient &set = _coefficients.front();
		for (int i : indices)
		{
			const TDCoefficient::Net &net = set.nets[i];
			for (int k = 0; k < net.first.rows * net.first.cols; k++)
			{
				out.push_back(static_cast<float>(net.first.vals[k]));
			}
			for (int k = 0; k < net.second.rows * net.second.cols; k++)
			{
				out.push_back(static_cast<float>(net.second.vals[k]));
			}
		}
	};

	// A snapshot of the weights taken now. The setter adds its input to this snapshot and not to
	// the current weights, so repeated calls don't accumulate: from 0.3, an input of 0.1 gives 0.4
	// and a later 0.2 gives 0.5.
	std::vector<float> start;
	getter(start);
	setter = [this, indices, start](const std::vector<float> &in)
	{
		TDCoefficient &set = _coefficients.front();
		size_t k = 0;
		for (int i : indices)
		{
			TDCoefficient::Net &net = set.nets[i];
			for (PCA::Matrix *m : {&net.first, &net.second})
			{
				// An input shorter than the snapshot leaves the remaining weights untouched.
				for (int v = 0; v < m->rows * m->cols && k < in.size() && k < start.size(); v++)
				{
					m->vals[v] = in[k] + start[k];
					k++;
				}
			}
		}
	};
}

void TorsionWarp::getStepSizes(const std::set<Parameter *> &parameters,
                               std::vector<float> &steps)
{
	std::vector<int> indices = indicesForParameters(parameters, _parameters);
	std::sort(indices.begin(), indices.end());
	// Each torsion has order × dimensions input weights and order output weights, hence order ×
	// (dimensions + 1); two torsions at order 1 in two dimensions take 6 steps.
	steps.reserve(steps.size() + indices.size() * _order * (_dimensions + 1));
	for (size_t i = 0; i < indices.size(); i++)
	{
		_coefficients.front().step_sizes(0, steps);
	}
}

namespace
{
// After n - 4: a greater number, or n - 4 itself with an insertion code.
bool after_window(Atom *const &a, int n)
{
	const ResidueId &id = a->residueId();
	const bool inserted = !id.insert.empty() && id.insert != " ";
	return id.num > n - 4 || (id.num == n - 4 && inserted);
}

// Insertion codes make no difference at this end: for n = 50, 53 and 53A pass and 54 does not.
bool before_window(Atom *const &a, int n)
{
	return a->residueId().num < n + 4;
}
}

// The two choices overlap around the parameter: for n = 50, after takes reporter atoms from 47
// (and an inserted 46A) onwards, otherwise those up to 53. Left and right get the same filter.
void TorsionWarp::upToParameter(Parameter *p, std::function<bool(Atom *const &)> &left,
                                std::function<bool(Atom *const &)> &right, bool after)
{
	const int n = p->residueId().num;
	if (after)
	{
		left = [n](Atom *const &a) { return a && a->isReporterAtom() && after_window(a, n); };
	}
	else
	{
		left = [n](Atom *const &a) { return a && a->isReporterAtom() && before_window(a, n); };
	}
	right = left;
}

void TorsionWarp::filtersForParameter(Parameter *p, std::function<bool(Atom *const &)> &left,
                                      std::function<bool(Atom *const &)> &right)
{
	const int n = p->residueId().num;
	// Both bounds together leave a window, 47 to 53 plus an inserted 46A for n = 50, and atoms
	// other than reporters pass too. The number is captured by value, so the filter doesn't need
	// the parameter later.
	left = [n](Atom *const &a) { return a && after_window(a, n) && before_window(a, n); };
	right = left;
}
