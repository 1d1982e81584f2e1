/*
 * Collects the anchors and atoms of a group's instances and registers one binding that turns a
 * slice of parameters into a graph of tasks. In a job, each run of samples has its own chain from
 * torsions through rotation and translation to atom positions. The chains then meet twice: their
 * positions are gathered into one map for the result, and their densities are summed and
 * correlated with the observed map. The flags must be set before the call operator runs, since the
 * parameter counts and the builder are fixed there.
 */
#include "refinement/Wiggler.h"

#include "core/atoms/AtomGroup.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/entities/Instance.h"
#include "maps/CorrelationHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "refinement/Barycentric.h"
#include "refinement/Rotation.h"
#include "refinement/Sampler.h"
#include "refinement/Translation.h"
#include "refinement/Unit.h"

#include <iostream>
#include <memory>
#include <stdexcept>

typedef Task<BondSequence *, BondSequence *> SeqTask;

namespace
{
// The atom positions of one run of a job's samples, and its place among
// the runs; the runs' positions are gathered in that order.
struct PositionsRun
{
	int index = 0;
	AtomPosMap *positions = nullptr;
};

// The number of slots in PositionsRuns. A run's index is used directly as its slot, so a unit may
// not have more runs than this; the job builder throws if it does.
constexpr int max_runs = 8;

struct PositionsRuns
{
	// Slots without a run stay null and are skipped when gathering, so no count is needed.
	AtomPosMap *runs[max_runs] = {};
};

// Every run's samples of an atom, in run order, and the sum of its
// positions, as one sequence of all samples would give them.
AtomPosMap *gather_runs(const PositionsRuns &in)
{
	AtomPosMap *all = new AtomPosMap();
	for (AtomPosMap *run : in.runs)
	{
		if (run == nullptr)
		{
			continue;
		}
		for (auto &entry : *run)
		{
			// The first run that holds an atom creates its entry and later ones append to it. Runs
			// of 2 and 3 samples give 5 samples, with those of run 0 in front.
			WithPos &wp = (*all)[entry.first];
			const WithPos &part = entry.second;
			wp.samples.insert(wp.samples.end(), part.samples.begin(), part.samples.end());
			wp.ave += part.ave;
			wp.target += part.target;
		}
		// The maps belong to this function once they arrive; only the gathered one lives on.
		delete run;
	}
	return all;
}
}

template <>
struct TaskInputRule<PositionsRuns, PositionsRun>
{
	static constexpr bool serialised = true;
	// Each run writes to the slot of its own number, so the order in which runs finish does not
	// change the result.
	static void store(PositionsRuns &in, const PositionsRun &r) { in.runs[r.index] = r.positions; }
};

// The runs that did arrive are still gathered and freed; the result notes
// the failure.
template <>
struct TaskFailureRule<PositionsRuns>
{
	static bool mark(PositionsRuns &, const std::string &) { return true; }
};

Wiggler::Wiggler(Refine::Info &info, Sampler *sampler) : info(info), sampler(sampler)
{
}

// The mean takes n values and the upper triangle with its diagonal n(n + 1) / 2, so 3 dimensions
// need 3 + 6 = 9.
int Wiggler::confParams() const
{
	const int n = info.dims;
	return (flags & Torsions) ? n + n * (n + 1) / 2 : 0;
}

// One row of 3 per dimension and one more for the whole group: 12 values for 3 dimensions.
int Wiggler::transParams() const
{
	return (flags & Translation) ? 3 * info.dims + 3 : 0;
}

int Wiggler::rotParams() const
{
	return (flags & Rotation) ? 4 * info.dims : 0;
}

int Wiggler::baryParams() const
{
	if (!(flags & Barycentric))
	{
		return 0;
	}
	return 5 * (info.warp ? info.warp->dimensions : 0);
}

// This order is the layout of the parameter slice. The job builder picks its pieces by index, so a
// change of order here must be made there too. A kind that is switched off keeps its place with a
// count of 0.
std::vector<int> Wiggler::chopped_params() const
{
	return {confParams(), transParams(), rotParams(),
	        (flags & ImplicitB) ? implicitParams() : 0, baryParams()};
}

int Wiggler::n_params() const
{
	int sum = 0;
	std::cout << "list: ";
	for (int c : chopped_params())
	{
		std::cout << c << ", ";
		sum += c;
	}
	std::cout << std::endl;
	return sum;
}

// Gives one piece per count, even an empty one, so the indices hold. When the values run out, the
// remaining pieces are short or empty: 10 values for counts of 9 and 12 give pieces of 9 and 1.
std::vector<std::vector<float>> Wiggler::split(const std::vector<float> &values,
                                               const std::vector<int> &counts)
{
	std::vector<std::vector<float>> out;
	size_t pos = 0;
	for (int c : counts)
	{
		std::vector<float> piece;
		for (int i = 0; i < c && pos < values.size(); i++, pos++)
		{
			piece.push_back(values[pos]);
		}
		out.push_back(piece);
	}
	return out;
}

AtomGroup *Wiggler::group()
{
	AtomGroup *all = new AtomGroup();
	for (Instance *inst : info.instances)
	{
		AtomGroup *atoms = inst->currentAtoms();
		if (atoms == nullptr)
		{
			continue;
		}
		for (Atom *a : atoms->atomVector())
		{
			all->add(a);
		}
	}
	return all;
}

// Has to run before the unit prepares its resources, which read the anchors and atoms gathered
// here and size the parameters from the binding's count. Each connected piece can add an anchor of
// its own, so an instance in several pieces may bring several.
void Wiggler::operator()()
{
	for (Instance *inst : info.instances)
	{
		AtomGroup *atoms = inst->currentAtoms();
		if (atoms == nullptr)
		{
			continue;
		}
		for (AtomGroup *piece : atoms->connectedGroups(false))
		{
			Atom *anchor = piece->chosenAnchor(true);
			if (anchor != nullptr)
			{
				info.anchors.insert(anchor);
			}
		}
	}

	std::unique_ptr<AtomGroup> all(group());
	for (Atom *a : all->atomVector())
	{
		info.atoms.insert(a);
	}

	Refine::Binding binding;
	binding.builder = prepareSubmission();
	binding.count = n_params();
	info.bindings.push_back(binding);
}

CoordManager Wiggler::coordinateManagement()
{
	CoordManager manager;
	Sampler *s = sampler;
	// The sampler is held by plain pointer and must outlive the jobs that use this function.
	manager.sampleTransform = [s](const std::vector<float> &params)
	{
		return s->coordsFromParams(params);
	};

	if ((flags & Torsions) && info.warp && info.warp->bondMotions)
	{
		auto motions = info.warp->bondMotions;
		manager.torsionTransform = [motions](const Coord::Get &c, const int &t)
		{
			return motions(c, t);
		};
	}
	else
	{
		// Without the flag or a warp to supply motions, torsions stay where they are, but the
		// function is still set.
		manager.torsionTransform = [](const Coord::Get &, const int &) { return 0.f; };
	}
	return manager;
}

Refine::Builder Wiggler::prepareSubmission()
{
	// The builder captures these locals and not this, so it does not need the Wiggler later, and
	// changing flags afterwards does not affect it. The sampler and the unit are still used
	// through pointers and must remain.
	Sampler *s = sampler;
	const int n = info.dims;
	auto manager = std::make_shared<const CoordManager>(coordinateManagement());
	const std::vector<int> counts = chopped_params();
	const int f = flags;
	std::unique_ptr<AtomGroup> all(group());
	const glm::vec3 centre = all->initialCentre();
	const bool super = superpose;
	if (f & Barycentric)
	{
		info.barycentric = new ::Barycentric(info.warp ? info.warp->dimensions : 0, 5);
	}

	Unit *unit = info.unit;
	return [s, n, manager, counts, f, centre, super, unit](StructureModification::Resources &res,
	                                                       Task<Result, void *> *result,
	                                                       const std::vector<float> &slice) -> BaseTask *
	{
		std::vector<std::vector<float>> parts = split(slice, counts);
		parts.resize(5);

		// Each run of samples is built on its own sequence at once; the
		// job starts them all.
		const std::vector<Unit::SamplePart> &runs = unit->sampleParts();
		if (runs.empty() || runs.size() > (size_t)max_runs)
		{
			throw std::runtime_error("A unit's job needs its resources prepared first");
		}
		// Does no work itself: it is the one task handed back for queueing, and the first task of
		// each run waits for it.
		auto *start = new Task<void *, void *>([](void *) -> void * { return nullptr; },
		                                       "start job");
		auto *gather = new Task<PositionsRuns, AtomPosMap *>(gather_runs, "gather positions");
		gather->follow_with(result);

		std::map<std::string, GetEle> elements;
		std::map<std::string, std::vector<MapTransferHandler::PositionsTask *>> more;
		const Coord::PerSample raw = s->rawCoordinates();
		for (size_t k = 0; k < runs.size(); k++)
		{
			const Unit::SamplePart &run = runs[k];
			const int from = run.first;
			// The run's sample i is the unit's sample from + i.
			const Coord::PerSample ownRaw = [raw, from](const int &i) { return raw(i + from); };
			CoordManager own = *manager;
			const auto whole = manager->sampleTransform;
			// Transformed coordinates are shifted like the raw ones, so the run's sequence can
			// count from 0. In a run that starts at 5, sample 1 reads the unit's sample 6.
			own.sampleTransform = [whole, from](const std::vector<float> &p) -> Coord::PerSample
			{
				const Coord::PerSample all = whole(p);
				return [all, from](const int &i) { return all(i + from); };
			};

			BaseTask *first = nullptr;
			// The tail of this run's chain. Rotation and translation each append to it and move it
			// on, so extraction waits for whichever of them are in use.
			SeqTask *last = nullptr;
			Flag::Calc calc = Flag::CalcTorsions | (super ? Flag::CalcSuperpose : 0);
			run.sequences->calculate(calc, parts[0], &first, &last, &own);
			start->must_complete_before(first);

			if (f & Rotation)
			{
				// The leading :: picks the class, since inside Wiggler the bare name is the flag.
				// The offsets are worked out now, while the job is built; the task only attaches
				// them to the sequence.
				AtomOffset offset = ::Rotation(n, centre).rotate(ownRaw, parts[2], run.count);
				auto *rotate = new SeqTask([offset](BondSequence *seq)
				{
					seq->addOffset(offset);
					return seq;
				}, "rotate");
				last->follow_with(rotate);
				last = rotate;
			}
			if (f & Translation)
			{
				AtomOffset offset = ::Translation(n).translate(ownRaw, parts[1], run.count);
				auto *translate = new SeqTask([offset](BondSequence *seq)
				{
					seq->addOffset(offset);
					return seq;
				}, "translate");
				last->follow_with(translate);
				last = translate;
			}

			Task<BondSequence *, AtomPosMap *> *positions = nullptr;
			Task<BondSequence *, void *> *letGo =
			    run.sequences->extract(Flag::ExtractMap, nullptr, last, nullptr, nullptr, &positions);
			// The result arrives only once every run's sequence is back.
			letGo->must_complete_before(result);
			const int index = (int)k;
			auto *number = new Task<AtomPosMap *, PositionsRun>([index](AtomPosMap *p)
			{
				return PositionsRun{index, p};
			}, "number positions");
			positions->follow_with(number);
			number->follow_with(gather);

			std::map<std::string, GetEle> own_elements;
			run.sequences->positionsForMap(last, letGo, own_elements, nullptr);
			for (auto &entry : own_elements)
			{
				if (k == 0)
				{
					// The first run supplies the full entry for an element; later runs add only
					// their position tasks under the same key.
					elements[entry.first] = entry.second;
				}
				else
				{
					more[entry.first].push_back(entry.second.positions);
				}
			}
		}
		res.mapTransfer->extract(elements, more);
		// The implicit B factors damp the map in reciprocal space, on its
		// way back to real space.
		const std::vector<float> damping = (f & ImplicitB) ? parts[3] : std::vector<float>();
		Task<SegmentAddition, AtomMap *> *sum = nullptr;
		res.mapSum->grab_map(elements, result, &sum, damping);

		// Sliced by a fixed count, so the score does not depend on the workers.
		Task<CorrelationSlices, Correlation> *correlate = nullptr;
		Task<AtomMap *, CorrelationHandler::Pair> *grabCorrelator = nullptr;
		res.correlationHandler->get_sliced_correlation(4, &correlate, &grabCorrelator);
		// The score passes from the summed map through the correlator to the slices and then the
		// result, which also waits for the gathered positions and the release of the sequences.
		sum->follow_with(grabCorrelator);
		correlate->follow_with(result);
		return start;
	};
}
