#pragma once

#include <functional>
#include <random>
#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/PCA.h"

class Atom;
class Parameter;

// A map from a point of Kelvo space to a change, in degrees, of every
// torsion of one molecule: per torsion a two-layer linear network of
// coefficients (input weights W, order x dimensions; output weights V,
// 1 x order). Evaluated concurrently by engine workers; changed only
// between batches, by the setters it hands out, on one thread.
class TorsionWarp
{
public:
	struct TDCoefficient
	{
		typedef std::pair<PCA::Matrix, PCA::Matrix> Net;

		TDCoefficient() = default;
		// Random input weights in [-0.5, 0.5] and zero output weights,
		// drawn from the generator given.
		TDCoefficient(int torsions, int dimensions, int order, std::mt19937 &rng);
		TDCoefficient(const TDCoefficient &other);
		TDCoefficient &operator=(const TDCoefficient &other);
		~TDCoefficient();

		void step_sizes(float, std::vector<float> &steps) const;
		void makeRandom(std::mt19937 &rng);

		std::vector<Net> nets;
		int order = 0;
		int torsionCount = 0;
		int dimensionCount = 0;
	};

	// The generator is seeded here, so every warp of a molecule starts
	// from the same coefficients unless a seed is given.
	TorsionWarp(const std::vector<Parameter *> &parameters, int dimensions, int order,
	            unsigned int seed = 1);

	float torsion(const std::function<float(int)> &coordinate, int t) const;
	void getSetCoefficients(const std::set<Parameter *> &parameters,
	                        std::function<void(std::vector<float> &)> &getter,
	                        std::function<void(const std::vector<float> &)> &setter);
	void getStepSizes(const std::set<Parameter *> &parameters, std::vector<float> &steps);
	/** Replaces the coefficient sets with the document's, only when the
	 *  whole document is sound and fits this molecule; otherwise throws
	 *  std::runtime_error saying what is wrong and changes nothing. */
	void coefficientsFromJson(const nlohmann::json &document);

	void upToParameter(Parameter *p, std::function<bool(Atom *const &)> &left,
	                   std::function<bool(Atom *const &)> &right, bool after);
	void filtersForParameter(Parameter *p, std::function<bool(Atom *const &)> &left,
	                         std::function<bool(Atom *const &)> &right);

	const std::vector<TDCoefficient> &coefficients() const { return _coefficients; }
	std::vector<TDCoefficient> &coefficients() { return _coefficients; }
	const std::vector<Parameter *> &parameters() const { return _parameters; }
	int order() const { return _order; }
	int dimensions() const { return _dimensions; }

private:
	std::vector<TDCoefficient> _coefficients;
	std::vector<Parameter *> _parameters;
	int _order = 1;
	int _dimensions = 2;
	std::mt19937 _rng;
};

std::vector<int> indicesForParameters(const std::set<Parameter *> &set,
                                      std::vector<Parameter *> &list);

void to_json(nlohmann::json &j, const TorsionWarp &warp);
void to_json(nlohmann::json &j, const TorsionWarp::TDCoefficient &set);
/** Throws std::runtime_error for a set that is not sound: missing keys,
 *  wrong types, matrices whose shapes disagree with their values or with
 *  the set's order and dimension count. */
void from_json(const nlohmann::json &j, TorsionWarp::TDCoefficient &set);

/** Reads a warp file into the warp; a missing file changes nothing. A file
 *  that is not a sound warp file throws std::runtime_error naming it, and
 *  the warp keeps what it had. */
void loadJson(const std::string &filename, TorsionWarp *warp);
/** Writes the warp as a warp file. Refuses the environment's state file
 *  in the working folder, however the name is written, with "kelvo.json
 *  is a reserved filename"; a file that cannot be written throws. */
void saveJson(const std::string &filename, const TorsionWarp &warp);
