// Warp files: the coefficients of one torsion warp as a JSON document.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/utils/FileReader.h"
#include "motion/TorsionWarp.h"

using nlohmann::json;

namespace
{
// Compares resolved paths as well as the bare name, so ./kelvo.json is recognised too.
// weakly_canonical accepts files that do not exist yet. If ec is set, only the literal name
// counts.
bool is_state_file(const std::string &filename)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	const fs::path given = fs::weakly_canonical(fs::absolute(filename, ec), ec);
	const fs::path state = fs::weakly_canonical(fs::absolute("kelvo.json", ec), ec);
	return filename == "kelvo.json" || (!ec && given == state);
}

int int_at(const json &j, const char *key)
{
	const json &v = j.at(key);
	// get<int> would quietly turn 2.5 into 2, so the type is checked first. A missing key throws
	// from at() above.
	if (!v.is_number_integer())
	{
		throw std::runtime_error(std::string("\"") + key + "\" is not a whole number");
	}
	return v.get<int>();
}

// The caller owns the returned matrix; one of the wrong size is freed here before the throw.
PCA::Matrix matrix_of(const json &j, int rows, int cols)
{
	if (!j.is_object())
	{
		throw std::runtime_error("a net holds something that is not a matrix");
	}
	PCA::Matrix m;
	PCA::from_json(j, m);
	if (m.rows != rows || m.cols != cols)
	{
		PCA::freeMatrix(&m);
		throw std::runtime_error("a net's matrix is " + std::to_string(m.rows) + " x " +
		                         std::to_string(m.cols) + " where " + std::to_string(rows) +
		                         " x " + std::to_string(cols) + " was expected");
	}
	return m;
}
}

// Each net becomes a two-element list, which from_json reads back in the same order. With order 3
// and 2 dimensions, the first matrix is 3 x 2 and the second 1 x 3.
void to_json(json &j, const TorsionWarp::TDCoefficient &set)
{
	json nets = json::array();
	for (const auto &net : set.nets)
	{
		json w, v;
		PCA::to_json(w, net.first);
		PCA::to_json(v, net.second);
		nets.push_back(json::array({w, v}));
	}
	j = json{{"nets", nets}, {"order", set.order}, {"num_torsions", set.torsionCount},
	         {"num_dims", set.dimensionCount}};
}

void to_json(json &j, const TorsionWarp &warp)
{
	json sets = json::array();
	for (const auto &set : warp.coefficients())
	{
		json s;
		to_json(s, set);
		sets.push_back(s);
	}
	j = json{{"coefficients", sets}};
}

void from_json(const json &j, TorsionWarp::TDCoefficient &set)
{
	if (!j.is_object())
	{
		throw std::runtime_error("a coefficient set is not an object");
	}
	const int order = int_at(j, "order");
	const int torsions = int_at(j, "num_torsions");
	const int dims = int_at(j, "num_dims");
	const json &nets = j.at("nets");
	if (!nets.is_array())
	{
		throw std::runtime_error("\"nets\" is not a list");
	}
	// Negative counts are ruled out before the cast to size_t, which would turn them into huge
	// values. Five torsions with four nets are refused.
	if (order < 0 || dims < 0 || torsions < 0 || (size_t)torsions != nets.size())
	{
		throw std::runtime_error("\"num_torsions\", \"order\" or \"num_dims\" does not "
		                         "fit the nets");
	}

	// Filled apart from the caller's set, which is assigned only once every net has been read.
	TorsionWarp::TDCoefficient read;
	read.order = order;
	read.torsionCount = torsions;
	read.dimensionCount = dims;
	for (const json &net : nets)
	{
		if (!net.is_array() || net.size() != 2)
		{
			throw std::runtime_error("a net is not a pair of matrices");
		}
		PCA::Matrix w = matrix_of(net[0], order, dims);
		try
		{
			read.nets.push_back({w, matrix_of(net[1], 1, order)});
		}
		catch (...)
		{
			// The first matrix is not yet in the list when reading the second fails, so it is
			// freed here.
			PCA::freeMatrix(&w);
			throw;
		}
	}
	set = read;
}

// Throws std::runtime_error for a malformed or unsuitable document, turning the JSON library's own
// exceptions into that type.
void TorsionWarp::coefficientsFromJson(const json &document)
{
	std::vector<TDCoefficient> sets;
	try
	{
		const json &list = document.at("coefficients");
		if (!list.is_array() || list.empty())
		{
			throw std::runtime_error("\"coefficients\" is not a list of coefficient sets");
		}
		for (const json &element : list)
		{
			sets.emplace_back();
			from_json(element, sets.back());
		}
	}
	catch (const json::exception &err)
	{
		throw std::runtime_error(err.what());
	}

	const TDCoefficient &first = sets.front();
	// The torsion count must match exactly, but fewer dimensions are accepted: a set for 2
	// dimensions fits a warp with 3.
	if (first.torsionCount != (int)_parameters.size() || first.dimensionCount > _dimensions)
	{
		throw std::runtime_error("it is made for " + std::to_string(first.torsionCount) +
		                         " torsions in " + std::to_string(first.dimensionCount) +
		                         " dimensions, this molecule has " +
		                         std::to_string(_parameters.size()) + " in " +
		                         std::to_string(_dimensions));
	}
	// Done last, so a document refused above leaves the present coefficients in force.
	_coefficients.swap(sets);
}

void loadJson(const std::string &filename, TorsionWarp *warp)
{
	// A missing file is no error; the warp keeps the coefficients it has.
	if (!file_exists(filename))
	{
		return;
	}
	try
	{
		std::ifstream in(filename, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		const json document = json::parse(text.str());
		std::cout << "Found json: " << filename << std::endl;
		warp->coefficientsFromJson(document);
	}
	catch (const std::exception &err)
	{
		// Adds the file name to whatever went wrong in reading, parsing or fitting.
		throw std::runtime_error("Warp file " + filename + " cannot be read: " + err.what());
	}
}

void saveJson(const std::string &filename, const TorsionWarp &warp)
{
	if (is_state_file(filename))
	{
		throw std::runtime_error("kelvo.json is a reserved filename");
	}
	json document;
	// Built before the file is opened, because opening truncates it and an error here would
	// otherwise cost the old contents.
	to_json(document, warp);
	std::ofstream out(filename, std::ios::out | std::ios::trunc);
	out << document.dump(1) << "\n";
	// Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows
	// in the check below.
	out.close();
	if (!out)
	{
		throw std::runtime_error("Could not write warp file " + filename);
	}
}
