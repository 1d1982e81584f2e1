// One candidate conformation of a loop being rebuilt: a value for every
// parameter of the engine's torsion basis, each classified by its role for
// the loop, with the scores the rebuilding gives it. The driver's working
// conformer is refined in place; accepted copies are kept by the driver.
// One thread at a time.
#ifndef KELVO_REFINEMENT_CONFORMER_H
#define KELVO_REFINEMENT_CONFORMER_H

#include "core/data/Angular.h"
#include "core/data/HasMetadata.h"
#include "core/entities/ResidueTorsion.h"

#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

class Atom;
class Metadata;
class Parameter;
struct Loop;

// 0 not a loop parameter; 1 main chain of a rebuilt residue; 2 its side
// chain; 3 its peptide bond; 4 main chain of an anchor residue.
typedef int ParameterType;
// 0 and 1 move types 1, 3 and 4; 2 moves type 2.
typedef int LoopStage;

ParameterType parameter_type(Parameter *param, const Loop *loop);
float step_for_parameter_type(ParameterType type);
bool type_used_for_stage(ParameterType type, LoopStage stage);

class Conformer : public HasMetadata
{
public:
	struct ParamDetails
	{
		ParamDetails() = default;
		ParamDetails(Parameter *param, int index, const Loop *loop);

		Parameter *param = nullptr;
		int index = 0;
		float step = 0;
		float value = 0;
		ParameterType type = 0;
	};

	explicit Conformer(Loop *loop = nullptr);
	// Copies everything but the getter and setter, which act on the
	// conformer that set them up; a copy sets up its own.
	Conformer(const Conformer &other);
	Conformer &operator=(Conformer &&other);
	Conformer &operator=(const Conformer &) = delete;
	~Conformer() override;

	ParameterType parameterType(Parameter *param) const;
	void addParameter(Parameter *param, int index);
	int validCount() const;
	std::vector<float> values() const { return _values; }
	const std::vector<ParamDetails> &details() const { return _details; }

	// Draws start values for stage 0 from the generator; other stages
	// change nothing.
	void randomise(const LoopStage &stage, std::mt19937 &rng);
	void setGetterSetters(const LoopStage &stage, std::vector<float> &steps);
	// Both throw std::bad_function_call before setGetterSetters.
	int parameterCount();
	void setValues(const std::vector<float> &offsets);

	std::vector<Angular> angles() const;
	std::vector<ResidueTorsion> headers() const;

	std::string id() const override;
	KeyValues metadata(Metadata *table) const override;
	bool displayable() const override { return true; }
	void report() {}

	std::function<float(Atom *)> weights;
	Loop *loop() const { return _loop; }
	float score;
	float correlation = 0;
	int number = 0;

private:
	std::vector<ParamDetails> _details;
	std::vector<float> _values;
	Loop *_loop = nullptr;
	std::function<void(std::vector<float> &)> _getter;
	std::function<void(const std::vector<float> &)> _setter;
};

// Refers to conformers; owns none.
class ListConformers : public std::list<Conformer *>
{
public:
	// Adds {"instance": id, key: value} per conformer, merging rows.
	void setMetadata(Metadata *table, const std::string &key,
	                 const std::string &value) const;
};

#endif
