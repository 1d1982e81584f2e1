/*
 * Runs a route on a worker thread and shows the start instance's atoms as it moves them. setup()
 * loads the instance and settles the thread count, startWithThreads() prepares and validates the
 * route, and startThread() starts the worker, at once or after the user accepts an invalid route.
 * The worker reports through sendObject(): scores are stored for doThings() to show, and the end
 * of a run becomes a main-thread job leading to pause(). In the earlier edition doThings() polls
 * for the end instead. The worker must be stopped before the slider or a save uses the route.
 */
#include "scenes/paths/RouteExplorer.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "core/atoms/AtomGroup.h"
#include "core/entities/Instance.h"
#include "core/files/Environment.h"
#include "core/files/PathRecords.h"
#include "core/utils/FileReader.h"
#include "display/DisplayUnit.h"
#include "motion/PlausibleRoute.h"
#include "motion/RouteValidator.h"
#include "scenes/edition.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/Slider.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"
#include "toolkit/progress_request.h"

int RouteExplorer::_threads = -1;

RouteExplorer::RouteExplorer(Scene *parent, PlausibleRoute *route)
: Scene(parent), Mouse2D(parent), Display(parent), _route(route),
  _instance(route ? route->startInstance() : nullptr),
  _earlier(edition_hooks().earlierScenes)
{
	// NAN stands for "no new score", so the first frames leave the banner alone.
	_score = NAN;
	if (_route != nullptr)
	{
		_route->setResponder(this);
		_listening = true;
	}
}

RouteExplorer::RouteExplorer(Scene *parent, std::unique_ptr<PlausibleRoute> route)
: RouteExplorer(parent, route.get())
{
	// The delegated constructor has already taken the raw pointer, so moving the ownership
	// afterwards leaves _route valid.
	_owned = std::move(route);
}

RouteExplorer::~RouteExplorer()
{
	// The run moves the shown atoms: it ends before their drawing stops,
	// and both before the instance is let go.
	letGo();
	stopGui();
	_owned.reset();
	if (_loaded && _instance != nullptr)
	{
		_instance->unload();
	}
}

void RouteExplorer::letGo()
{
	// Can be called repeatedly: "add" calls it, then back(), then the destructor. The _listening
	// flag keeps the detaching to the first time.
	_thread.stop();
	_running = false;
	if (_listening)
	{
		// Both sides forget each other: the route may go before the scene.
		Responder<Route>::detachFromSenders();
	}
	_listening = false;
}

void RouteExplorer::back(int levels)
{
	letGo();
	Display::back(levels);
}

std::string RouteExplorer::scoreLabel(int level)
{
	switch (level)
	{
	case 0:
		return "1st order score: ";
	case 1:
		return "2nd order score: ";
	case 2:
		return "Cubic score with side chains: ";
	case 3:
		return "Hydrogen-free clash score: ";
	default:
		return level < 0 ? "" : "Full-atom clash score: ";
	}
}

void RouteExplorer::setup()
{
	if (_route == nullptr || _instance == nullptr)
	{
		Display::setup();
		setModal(new BadChoice(this, "No route to explore"));
		return;
	}

	_instance->load();
	// Set only after load() returned, so the destructor unloads only what this scene loaded.
	_loaded = true;
	AtomGroup *group = _instance->currentAtoms();
	if (group != nullptr)
	{
		group->recalculate();
	}

	DisplayUnit *unit = new DisplayUnit();
	unit->display = this;
	try
	{
		unit->loadAtoms(group, _instance->entity());
		unit->displayAtoms(false, false);
	}
	catch (const std::runtime_error &err)
	{
		// The unit has not been handed to the display yet, so it is freed here. The base setup
		// still runs, which leaves a scene that can show the message.
		delete unit;
		unit = nullptr;
		Display::setup();
		setModal(new BadChoice(this, err.what()));
		return;
	}
	addDisplayUnit(unit);

	// The first run only prepares the route for analysis: the preview.
	_route->finishRoute();

	Display::setup();

	// The count is static, so the question is asked once and later explorers start straight away
	// with the same number.
	if (_threads >= 0)
	{
		startWithThreads(_threads);
	}
	else
	{
		ChooseRange *ask = new ChooseRange(this, "Choose number of threads",
		                                   "choose_threads", this, false);
		ask->_default = 4;
		ask->setRange(1, 32, 31);
		setModal(ask);
	}
}

void RouteExplorer::startWithThreads(const int &n)
{
	_route->threads = std::max(1, n);
	try
	{
		_route->setup();
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}

	setupSave();
	setupFinish();

	RouteValidator validator(*_route);
	std::cout << "Linearity ratio: " << validator.linearityRatio() << std::endl;
	bool valid = validator.validate();
	std::cout << "Route validator says: " << (valid ? "route valid" : "route not valid")
	          << std::endl;

	if (valid)
	{
		startThread();
		return;
	}

	// The question waits with the buttons already in place but no worker running. A press on
	// "Pause" has no effect meanwhile, since that branch requires _running.
	std::string question = "The \"from\" and \"to\" structures chosen are not "
	                       "compatible with each other and\ndo not produce a "
	                       "valid route. The RMSD between predicted final "
	                       "structure based\non beginning position and what it "
	                       "ought to be is " + std::to_string(validator.residual()) +
	                       " Angstroms.\n\nWould you like to continue anyway?";
	setModal(new AskYesNo(this, question, "continue_anyway", this));
}

// Marking comes before the thread starts: a frame drawn before the worker gets going would
// otherwise take the idle route for a finished one and stop it.
void RouteExplorer::startThread()
{
	if (_earlier)
	{
		// The frame that finds the route no longer calculating ends the run.
		_route->markCalculating();
	}
	_running = true;
	_thread.start(_route);
}

void RouteExplorer::noticeEarlierEnd()
{
	// _running limits this to the end of a run; without it every idle frame would stop the thread
	// and reset the button again.
	if (!_running || _route == nullptr || _route->calculating())
	{
		return;
	}
	_thread.stop();
	setupSlider();
	_running = false;
	if (_finishButton != nullptr)
	{
		_finishButton->setText("Start");
		_finishButton->setReturnTag("start");
		_finishButton->setInert(false);
		_finishButton->setAlpha(1);
	}
}

void RouteExplorer::setupSave()
{
	if (_saveButton != nullptr)
	{
		return;
	}
	_saveButton = new TextButton("Add & exit", this);
	_saveButton->setReturnTag("add");
	_saveButton->setRight(0.9, 0.1);
	addObject(_saveButton);
}

void RouteExplorer::setupFinish()
{
	if (_finishButton == nullptr)
	{
		_finishButton = new TextButton("Pause", this);
		_finishButton->setRight(0.9, 0.16);
		addObject(_finishButton);
	}
	// Set outside the creation branch because a restart reuses the button, which the last pause()
	// left reading "Start".
	_finishButton->setText("Pause");
	_finishButton->setReturnTag("pause");
	_finishButton->setInert(false);
	_finishButton->setAlpha(1);
}

void RouteExplorer::setupSlider()
{
	if (_slider != nullptr)
	{
		return;
	}
	_slider = new Slider();
	_slider->resize(0.5, false, false, true);
	_slider->setup("Route point number", 0, 199, 1);
	_slider->setStart(0, 0);
	_slider->setCentre(0.5, 0.85);
	// Set after the start: the molecule is where the run left it.
	_slider->responder = this;
	addObject(_slider);
}

void RouteExplorer::demolishSlider()
{
	if (_slider == nullptr)
	{
		return;
	}
	removeObject(_slider);
	// Deletion is handed to the window after the slider leaves the scene, and the pointer is
	// cleared so that setupSlider() can build a new one.
	Window::setDelete(_slider);
	_slider = nullptr;
}

void RouteExplorer::pause()
{
	std::cout << "Pausing" << std::endl;
	// The worker stops before the slider appears, since both move the same atoms. The button is
	// then made active again, which undoes the greying done when "Pause" was pressed.
	_thread.stop();
	setupSlider();
	_running = false;
	if (_finishButton != nullptr)
	{
		_finishButton->setReturnTag("start");
		_finishButton->setText("Start");
		_finishButton->setInert(false);
		_finishButton->setAlpha(1);
	}
}

void RouteExplorer::handleDone()
{
	pause();
	// Order matters: a pause during the preview must leave _preview set, so the resumed run still
	// counts as the preview. Only a run that ended by itself after the preview is saved.
	if (_pausedByUser)
	{
		_pausedByUser = false;
		return;
	}
	if (_preview)
	{
		_route->clearCustomisation();
		_preview = false;
		return;
	}
	saveAndRestart();
}

void RouteExplorer::saveAndRestart()
{
	_thread.stop();
	demolishSlider();

	Path path(_route);
	// The null means a new path is added for each finished run; the path set with
	// setPathToReplace() is overwritten only by "Add & exit".
	PathManager::manager()->insertOrReplace(path, nullptr);
	try
	{
		Environment::environment().save();
	}
	catch (const std::runtime_error &err)
	{
		// A state file that cannot be written must not be overwritten
		// over and over: the run waits for the user instead.
		setupSlider();
		setModal(new BadChoice(this, err.what()));
		return;
	}

	// Whole minutes and the remainder: 125 seconds print as 2 mins and 5 seconds.
	long elapsed = (long)(::time(nullptr) - _startTime);
	std::cout << "Route took " << elapsed / 60 << " mins and " << elapsed % 60
	          << " seconds to refine." << std::endl;
	_route->clearCustomisation();
	_startTime = ::time(nullptr);
	startWithThreads(_threads);
}

void RouteExplorer::buttonPressed(std::string tag, Button *button)
{
	if (tag == "choose_threads")
	{
		ChooseRange *range = dynamic_cast<ChooseRange *>(button);
		_threads = range ? (int)std::lround(range->_max) : 4;
		startWithThreads(_threads);
	}
	else if (tag == "pause" && _running)
	{
		// Tells handleDone() that the coming "done" is a pause and not a result to save. The
		// earlier edition does not act on "done", so the flag stays false there.
		_pausedByUser = !_earlier;
		if (_finishButton != nullptr)
		{
			_finishButton->setInert(true);
			_finishButton->setAlpha(-0.5);
		}
		if (!_route->silent())
		{
			// Closes the window's progress bar.
			_route->finishTicker();
		}
		// Only asks the route to end. The thread is stopped later, when "done" arrives or, in the
		// earlier edition, when a frame notices the end.
		_route->finishRoute();
	}
	else if (tag == "add")
	{
		// Scoring the route needs the engine to itself.
		letGo();
		Path path(_route);
		PathManager::manager()->insertOrReplace(path, _replace);
		back(0);
	}
	else if (tag == "start" && !_thread.running())
	{
		_pausedByUser = false;
		// Removed before the worker starts, so a drag cannot compete with it for the atoms.
		demolishSlider();
		if (!_earlier)
		{
			_startTime = ::time(nullptr);
		}
		startThread();
		if ((_earlier || button == _finishButton) && _finishButton != nullptr)
		{
			_finishButton->setReturnTag("pause");
			_finishButton->setText("Pause");
		}
	}
	else if (tag == "yes_continue_anyway")
	{
		startThread();
		return;
	}
	else if (tag == "no_continue_anyway")
	{
		// The answer is passed on as "back", and the return keeps the original tag from being
		// handled as well.
		Display::buttonPressed("back", button);
		return;
	}
	Display::buttonPressed(tag, button);
}

void RouteExplorer::sendObject(std::string tag, void *object)
{
	if (tag.rfind("progress_", 0) == 0)
	{
		// Skips the nine characters of "progress_", so "progress_refine" names the bar "refine".
		// An empty name or a count of zero opens no bar.
		std::string name = tag.substr(9);
		int count = object ? *static_cast<int *>(object) : 0;
		if (!name.empty() && count > 0)
		{
			request_progress_bar(count, name);
		}
	}
	else if (tag == "score")
	{
		// The value is copied into an atomic because this runs on the worker while doThings()
		// reads on the main thread. A score arriving before the next frame replaces the last one.
		_score = *static_cast<float *>(object);
	}
	else if (_earlier)
	{
		// The end of a run is noticed frame by frame; an error's message
		// is still the receiver's to free.
		if (tag == "error")
		{
			std::unique_ptr<std::string> owned(static_cast<std::string *>(object));
			std::cout << (owned ? *owned : std::string()) << std::endl;
		}
	}
	else if (tag == "done")
	{
		addMainThreadJob([this]()
		{
			// Tested when the job runs, not when it is queued, because the user may start leaving
			// in between.
			if (_leaving)
			{
				return;
			}
			if (_autoRestart)
			{
				handleDone();
			}
			else
			{
				pause();
			}
		});
	}
	else if (tag == "error")
	{
		std::unique_ptr<std::string> owned(static_cast<std::string *>(object));
		std::string why = owned ? *owned : std::string();
		// The text is captured by value: the received string is freed when this method returns,
		// before the job may run.
		addMainThreadJob([this, why]()
		{
			if (_leaving)
			{
				return;
			}
			// No "done" follows an error: the scene goes back to rest so
			// that it can be left or started again.
			pause();
			setModal(new BadChoice(this, why));
		});
	}
}

void RouteExplorer::finishedDragging(std::string tag, double x, double y)
{
	if (_route == nullptr || _route->calculating() || _thread.running())
	{
		return;
	}
	try
	{
		// The slider's 0 to 199 is scaled to a fraction of the route: position 50 gives 0.25 and
		// 199 gives 0.995.
		_route->submitJobAndRetrieve(x / 200, true);
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
	}
}

void RouteExplorer::doThings()
{
	// Reading and resetting in one step means each stored score is shown once, and one that
	// arrives during the frame is kept for the next.
	float score = _score.exchange(NAN);
	if (_earlier)
	{
		if (!std::isnan(score))
		{
			setInformation("Score: " + f_to_str(score, 3));
		}
		noticeEarlierEnd();
	}
	else if (!std::isnan(score) && _route != nullptr)
	{
		std::string label = scoreLabel(_route->jobLevel);
		if (!label.empty())
		{
			setInformation(label + f_to_str(score, 3));
		}
	}
	Display::doThings();
}
