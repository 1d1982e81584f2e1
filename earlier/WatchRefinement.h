// The earlier edition's view of a single-model refinement: its own display
// loads the model's atoms and shows them with multiple bonds, and each map
// the refinement hands out replaces the density shown. The refinement runs
// on a thread this scene owns, which only queues main-thread jobs; leaving
// asks the refinement to stop and joins the thread before anything it uses
// is released.
#ifndef KELVO_EARLIER_WATCHREFINEMENT_H
#define KELVO_EARLIER_WATCHREFINEMENT_H

#include <atomic>
#include <memory>
#include <thread>

#include "earlier/Display.h"
#include "toolkit/Responder.h"

class ArbitraryMap;
class Refinement;

namespace earlier
{
	class WatchRefinement : public Display, public Responder<Refinement>
	{
	public:
		// running is set while the thread runs and cleared when it ends.
		WatchRefinement(Scene *parent, std::shared_ptr<Refinement> refinement,
		                std::shared_ptr<std::atomic<bool> > running);
		~WatchRefinement() override;

		void setup() override;
		void start();
		void sendObject(std::string tag, void *object) override;
		void swapMap(std::shared_ptr<ArbitraryMap> map);

		int mapsShown() const
		{
			return _swaps;
		}

		ArbitraryMap *shownMap() const
		{
			return _map.get();
		}
	private:
		std::shared_ptr<Refinement> _refinement;
		std::shared_ptr<std::atomic<bool> > _running;
		std::thread _thread;
		std::shared_ptr<ArbitraryMap> _map;
		bool _loaded = false;
		int _swaps = 0;
	};
}

#endif
