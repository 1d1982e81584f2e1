#include "refinement/Wiggler.h"

#include "core/atoms/AtomGroup.h"
#include "core/engine/BondSequenceHandler.h"
#include "core/engine/FailableTask.h"
#include "core/entities/Instance.h"
#include "maps/AnisoMap.h"
#include "maps/CorrelationHandler.h"
#include "maps/ImplicitBHandler.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "refinement/Barycentric.h"
#include "refinement/Rotation.h"
#include "refinement/Sampler.h"
#include "refinement/Translation.h"

#include <iostream>
#include <memory>

typedef Task<BondSequence *, BondSequence *> SeqTask;

Wiggler::Wiggler(Refine::Info &info, Sampler *sampler) : info(info), sampler(sampler)
{
}

int Wiggler::confParams() const
{
	const int n = info.dims;
	return (flags & Torsions) ? n + n * (n + 1) / 2 : 0;
}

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
		manager.torsionTransform = [](const Coord::Get &, const int &) { return 0.f; };
	}
	return manager;
}

Refine::Builder Wiggler::prepareSubmission()
{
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

	return [s, n, manager, counts, f, centre, super](StructureModification::Resources &res,
	                                                 Task<Result, void *> *result,
	                                                 const std::vector<float> &slice) -> BaseTask *
	{
		std::vector<std::vector<float>> parts = split(slice, counts);
		parts.resize(5);

		BaseTask *first = nullptr;
		SeqTask *last = nullptr;
		Flag::Calc calc = Flag::CalcTorsions | (super ? Flag::CalcSuperpose : 0);
		res.sequences->calculate(calc, parts[0], &first, &last, manager.get());

		Coord::PerSample raw = s->rawCoordinates();
		if (f & Rotation)
		{
			AtomOffset offset = ::Rotation(n, centre).rotate(raw, parts[2], s->pointCount());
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
			AtomOffset offset = ::Translation(n).translate(raw, parts[1], s->pointCount());
			auto *translate = new SeqTask([offset](BondSequence *seq)
			{
				seq->addOffset(offset);
				return seq;
			}, "translate");
			last->follow_with(translate);
			last = translate;
		}

		Task<BondSequence *, void *> *letGo =
		    res.sequences->extract(Flag::ExtractMap, result, last);
		std::map<std::string, GetEle> elements;
		res.sequences->positionsForMap(last, letGo, elements, nullptr);
		res.mapTransfer->extract(elements);
		Task<SegmentAddition, AtomMap *> *sum = nullptr;
		res.mapSum->grab_map(elements, result, &sum);

		// Sliced by a fixed count, so the score does not depend on the workers.
		Task<CorrelationSlices, Correlation> *correlate = nullptr;
		Task<AtomMap *, CorrelationHandler::Pair> *grabCorrelator = nullptr;
		res.correlationHandler->get_sliced_correlation(4, &correlate, &grabCorrelator);

		if (f & ImplicitB)
		{
			typedef std::pair<AnisoMap *, AtomMap *> Damp;
			ImplicitBHandler *handler = res.implicitB.get();
			const std::vector<float> bs = parts[3];
			auto *grab = new FailableTask<AtomMap *, Damp>([handler](AtomMap *m, bool *ok)
			{
				AnisoMap *a = handler->acquireAnisoMapIfAvailable();
				*ok = (a != nullptr);
				return Damp(a, m);
			});
			auto *apply = new Task<Damp, Damp>([bs](Damp d)
			{
				d.first->setBs(bs);
				d.first->applyToMap(d.second);
				return d;
			});
			auto *giveBack = new Task<Damp, AtomMap *>([handler](Damp d)
			{
				handler->returnAnisoMap(d.first);
				return d.second;
			});
			sum->follow_with(grab);
			grab->follow_with(apply);
			apply->follow_with(giveBack);
			giveBack->follow_with(grabCorrelator);
		}
		else
		{
			sum->follow_with(grabCorrelator);
		}
		correlate->follow_with(result);
		return first;
	};
}
