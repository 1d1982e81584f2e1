// The 3-D scene in which one route between two conformations of an entity
// is refined on a worker thread and inspected: the start instance's atoms
// move along the route, the banner shows the current stage's score, a
// Pause/Start button and "Add & exit" act on the run and, while nothing
// runs, a slider moves the molecule to any point along the route.
//
// The scene borrows the route (or owns it, when made with the unique_ptr
// constructor) and owns the thread that runs it: leaving asks the route to
// finish and joins the thread before the route or the loaded instance can
// go. The route's notifications arrive on that thread (sendObject): they
// only store the score or queue main-thread jobs; all else is on the main
// thread.
#ifndef KELVO_SCENES_PATHS_ROUTEEXPLORER_H
#define KELVO_SCENES_PATHS_ROUTEEXPLORER_H

#include <atomic>
#include <ctime>
#include <memory>
#include <string>

#include "display/Display.h"
#include "motion/RouteThread.h"
#include "toolkit/DragResponder.h"
#include "toolkit/Responder.h"

class Instance;
class Path;
class PlausibleRoute;
class Route;
class Slider;
class TextButton;

class RouteExplorer : public Display, public DragResponder,
                      public Responder<Route>
{
public:
	// The route stays the opener's (a path's live route, for instance).
	RouteExplorer(Scene *parent, PlausibleRoute *route);
	// The scene owns the route and deletes it when it goes.
	RouteExplorer(Scene *parent, std::unique_ptr<PlausibleRoute> route);
	~RouteExplorer() override;

	void setup() override;
	void doThings() override;
	void buttonPressed(std::string tag, Button *button) override;
	void sendObject(std::string tag, void *object) override;
	void finishedDragging(std::string tag, double x, double y) override;
	// Stops the run and lets go of the route first: the opener may free it
	// as soon as it is shown again.
	void back(int levels = 0) override;

	void startWithThreads(const int &n);
	void pause();
	void saveAndRestart();
	void handleDone();
	void setupSave();
	void setupFinish();
	void setupSlider();
	void demolishSlider();

	// The stored path that "Add & exit" overwrites; null adds a new one.
	void setPathToReplace(Path *path)
	{
		_replace = path;
	}

	void setAutoRestart(bool on)
	{
		_autoRestart = on;
	}

	// The banner's label for a job level ("" for a negative one).
	static std::string scoreLabel(int level);

	PlausibleRoute *route() const
	{
		return _route;
	}

	Slider *slider() const
	{
		return _slider;
	}

	TextButton *pauseButton() const
	{
		return _finishButton;
	}

	bool running() const
	{
		return _running;
	}

	bool autoRestart() const
	{
		return _autoRestart;
	}

	// The worker-thread count chosen in this run, -1 until chosen.
	static int _threads;
private:
	void startThread();
	// The earlier edition's end of a run: the first frame on which the
	// running route no longer calculates joins it and offers "Start".
	void noticeEarlierEnd();
	// Asks the route to finish, joins the thread and stops listening to
	// the route; afterwards the route is not touched again.
	void letGo();

	PlausibleRoute *_route = nullptr;
	std::unique_ptr<PlausibleRoute> _owned;
	Instance *_instance = nullptr;
	Path *_replace = nullptr;
	Slider *_slider = nullptr;
	TextButton *_finishButton = nullptr;
	TextButton *_saveButton = nullptr;
	RouteThread _thread;
	std::atomic<bool> _running{false};
	std::atomic<float> _score;
	time_t _startTime = 0;
	bool _preview = true;
	bool _pausedByUser = false;
	bool _autoRestart = false;
	bool _loaded = false;
	bool _listening = false;
	// The earlier edition's form: plain "Score: " banner, no stage labels,
	// and runs that end when the route stops calculating.
	bool _earlier = false;
};

#endif
