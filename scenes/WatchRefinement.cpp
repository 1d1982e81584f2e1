/*
 * Runs a refinement on its own thread beside a display of the refined model. setup() has to come
 * before start(), because it registers this scene for the refinement's messages and builds the
 * unit that swapMap() writes to. Maps and errors arrive in sendObject(), which copies them and
 * queues the work.
 */
#include "scenes/WatchRefinement.h"

#include "core/atoms/AtomContent.h"
#include "core/entities/Model.h"
#include "display/DisplayUnit.h"
#include "maps/ArbitraryMap.h"
#include "refinement/Refinement.h"
#include "toolkit/BadChoice.h"

#include <iostream>

WatchRefinement::WatchRefinement(Scene *parent, std::shared_ptr<Refinement> refinement,
                                 std::shared_ptr<std::atomic<bool>> running)
: Scene(parent), Mouse2D(parent), Display(parent), _refinement(refinement),
  _running(running)
{
}

WatchRefinement::~WatchRefinement()
{
	// Nothing the thread uses goes before it has been joined.
	_refinement->stop();
	// Joining a thread that was never started would throw.
	if (_thread.joinable())
	{
		_thread.join();
	}
	_refinement->removeResponder(this);
	detachFromSenders();
	dropJobs();
	if (_unit != nullptr)
	{
		// The unit was given a raw pointer, so it is taken back before _map lets go of the map.
		_unit->densityFromMap(nullptr);
	}
	stopGui();
	if (_loaded && _refinement->model() != nullptr)
	{
		_refinement->model()->unload();
	}
}

void WatchRefinement::setup()
{
	_refinement->setResponder(this);
	Model *model = _refinement->model();
	model->load(Model::Full);
	_loaded = true;

	_unit = new DisplayUnit();
	_unit->display = this;
	_unit->loadAtoms(model->currentAtoms(), nullptr);
	_unit->displayAtoms(false, false);
	_unit->setMultiBondMode(true);
	addDisplayUnit(_unit);

	Display::setup();
}

void WatchRefinement::start()
{
	if (_thread.joinable())
	{
		return;
	}
	*_running = true;
	Refinement *refinement = _refinement.get();
	// The thread holds the flag by its own shared pointer; the plain refinement pointer stays
	// valid because the destructor joins first.
	std::shared_ptr<std::atomic<bool>> running = _running;
	_thread = std::thread([refinement, running]()
	{
		Refinement::run(refinement);
		*running = false;
	});
}

void WatchRefinement::sendObject(std::string tag, void *object)
{
	if (tag == "swap_map")
	{
		// The copied pointer keeps the map alive until the job runs.
		std::shared_ptr<ArbitraryMap> map = *static_cast<std::shared_ptr<ArbitraryMap> *>(object);
		addMainThreadJob([this, map]() { swapMap(map); });
	}
	else if (tag == "error")
	{
		std::string why = *static_cast<std::string *>(object);
		addMainThreadJob([this, why]() { setModal(new BadChoice(this, why)); });
	}
}

void WatchRefinement::swapMap(std::shared_ptr<ArbitraryMap> map)
{
	std::cout << "Swapping map" << std::endl;
	// The unit moves to the new map first, as reassigning _map may free the old one.
	_unit->densityFromMap(map.get());
	_map = map;
	_swaps++;
}
