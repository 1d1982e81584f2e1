// Judging rough conformers of a loop, one engine job each: the closest
// approach of the loop's main-chain atoms to one another (self clash), the
// highest density of the rest of the crystal at them (crystal contact),
// and the correlation of their calculated density with the observed map.
// A filter that accepts a conformer stores the placed positions under its
// name. The rebuilding thread only; one job in flight at a time.
#ifndef KELVO_REFINEMENT_FILTERCONFORMER_H
#define KELVO_REFINEMENT_FILTERCONFORMER_H

#include "core/engine/AtomBlock.h"
#include "core/engine/StructureModification.h"
#include "refinement/Conformer.h"

#include <functional>
#include <string>
#include <vector>

class ArbitraryMap;
class Loopy;
struct Result;

class FilterConformer
{
public:
	explicit FilterConformer(Loopy *loopy);
	virtual ~FilterConformer() = default;
	virtual bool acceptable(const float &score, const float &threshold) const
	{
		return false;
	}

	bool operator()(Conformer *conformer, float threshold) const;
	int submitJob(const std::vector<float> &values) const;
	// Waits for the result of that ticket; results of other tickets are
	// thrown away. The caller destroys it.
	Result *resultFor(int ticket) const;

	const std::string &name() const { return _name; }
	const std::string &message() const { return _message; }
	// The score of the last conformer judged.
	float lastScore() const { return _lastScore; }

protected:
	StructureModification::Resources *resources = nullptr;
	Loopy *loopy = nullptr;
	std::function<float(const std::vector<AtomBlock> &)> scoreFunction;
	std::string _name = "filter";
	mutable std::string _message;
	mutable float _lastScore = 0;
	mutable int _ticket = 0;
};

class FilterSelfClash : public FilterConformer
{
public:
	explicit FilterSelfClash(Loopy *loopy);
	bool acceptable(const float &score, const float &threshold) const override
	{
		return score > threshold;
	}
};

class FilterCrystalContact : public FilterConformer
{
public:
	explicit FilterCrystalContact(Loopy *loopy);
	bool acceptable(const float &score, const float &threshold) const override
	{
		return threshold > score;
	}
};

class LoopCorrelation : public FilterConformer
{
public:
	LoopCorrelation(ArbitraryMap *map, Loopy *loopy);
	virtual int submitCorrelJob(const std::vector<float> &values) const;
	float scoreFor(Conformer *conformer);

private:
	ArbitraryMap *map = nullptr;
};

// The closest distance between loop main-chain atoms that share no bond
// angle; the message names the pair.
std::function<float(const std::vector<AtomBlock> &)>
clash_score(Conformer *conformer, const std::vector<AtomBlock> &blocks, bool,
            std::string &message);
// The highest value of the map at the loop's main-chain atoms, 0 at
// least; the message names the atom.
std::function<float(const std::vector<AtomBlock> &)>
clash_score(Conformer *conformer, const std::vector<AtomBlock> &blocks,
            ArbitraryMap *map, std::string &message);

ListConformers filterConformers(const ListConformers &list,
                                const FilterConformer &filter, float threshold);
void sumDensity(ListConformers &list, Loopy *loopy, ArbitraryMap *map);

#endif
