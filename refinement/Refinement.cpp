/*
 * Keeps a model and its map in step with the diffraction data. Setup makes a first map from the
 * reflections, then gives each instance of two or more atoms a record and a unit of its own, and
 * pools the one-atom instances in one more. A run alternates passes over the units with map
 * updates: the units' calculated density is summed, turned into reflections, corrected, combined
 * with the data and handed back as the next map. Units receive bare pointers to their record and
 * map, so both have to stay in place while a unit may use them.
 */
#include "refinement/Refinement.h"

#include "core/atoms/AtomContent.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/Result.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "maps/Diffraction.h"
#include "refinement/Babinet.h"
#include "refinement/Barycentric.h"
#include "refinement/Unit.h"
#include "refinement/UpdateMap.h"
#include "refinement/Wiggler.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

namespace
{
// A map made from reflections that live exactly as long as it does.
std::shared_ptr<ArbitraryMap> map_owning(Diffraction *reflections)
{
	struct Holder
	{
		// Declared before the map and so destroyed after it: the map goes while its reflections
		// still exist.
		std::unique_ptr<Diffraction> reflections;
		std::unique_ptr<ArbitraryMap> map;
	};
	auto holder = std::make_shared<Holder>();
	holder->reflections.reset(reflections);
	holder->map.reset(new ArbitraryMap(*reflections));
	holder->map->setupFromDiffraction();
	// The returned pointer points at the map but shares the holder's count, so the last copy to go
	// frees the map and the reflections together.
	return std::shared_ptr<ArbitraryMap>(holder, holder->map.get());
}

// A zeroed real-space map of the cell of another, on a grid a whole
// number of times finer along each axis.
struct FinerMap : ArbitraryMap
{
	FinerMap(const ArbitraryMap &coarse, int factor)
	{
		setDimensions(coarse.nx() * factor, coarse.ny() * factor, coarse.nz() * factor, false);
		populatePlan(_dims);
		setOrigin(coarse.minBound());
		setStatus(Real);
		// The cell is taken over unchanged; only the number of grid points grows, so 40 points
		// along an axis become 80 at factor 2.
		setRecipMatrix(glm::inverse(coarse.frac2Real()));
		setSpaceGroup(coarse.spaceGroup());
	}
};

// Calculated density is summed on a grid this many times finer than the
// data's, so that density beyond the data's resolution does not fold back
// into the reflections compared with the data.
const int oversampling = 2;
}

Refinement::Refinement() : _lastR(NAN)
{
}

Refinement::~Refinement()
{
	// The units' workers stop and join before the records and maps go.
	_units.clear();
	for (Refine::Info &info : _infos)
	{
		// The record frees nothing itself. Its warp belongs to _warps, which leaves only this
		// pointer to delete here.
		delete info.barycentric;
	}
	_infos.clear();
	for (Instance *inst : _loaded)
	{
		inst->unload();
	}
	if (_modelLoaded && _model != nullptr)
	{
		_model->unload();
	}
}

std::shared_ptr<ArbitraryMap> Refinement::map() const
{
	// The copy is taken under the lock and keeps its map alive even if swapMap replaces _map
	// straight afterwards.
	std::lock_guard<std::mutex> lock(_mapMutex);
	return _map;
}

void Refinement::loadDiffraction(const std::string &)
{
	if (_model == nullptr)
	{
		throw std::runtime_error("No model given to refine.");
	}
	Diffraction *data = _model->getDiffraction("");
	if (data == nullptr)
	{
		throw std::runtime_error("No reflections found in the data file of model "
		                         + _model->name() + ".");
	}
	_data.reset(data);
	auto map = std::make_shared<ArbitraryMap>(*data);
	map->setupFromDiffraction();
	std::lock_guard<std::mutex> lock(_mapMutex);
	_map = map;
}

// Needs loadDiffraction first: the records take their resolution from the data, and the units
// start on the map made from it.
void Refinement::setup()
{
	if (_model == nullptr)
	{
		throw std::runtime_error("No model given to refine.");
	}
	if (!_data)
	{
		throw std::runtime_error("Load the diffraction data before setting up.");
	}
	_model->load(Model::Full);
	// Set only once load has returned, so the destructor does not unload a model whose loading
	// threw.
	_modelLoaded = true;
	// The model's atoms are rebuilt from their torsions, as every job
	// will rebuild them.
	if (_model->currentAtoms() != nullptr)
	{
		_model->currentAtoms()->recalculate();
	}
	prepareInstanceDetails();
}

Refine::Info &Refinement::prepareInstance(Instance *instance)
{
	Refine::Info info;
	info.instances.push_back(instance);
	_infos.push_back(info);
	// A list does not move its elements when it grows, so this reference, and the address later
	// given to the unit, stay good as more records follow.
	return _infos.back();
}

void Refinement::addUnit(Refine::Info &info)
{
	_units.emplace_back(new Unit(map().get(), &info));
	_units.back()->threads = workers;
	info.unit = _units.back().get();
}

void Refinement::setupRefiner(Refine::Info &info)
{
	if (info.instances.empty())
	{
		return;
	}
	Instance *first = info.instances.front();
	const std::string name = first->hasSequence() ? first->id() + ".json" : "";
	info.samples = 120;
	info.dims = 3;
	info.resolution = _data->resolutionLimit();
	std::cout << info.resolution << " Ang" << std::endl;
	_warps.emplace_back(Refine::warp_from_file(first, name));
	info.warp = _warps.back().get();
	// Comes last, so that samples, resolution and warp are already in the record when the unit is
	// constructed on it.
	addUnit(info);
}

void Refinement::prepareInstanceDetails()
{
	std::vector<Instance *> all = _model->instances();
	std::vector<Instance *> single, main;
	for (Instance *inst : all)
	{
		AtomGroup *atoms = inst->currentAtoms();
		// An instance without atoms joins neither group, though the printed total counts it. Sizes
		// 0, 1, 1, 30 and 200 print 5 instances, 2 with one atom, and make three units: two for
		// the large ones and one shared.
		const size_t n = atoms ? atoms->size() : 0;
		if (n == 1)
		{
			single.push_back(inst);
		}
		else if (n >= 2)
		{
			main.push_back(inst);
		}
	}

	std::cout << all.size() << " instances of which " << single.size()
	          << " only have one atom." << std::endl;

	for (Instance *inst : main)
	{
		const bool polymer = inst->hasSequence();
		inst->load();
		_loaded.push_back(inst);
		Refine::Info &info = prepareInstance(inst);
		setupRefiner(info);
		Wiggler wiggler(info, info.unit->samplerPtr());
		wiggler.flags = polymer ? 31 : 0;
		info.flags = wiggler.flags;
		wiggler();
	}

	if (!single.empty())
	{
		Refine::Info info;
		for (Instance *inst : single)
		{
			inst->load();
			_loaded.push_back(inst);
			info.instances.push_back(inst);
		}
		info.samples = 120;
		info.dims = 3;
		info.resolution = _data->resolutionLimit();
		_infos.push_back(info);
		// From here on the list's copy is used, not the local record, because the unit is given
		// its address and the local one ends with this block.
		Refine::Info &stored = _infos.back();
		addUnit(stored);
		Wiggler wiggler(stored, stored.unit->samplerPtr());
		wiggler.flags = 2;
		stored.flags = 2;
		wiggler();
	}
}

void Refinement::run(Refinement *refinement)
{
	try
	{
		// The first search should already run against a map that combines model and data, so one
		// update precedes the cycles.
		refinement->updateMap();
		for (int i = 0; i < 10 && !refinement->_stop; i++)
		{
			refinement->play();
		}
	}
	catch (const std::exception &err)
	{
		std::string why = err.what();
		std::cout << "Refinement stopped: " << why << std::endl;
		refinement->sendResponse("error", &why);
	}
	refinement->sendResponse("done", nullptr);
}

void Refinement::play()
{
	for (Refine::Info &info : _infos)
	{
		if (_stop)
		{
			return;
		}
		if (info.unit != nullptr)
		{
			info.unit->runEngine();
		}
	}
	// A cycle cut short leaves the map and R factor of the last full update in place.
	if (!_stop)
	{
		updateMap();
	}
}

void Refinement::stop()
{
	// Raised before the units are told, so that play finds it set when the running unit returns
	// and starts no other.
	_stop = true;
	for (const std::unique_ptr<Unit> &u : _units)
	{
		u->stop();
	}
}

ArbitraryMap *Refinement::calculatedMapAtoms(Diffraction **out, float limit)
{
	std::shared_ptr<ArbitraryMap> current = map();
	if (!current)
	{
		throw std::runtime_error("Map provided to refinement is null");
	}
	std::unique_ptr<ArbitraryMap> sum(new FinerMap(*current, oversampling));

	for (Refine::Info &info : _infos)
	{
		if (info.unit == nullptr)
		{
			continue;
		}
		info.unit->prepareResources();
		Result *r = info.unit->submitJobAndRetrieve({});
		if (r == nullptr)
		{
			throw std::runtime_error("A calculated map gave no result.");
		}
		if (r->failed || !r->map)
		{
			// The reason is copied out first, since destroying the result takes its error text
			// with it.
			std::string why = r->failed ? r->error : "no calculated map";
			r->destroy();
			throw std::runtime_error("Calculating the model's map failed: " + why);
		}
		// The model takes the positions of the map its R factor is of, not
		// those of the search's last trial.
		r->transplantPositions(false);
		// The result's own function makes the map, so it is called before the result is destroyed;
		// the map it returns is owned here.
		std::unique_ptr<ArbitraryMap> part((*r->map)());
		r->destroy();
		sum->addFromOther(*part);
	}

	if (out != nullptr)
	{
		// The fine grid's reflections, read onto the data's grid.
		Diffraction fine(sum.get());
		// Twice the points along three axes is 8 times as many, so the fine grid's sums are scaled
		// by 1/8 = 0.125.
		const float norm = 1.f / (oversampling * oversampling * oversampling);
		Diffraction *calc = new Diffraction(_data.get());
		// Only indices of the data's grid are visited; the fine grid's higher ones are left behind
		// instead of folding in. Both parts are overwritten, so nothing of the copied data remains
		// in them.
		calc->forEachIndex([&](int h, int k, int l)
		{
			const VoxelDiffraction &f = fine.reflection(h, k, l);
			VoxelDiffraction &v = calc->reflection(h, k, l);
			v.re = f.re * norm;
			v.im = f.im * norm;
		});
		calc->setResolutionLimit(limit);
		calc->applySymmetry(current->spaceGroup());
		*out = calc;
	}
	return sum.release();
}

void Refinement::updateMap()
{
	Diffraction *raw = nullptr;
	// Only the reflections are wanted here, so the summed map is freed at once.
	delete calculatedMapAtoms(&raw, _data->resolutionLimit());
	std::unique_ptr<Diffraction> calculated(raw);

	std::unique_ptr<Diffraction> corrected(Babinet(calculated.get())());
	calculated.reset();

	Diffraction *data = _data.get();
	Diffraction *model = corrected.get();
	UpdateMap update(data, model);
	Diffraction *recombined = update();
	_lastR = update.lastR();

	swapMap(map_owning(recombined));
	_updates++;
}

void Refinement::swapMap(std::shared_ptr<ArbitraryMap> next)
{
	// The old map stays in _map until the units have all been given the new one. The lock is taken
	// only after the responders return, so one that calls map() does not deadlock; it still gets
	// the old map.
	for (const std::unique_ptr<Unit> &u : _units)
	{
		u->setMap(next.get());
	}
	sendResponse("swap_map", &next);
	std::lock_guard<std::mutex> lock(_mapMutex);
	_map = next;
}
