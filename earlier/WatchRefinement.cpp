/*
 * Connects a refinement's worker thread to a display on the main thread. setup() registers this
 * scene as responder and loads the atoms, start() launches the run, and results come back through
 * sendObject(), which turns each into a queued job.
 */
#include "earlier/WatchRefinement.h"

#include <iostream>

#include "core/atoms/AtomContent.h"
#include "core/entities/Model.h"
#include "maps/ArbitraryMap.h"
#include "refinement/Refinement.h"
#include "toolkit/BadChoice.h"

namespace earlier
{

WatchRefinement::WatchRefinement(Scene *parent,
                                 std::shared_ptr<Refinement> refinement,
                                 std::shared_ptr<std::atomic<bool> > running)
: Scene(parent), Mouse2D(parent), Display(parent), _refinement(refinement),
  _running(running)
{
	// The model owns its atoms.
	setOwnsAtoms(false);
}

WatchRefinement::~WatchRefinement()
{
	// Nothing the thread uses goes before it has been joined.
	_refinement->stop();
	if (_thread.joinable())
	{
		_thread.join();
	}
	_refinement->removeResponder(this);
	detachFromSenders();
	dropJobs();
	densityFromMap(nullptr);
	// The drawing watches the model's atoms: it stops before they go.
	stop();
	if (_loaded && _refinement->model() != nullptr)
	{
		// Balances the load in setup(); a scene that was never set up has nothing to unload.
		_refinement->model()->unload();
	}
}

void WatchRefinement::setup()
{
	_refinement->setResponder(this);
	Model *model = _refinement->model();
	model->load(Model::Full);
	_loaded = true;

	loadAtoms(model->currentAtoms());
	Display::setup();
	setMultiBondMode(true);
}

void WatchRefinement::start()
{
	if (_thread.joinable())
	{
		// A thread stays joinable after its work ends, so a second call does nothing even when the
		// run is over.
		return;
	}
	*_running = true;
	Refinement *refinement = _refinement.get();
	std::shared_ptr<std::atomic<bool> > running = _running;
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
		// The job holds its own shared pointer, so the map lives until the main thread gets to it.
		std::shared_ptr<ArbitraryMap> map =
		    *static_cast<std::shared_ptr<ArbitraryMap> *>(object);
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
	// The display moves to the new map first, while _map still keeps the old one alive.
	densityFromMap(map.get());
	_map = map;
	_swaps++;
}

}
