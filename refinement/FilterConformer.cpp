/*
 * Places a conformer through the engine and turns the outcome into one number. A filter builds its
 * scoring closure from the template sequence when constructed; judging then submits a job that
 * runs the closure on the placed blocks, waits for the ticket, and compares the score with the
 * threshold. The correlation route shares the tickets and the waiting but links map tasks in place
 * of the closure. A job that fails or gives no result scores NAN, which both clash filters reject.
 */
#include "refinement/FilterConformer.h"

#include "core/atoms/Atom.h"
#include "core/atoms/BondAngle.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/Tasks.h"
#include "core/utils/Line.h"
#include "maps/ArbitraryMap.h"
#include "maps/CorrelationHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "refinement/Loop.h"
#include "refinement/Loopy.h"

#include <cfloat>
#include <cmath>
#include <utility>

typedef Task<BondSequence *, BondSequence *> SeqTask;

namespace
{
bool loop_main_chain(const Atom *a, const Loop *loop)
{
	return a != nullptr && atom_in_loop(a, loop) && a->isMainChain();
}

const std::vector<AtomBlock> &template_blocks(Loopy *loopy)
{
	return loopy->resources.sequences->sequences()[0]->blocks;
}
}

// Pairs are chosen once from the template and kept as block indices, so the placed blocks must
// hold the same atoms in the same order. The closure writes through a pointer to the message,
// which must outlive it.
std::function<float(const std::vector<AtomBlock> &)>
clash_score(Conformer *conformer, const std::vector<AtomBlock> &blocks, bool,
            std::string &message)
{
	const Loop *loop = conformer->loop();
	std::vector<std::pair<int, int> > pairs;
	for (size_t i = 0; i < blocks.size(); i++)
	{
		Atom *a = blocks[i].atom;
		if (!loop_main_chain(a, loop))
		{
			continue;
		}
		for (size_t j = i + 1; j < blocks.size(); j++)
		{
			Atom *b = blocks[j].atom;
			if (!loop_main_chain(b, loop) || b == a)
			{
				continue;
			}
			// Atoms in a common bond angle are bonded or one atom apart, and so are close in any
			// conformation; counting them would hide the real contacts.
			bool near = false;
			for (BondAngle *angle : a->bondAngles())
			{
				for (int k = 0; k < 3; k++)
				{
					near = near || angle->atom(k) == b;
				}
			}
			if (!near)
			{
				pairs.push_back(std::make_pair((int)i, (int)j));
			}
		}
	}

	std::string *out = &message;
	return [pairs, out](const std::vector<AtomBlock> &placed) -> float
	{
		// With no pairs to measure this stays, and its root of about 1.8e19 passes any ordinary
		// threshold with the message left as it was.
		float smallest = FLT_MAX;
		for (const std::pair<int, int> &p : pairs)
		{
			const glm::vec3 d = placed[p.first].position() - placed[p.second].position();
			const float sq = glm::dot(d, d);
			// Squares are compared and the text is rewritten at each closer pair, so it ends on
			// the closest: squares of 9 and then 4 leave a message of 2 Ang.
			if (sq < smallest)
			{
				smallest = sq;
				*out = "Close contact of " + std::to_string(std::sqrt(sq)) + " Ang for "
				       + placed[p.first].atom->desc() + " to "
				       + placed[p.second].atom->desc();
			}
		}
		return std::sqrt(smallest);
	};
}

// The same scheme for single atoms: indices from the template, then a map lookup at each placed
// position.
std::function<float(const std::vector<AtomBlock> &)>
clash_score(Conformer *conformer, const std::vector<AtomBlock> &blocks,
            ArbitraryMap *map, std::string &message)
{
	const Loop *loop = conformer->loop();
	std::vector<int> indices;
	for (size_t i = 0; i < blocks.size(); i++)
	{
		if (loop_main_chain(blocks[i].atom, loop))
		{
			indices.push_back((int)i);
		}
	}

	std::string *out = &message;
	return [indices, map, out](const std::vector<AtomBlock> &placed) -> float
	{
		// Starting at 0 means negative density is not reported, and a missing map scores 0.
		float largest = 0;
		if (map == nullptr)
		{
			return largest;
		}
		for (int i : indices)
		{
			const float v = map->interpolate(placed[i].position());
			if (v > largest)
			{
				largest = v;
				*out = "Electron count of " + std::to_string(v) + " e- for "
				       + placed[i].atom->desc();
			}
		}
		return largest;
	};
}

FilterConformer::FilterConformer(Loopy *loopy)
: resources(&loopy->resources), loopy(loopy)
{
}

FilterSelfClash::FilterSelfClash(Loopy *loopy) : FilterConformer(loopy)
{
	_name = "no_self_clash";
	// The false only selects the overload that measures distances. The indices belong to the loop
	// of the working conformer at this moment, so a different loop needs a new filter.
	scoreFunction = clash_score(&loopy->working(), template_blocks(loopy), false, _message);
}

FilterCrystalContact::FilterCrystalContact(Loopy *loopy) : FilterConformer(loopy)
{
	_name = "no_contacts";
	scoreFunction = clash_score(&loopy->working(), template_blocks(loopy),
	                            loopy->contactMap(), _message);
}

// Links the whole chain of tasks before queueing its first one: placing the atoms, scoring them,
// filling the result. The ticket is what resultFor uses to recognise the outcome.
int FilterConformer::submitJob(const std::vector<float> &values) const
{
	const int ticket = ++_ticket;
	Task<Result, void *> *result = resources->calculator->submitResult(ticket);
	BaseTask *first = nullptr;
	SeqTask *last = nullptr;
	resources->sequences->calculate(Flag::CalcTargets | Flag::CalcTorsions | Flag::CalcSuperpose,
	                                values, &first, &last);
	Task<BondSequence *, Deviation> *dev = nullptr;
	resources->sequences->extract(Flag::ExtractDeviation | Flag::ExtractList, result, last, &dev);
	// The task gets its own copy of the function, but that copy still writes to this filter's
	// message, so the filter must live until the result is in. An unset function scores 0.
	auto score = scoreFunction;
	dev->function = [score](BondSequence *seq)
	{
		return Deviation{score ? score(seq->blocks) : 0.f};
	};
	resources->tasks->addTask(first);
	return ticket;
}

Result *FilterConformer::resultFor(int ticket) const
{
	while (Result *r = resources->calculator->acquireResult())
	{
		if (r->ticket == ticket)
		{
			return r;
		}
		r->destroy();
	}
	return nullptr;
}

// Clears the message first, so that a rejection does not show the text of the conformer before.
bool FilterConformer::operator()(Conformer *conformer, float threshold) const
{
	_message.clear();
	const int ticket = submitJob(conformer->values());
	Result *r = resultFor(ticket);
	float score = NAN;
	if (r != nullptr)
	{
		// The positions must be moved onto the atoms before copyPositions below stores them, and
		// before the result is destroyed.
		r->transplantPositions(false);
		score = r->failed ? NAN : (float)r->deviation;
		r->destroy();
	}
	_lastScore = score;
	// Comparisons with NAN are false, so a failed job is rejected by either clash filter whatever
	// the threshold.
	const bool ok = acceptable(score, threshold);

	Line line;
	line << _name << ": " << score;
	if (ok)
	{
		loopy->copyPositions(_name);
	}
	else
	{
		line << "- rejected";
		if (!_message.empty())
		{
			line << ": " << _message << "\n";
		}
	}
	return ok;
}

// Judges one conformer after another and keeps the accepted pointers in their order; the input
// list is unchanged.
ListConformers filterConformers(const ListConformers &list,
                                const FilterConformer &filter, float threshold)
{
	ListConformers out;
	for (Conformer *c : list)
	{
		if (filter(c, threshold))
		{
			out.push_back(c);
		}
	}
	Line() << "";
	return out;
}

// Sets no score function and inherits an acceptable() that refuses everything, so it is used
// through scoreFor and not as a filter.
LoopCorrelation::LoopCorrelation(ArbitraryMap *map, Loopy *loopy)
: FilterConformer(loopy), map(map)
{
}

// Shares its first half with submitJob. From there positions go by element to the map transfer,
// are summed into one map, and that map is correlated; the correlation ends in the same result.
int LoopCorrelation::submitCorrelJob(const std::vector<float> &values) const
{
	const int ticket = ++_ticket;
	Task<Result, void *> *result = resources->calculator->submitResult(ticket);
	BaseTask *first = nullptr;
	SeqTask *last = nullptr;
	resources->sequences->calculate(Flag::CalcTargets | Flag::CalcTorsions | Flag::CalcSuperpose,
	                                values, &first, &last);
	Task<BondSequence *, void *> *letGo = resources->sequences->extract(0, result, last);

	const Loop *loop = loopy->working().loop();
	std::map<std::string, GetEle> elements;
	// Takes the loop's side chains too, unlike the clash scores, which look at the main chain
	// alone.
	resources->sequences->positionsForMap(last, letGo, elements, [loop](Atom *const &a)
	{
		return atom_in_loop(a, loop);
	});
	resources->mapTransfer->extract(elements);
	Task<SegmentAddition, AtomMap *> *sum = nullptr;
	resources->mapSum->grab_map(elements, result, &sum);
	Task<CorrelationHandler::Pair, Correlation> *correlate = nullptr;
	Task<AtomMap *, CorrelationHandler::Pair> *grab = nullptr;
	resources->correlationHandler->get_correlation(nullptr, &correlate, &grab);
	// These two links join the map sum to the correlation and the correlation to the result, and
	// must be in place before the first task is queued.
	sum->follow_with(grab);
	correlate->follow_with(result);
	resources->tasks->addTask(first);
	return ticket;
}

float LoopCorrelation::scoreFor(Conformer *conformer)
{
	const int ticket = submitCorrelJob(conformer->values());
	Result *r = resultFor(ticket);
	if (r == nullptr)
	{
		return NAN;
	}
	r->transplantPositions(false);
	const float value = r->failed ? NAN : (float)r->correlation;
	r->destroy();
	return value;
}

void sumDensity(ListConformers &list, Loopy *loopy, ArbitraryMap *map)
{
	// Without a correlation handler the conformers keep the correlation they had. Otherwise each
	// gets a new one, NAN if its job failed.
	if (!loopy->resources.correlationHandler)
	{
		return;
	}
	LoopCorrelation correlation(map, loopy);
	for (Conformer *c : list)
	{
		c->correlation = correlation.scoreFor(c);
	}
}
