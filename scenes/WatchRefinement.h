// Shows the refined model in a 3-D view while its refinement runs on a
// thread this scene owns, and replaces the density shown by each new map
// the refinement hands out. Leaving the scene asks the refinement to stop
// and joins the thread before anything it uses is released. The
// refinement thread only queues main-thread jobs; all else is on the main
// thread.
#ifndef KELVO_SCENES_WATCHREFINEMENT_H
#define KELVO_SCENES_WATCHREFINEMENT_H

#include <atomic>
#include <memory>
#include <thread>

#include "display/Display.h"
#include "toolkit/Responder.h"

class ArbitraryMap;
class Refinement;
struct DisplayUnit;

class WatchRefinement : public Display, public Responder<Refinement>
{
public:
	// running is set while the thread runs and cleared when it ends.
	WatchRefinement(Scene *parent, std::shared_ptr<Refinement> refinement,
	                std::shared_ptr<std::atomic<bool>> running);
	~WatchRefinement() override;

	void setup() override;
	void start();
	void sendObject(std::string tag, void *object) override;
	void swapMap(std::shared_ptr<ArbitraryMap> map);

	int mapsShown() const { return _swaps; }
	ArbitraryMap *shownMap() const { return _map.get(); }

private:
	std::shared_ptr<Refinement> _refinement;
	std::shared_ptr<std::atomic<bool>> _running;
	std::thread _thread;
	std::shared_ptr<ArbitraryMap> _map;
	DisplayUnit *_unit = nullptr;
	bool _loaded = false;
	int _swaps = 0;
};

#endif
