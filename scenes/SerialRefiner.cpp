/*
 * Couples a job's worker threads to the scene through a queue of updates. start fills the job's
 * pool, makes the status lines and launches the workers. Their reports go through addUpdate, which
 * queues and blocks, while doThings empties the queue once a frame, advances the frame count and
 * wakes them. handle turns each update into a shown model, a cleared view, a status line or the
 * summary. It runs with _mutex held, so nothing it calls may lock that mutex again.
 */
#include "scenes/SerialRefiner.h"

#include <cmath>
#include <iostream>

#include "core/atoms/AtomContent.h"
#include "core/engine/SerialRefineJob.h"
#include "core/entities/Entity.h"
#include "core/entities/Model.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"
#include "display/DisplayUnit.h"
#include "scenes/edition.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

SerialRefiner::SerialRefiner(Scene *parent, Entity *entity)
: Scene(parent), Mouse2D(parent), Display(parent), _entity(entity)
{
	_job.reset(new SerialRefineJob(entity, this));
	_job->threadCount = 1;
}

SerialRefiner::~SerialRefiner()
{
	// Members are destroyed in reverse order of declaration, so _job, declared first, would
	// otherwise outlive the mutex and condition variable its workers wait on.
	stopWorkers();
}

void SerialRefiner::stopWorkers()
{
	// The shown model's drawing goes while its worker still holds the
	// model (it waits to be told the view let go, or is busy refining).
	dismantleDisplay();
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// Set under the lock, so a worker cannot find it false and then miss the wake-up before it
		// starts to wait.
		_closing = true;
		_updates.clear();
	}
	// Must come before the reset below, which joins the workers: one still waiting for a frame
	// would never return.
	_handled.notify_all();
	// Drops the models not yet taken and joins every worker.
	_job.reset();
}

void SerialRefiner::setJobType(kelvo::KelvoJob type)
{
	_job->jobType = type;
}

void SerialRefiner::setRefineList(std::set<Model *> models)
{
	_job->objects.assign(models.begin(), models.end());
}

size_t SerialRefiner::modelCount() const
{
	return _job ? _job->objects.size() : 0;
}

void SerialRefiner::setup()
{
	Display::setup();
	ChooseRange *ask = new ChooseRange(this, "Choose number of threads",
	                                   "choose_threads", this, false);
	ask->_default = 4;
	ask->setRange(1, 32, 31);
	setModal(ask);
}

void SerialRefiner::statusPlace(int i, int count, double *x, double *y)
{
	// Worker 17 gets column 1 and row 2, hence x = 0.65 and y = 0.22.
	int column = i / linesPerColumn;
	int row = i % linesPerColumn;
	*x = 0.9 - 0.25 * column;
	*y = 0.1 + 0.06 * row;
}

void SerialRefiner::start(int threads)
{
	// A second answer to the thread question must not fill the pool or launch workers again.
	if (_started)
	{
		return;
	}
	_started = true;
	_job->threadCount = std::max(1, threads);
	_job->settings();
	Environment::environment().fileManager()->geometryFiles();

	size_t n = _job->objects.size();
	addTitle("Refining " + std::to_string(n) + " models...");
	hideBackButton();
	_startTime = ::time(nullptr);

	// With nothing to do the job would never report its end.
	if (n == 0)
	{
		showSummary();
		return;
	}

	for (Model *m : _job->objects)
	{
		_job->pool().pushObject(m);
	}

	// All lines exist before prepareThreads launches the workers, since handle ignores a status
	// whose index has no line.
	for (int i = 0; i < _job->threadCount; i++)
	{
		Text *t = new Text("T#" + std::to_string(i), Font::Thin);
		double x = 0, y = 0;
		statusPlace(i, _job->threadCount, &x, &y);
		t->setRight(x, y);
		addObject(t);
		_statusTexts.push_back(t);
	}

	_job->prepareThreads();
}

void SerialRefiner::buttonPressed(std::string tag, Button *button)
{
	if (tag == "choose_threads")
	{
		ChooseRange *range = dynamic_cast<ChooseRange *>(button);
		int threads = range ? (int)std::lround(range->_max) : 4;
		start(threads);
	}
	else if (tag == "save_back" || tag == "yes_overwrite")
	{
		try
		{
			// Asks first when the state file may hold what this save loses.
			Environment &env = Environment::environment();
			bool overwrite = (tag == "yes_overwrite");
			// A warning opens the question instead of saving; a yes returns here as
			// "yes_overwrite", which skips the warning and saves with overwrite set.
			std::string warning = overwrite ? "" : env.saveWarning();
			if (!warning.empty())
			{
				setModal(new AskYesNo(this, warning + " Replace it?",
				                      "overwrite", this));
				return;
			}
			env.save("kelvo.json", overwrite);
			// Reached only if save did not throw, so after a failure the scene stays open and the
			// user can try again.
			back(0);
		}
		catch (const std::exception &e)
		{
			setModal(new BadChoice(this, e.what()));
		}
		return;
	}
	Display::buttonPressed(tag, button);
}

void SerialRefiner::addUpdate(const Update &u)
{
	std::unique_lock<std::mutex> lock(_mutex);
	// Once the scene is closing, the update is dropped and the worker goes on without waiting.
	if (_closing)
	{
		return;
	}
	_updates.push_back(u);
	// The wait ends when a later frame has emptied the queue: an update queued at count 41 is
	// released when doThings makes it 42. Comparing counts also guards against spurious wake-ups.
	unsigned long queuedAt = _frames;
	_handled.wait(lock, [&] { return _closing || _frames > queuedAt; });
}

void SerialRefiner::attachObject(Model *model)
{
	addUpdate(Update{Show, model, 0});
}

void SerialRefiner::detachObject(Model *model)
{
	addUpdate(Update{Clear, model, 0});
}

void SerialRefiner::updateObject(Model *model, int index)
{
	addUpdate(Update{Status, model, index});
}

void SerialRefiner::finishedObjects()
{
	addUpdate(Update{Summary, nullptr, 0});
}

void SerialRefiner::failedObject(Model *model, const std::string &why)
{
	// Does not wait for a frame, as failures are read only when the summary is built.
	std::lock_guard<std::mutex> lock(_mutex);
	_failures.push_back(model ? model->name() + ": " + why : why);
}

void SerialRefiner::doThings()
{
	{
		std::lock_guard<std::mutex> lock(_mutex);
		// Handled before _frames moves on, so the worker behind each update is still blocked and
		// cannot go on with its model meanwhile.
		for (const Update &u : _updates)
		{
			handle(u);
		}
		_updates.clear();
		_frames++;
	}
	_handled.notify_all();
	Display::doThings();
}

void SerialRefiner::dismantleDisplay()
{
	for (DisplayUnit *unit : _units)
	{
		delete unit;
	}
	_units.clear();
	setViewChanged();
}

void SerialRefiner::showModel(Model *model)
{
	if (model == nullptr || !model->hasAtoms())
	{
		return;
	}
	// Counted from the idle reports: the job's own count is under the
	// job's mutex, which a worker may hold while it waits for this frame.
	int k = _finishedShown + 1;
	addTitle("Refining " + model->name() + " (" + std::to_string(k) + "/" +
	         std::to_string(modelCount()) + ")\n");

	DisplayUnit *unit = new DisplayUnit();
	unit->display = this;
	unit->loadAtoms(model->currentAtoms(), nullptr);
	// The earlier edition shows the ribbon alone.
	unit->displayAtoms(edition_hooks().earlierScenes, false);
	// The old units go before the new one is added; in the other order the new unit would be
	// deleted with them.
	dismantleDisplay();
	addDisplayUnit(unit);
}

void SerialRefiner::handle(const Update &u)
{
	switch (u.kind)
	{
		case Show:
		showModel(u.model);
		break;

		case Clear:
		dismantleDisplay();
		break;

		case Summary:
		showSummary();
		break;

		case Status:
		if (u.index >= 0 && u.index < (int)_statusTexts.size())
		{
			std::string line = "T#" + std::to_string(u.index) + ": " +
			                   (u.model ? u.model->name() : "idle");
			// A null model reports an idle worker. The count feeds the next title: after three
			// such reports, the next model shown is number 4.
			if (u.model == nullptr)
			{
				_finishedShown++;
			}
			Text *t = _statusTexts[u.index];
			t->setText(line);
			double x = 0, y = 0;
			statusPlace(u.index, (int)_statusTexts.size(), &x, &y);
			// The text's width has changed, so its right edge is set again.
			t->setRight(x, y);
		}
		break;

		default:
		break;
	}
	setViewChanged();
}

void SerialRefiner::showSummary()
{
	// Keeps the closing texts and the save button from being added twice.
	if (_done)
	{
		return;
	}
	_done = true;
	addTitle("Refined " + std::to_string(modelCount()) + " models.");
	entityDone();
	if (_backButton != nullptr)
	{
		_backButton->setDisabled(false);
	}
}

std::string SerialRefiner::timeText(double seconds)
{
	// Fractions of a second are cut: 125.7 gives 2 minutes and 5 seconds.
	int m = (int)(seconds / 60);
	int s = (int)(seconds - 60 * m);
	return "Total time: " + std::to_string(m) + "m " + std::to_string(s) + "s";
}

void SerialRefiner::entityDone()
{
	double elapsed = difftime(::time(nullptr), _startTime);
	std::cout << "diff = " << elapsed << std::endl;

	Text *done = new Text("Done!", Font::Thin);
	done->setLeft(0.3, 0.4);
	addObject(done);

	Text *total = new Text(timeText(elapsed), Font::Thin);
	total->setLeft(0.3, 0.5);
	addObject(total);

	TextButton *save = new TextButton("Save and return", this, false, Font::Thin);
	save->setReturnTag("save_back");
	save->setCentre(0.5, 0.6);
	addObject(save);

	// Failures are named, one line each, below the rest; _mutex is held
	// by the caller when the summary comes from an update.
	double y = 0.7;
	if (modelCount() == 0)
	{
		Text *none = new Text("No models to refine.", Font::Thin);
		none->setLeft(0.3, y);
		addObject(none);
		y += 0.05;
	}
	// Read without locking: std::mutex is not recursive, and when start calls with no models, no
	// worker has been launched.
	for (const std::string &f : _failures)
	{
		Text *t = new Text("Failed: " + f, Font::Thin);
		t->setLeft(0.3, y);
		addObject(t);
		y += 0.05;
	}
}
