/*
 * Draws a square map of scores over two warp coordinates beside the structure that the warp moves.
 * Clicks, drags and the plot thread all sample through plotPosition(), which runs one job, stores
 * the score in a cell and leaves the redraw to the main thread. A refinement has its own thread
 * and needs the warp to itself: _ready is false from its start until cleanupPause() has joined it,
 * and sampling returns early meanwhile. _warpMutex covers the sampling and _mapMutex the matrices;
 * where both are held, _warpMutex is taken first.
 */
#include "scenes/MapView.h"

#include <SDL2/SDL.h>

#include <stdexcept>
#include <string>

#include "core/atoms/AtomGroup.h"
#include "core/data/TorsionData.h"
#include "core/engine/CompareDistances.h"
#include "core/entities/Instance.h"
#include "core/utils/ClusterSVD.h"
#include "display/DisplayUnit.h"
#include "motion/AtomWarp.h"
#include "motion/TorsionWarp.h"
#include "motion/Warp.h"
#include "motion/WarpControl.h"
#include "scenes/MatrixPlot.h"
#include "toolkit/AskForText.h"
#include "toolkit/BadChoice.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

MapView::MapView(Scene *parent, Entity *entity, std::vector<Instance *> instances,
                 Instance *reference)
: Scene(parent), Mouse2D(parent), Display(parent), _entity(entity),
  _instances(instances), _reference(reference)
{
}

MapView::~MapView()
{
	// The threads go first: they use the warp, the control and the map.
	stopPlot();
	// The control is told to give up before the join, which would otherwise wait for the
	// refinement to end by itself.
	if (_control)
	{
		_control->abandon();
	}
	if (_refineThread.joinable())
	{
		_refineThread.join();
	}
	if (_warp)
	{
		_warp->removeResponder(this);
	}
	detachFromSenders();
	stopGui();
	// The control was built with raw pointers to the warp and its parts, so it goes before the
	// warp.
	_control.reset();
	_warp.reset();
	{
		std::lock_guard<std::mutex> lock(_mapMutex);
		PCA::freeMatrix(&_map);
		PCA::freeMatrix(&_distances);
	}
	if (_loaded)
	{
		_reference->unload();
	}
}

void MapView::showWarpSpace()
{
	{
		std::lock_guard<std::mutex> lock(_mapMutex);
		PCA::freeMatrix(&_map);
		PCA::setupMatrix(&_map, (int)_resolution, (int)_resolution);
	}
	// The plot is given the mutex along with the matrix, because another thread fills cells while
	// it is on show.
	_mapPlot = new MatrixPlot(_map, _mapMutex);
	_mapPlot->setCentre(0.15, 0.5);
	_mapPlot->resize(0.8);
	_mapPlot->update();
	addObject(_mapPlot);
}

void MapView::setup()
{
	showWarpSpace();
	addTitle("Warp space");
	Display::setup();

	try
	{
		if (_reference == nullptr)
		{
			throw std::runtime_error("No reference structure was chosen");
		}
		_reference->load();
		// Set straight after load(), so the destructor unloads the reference even when a later
		// step of the setup throws.
		_loaded = true;
		AtomGroup *group = _reference->currentAtoms();
		group->recalculate();
		DisplayUnit *unit = new DisplayUnit();
		unit->display = this;
		unit->loadAtoms(group, _entity);
		unit->displayAtoms(false, false);
		addDisplayUnit(unit);

		_warp.reset(Warp::warpFromFile(_reference, "test.json"));
		_warp->setResponder(this);

		_atomWarp.reset(new AtomWarp(_instances, _reference));
		_data.reset(_atomWarp->data());
		_cluster.reset(_atomWarp->cluster());
		// The warp's own number of dimensions governs the motions, the order of the parameters and
		// their weights, so that all three agree.
		const int dims = _warp->dimensions();
		_warp->setAtomMotions(_atomWarp->mappedMotions(dims, _warp->atoms()));
		std::vector<Parameter *> ordered =
		    _atomWarp->orderedParameters(_warp->parameterList(), dims);
		std::function<float(Parameter *)> magnitudes =
		    _atomWarp->parameterMagnitudes(_warp->parameterList(), dims);

		_control.reset(new WarpControl(_warp.get(), _warp->torsionWarp(), _data.get(),
		                               _cluster.get()));
		_control->setParameterList(ordered);
		_control->setParameterWeights(magnitudes);
	}
	catch (const std::exception &err)
	{
		// Nothing to explore: the form says why.
		Scene *form = _previous;
		back();
		if (form != nullptr)
		{
			form->setModal(new BadChoice(form, err.what()));
		}
		return;
	}

	addButtons();
	TextButton *save = new TextButton("Save space", this);
	save->setReturnTag("save_space");
	save->setCentre(0.9, 0.1);
	addObject(save);
}

void MapView::addButtons()
{
	if (_toggle != nullptr)
	{
		removeObject(_toggle);
		Window::setDelete(_toggle);
	}
	_toggle = new TextButton("Displaying targets", this);
	_toggle->setReturnTag("toggle");
	_toggle->setCentre(0.35, 0.9);
	addObject(_toggle);

	TextButton *plot = new TextButton("Plot", this);
	plot->setReturnTag("plot");
	plot->setCentre(0.25, 0.75);
	addObject(plot);

	_refine = new TextButton("Refine", this);
	_refine->setReturnTag("refine");
	_refine->setCentre(0.65, 0.9);
	addObject(_refine);
}

void MapView::buttonPressed(std::string tag, Button *button)
{
	if (tag == "toggle")
	{
		toggleAtomDisplayType();
	}
	else if (tag == "plot")
	{
		startPlot();
	}
	else if (tag == "refine")
	{
		startWorker();
		makePausable();
	}
	else if (tag == "stop")
	{
		startPause();
	}
	else if (tag == "save_space")
	{
		askForFilename();
	}
	else if (tag == "json_filename")
	{
		TextEntry *entry = dynamic_cast<TextEntry *>(button);
		saveSpace(entry ? entry->_scratch : std::string());
	}
	Display::buttonPressed(tag, button);
}

// Scores one point of the map, with x and y running from 0 to 1; negative values are not clamped.
// Returns 0 without sampling while a refinement has the warp or when there is no warp.
float MapView::plotPosition(float x, float y)
{
	if (!_ready || !_warp)
	{
		return 0;
	}
	float score = 0;
	{
		std::lock_guard<std::mutex> lock(_warpMutex);
		_lastX = x;
		_lastY = y;
		// Stretches the range 0 to 1 to -1 to 1: 0.25 becomes -0.5, and 0.5 becomes the centre, 0.
		std::vector<float> coordinates = {2 * x - 1, 2 * y - 1};
		_control->transformCoordinates(coordinates);
		// One job's own score: the comparison holds this job alone.
		_warp->resetComparison();
		_warp->submitJob(true, coordinates);
		_warp->retrieve();
		score = _warp->compare()->quickScore();
		// Emptied after each job, so the next sample starts without earlier tickets or scores.
		_warp->tickets.clear();
		_warp->scores.clear();

		// A position of exactly 1 would fall one past the last cell: with a resolution of 20 it
		// gives 20, which is brought back to 19.
		const int i = std::min((int)(x * _resolution), (int)_resolution - 1);
		const int j = std::min((int)(y * _resolution), (int)_resolution - 1);
		{
			std::lock_guard<std::mutex> mapLock(_mapMutex);
			_map.ptrs[i][j] = score;
		}
		_warp->exposeDistanceMatrix();
	}
	const std::string text = std::to_string(score);
	// This may be the plot thread, so the text and the redraw are left to the main thread.
	addMainThreadJob([this, text]()
	{
		setInformation(text);
		if (_mapPlot)
		{
			_mapPlot->update();
		}
	});
	return score;
}

// The first value tells whether the point lay on the map and sampling was possible; the score
// means nothing when it is false.
std::pair<bool, float> MapView::sampleFromPlot(double px, double py)
{
	if (!_ready || _mapPlot == nullptr || !_warp)
	{
		return {false, 0.f};
	}
	double gx = px, gy = py;
	convertToGLCoords(&gx, &gy);
	glm::vec3 low, high;
	_mapPlot->boundaries(&low, &high);
	// The position as a fraction of the plot's extent: with edges at -0.5 and 0.5, a gx of 0.25
	// gives 0.75.
	const double x = (gx - low.x) / (high.x - low.x);
	const double y = (gy - low.y) / (high.y - low.y);
	if (x < 0 || x > 1 || y < 0 || y > 1)
	{
		return {false, 0.f};
	}
	{
		// Released before plotPosition() takes the same mutex, which one thread cannot lock twice.
		std::lock_guard<std::mutex> lock(_warpMutex);
		_warp->clearFilters();
		_warp->clearComparison();
	}
	return {true, plotPosition((float)x, (float)y)};
}

// The loops test the flag before each cell, so the wait is about one job long. The flag is lowered
// only after the join; earlier, the thread could miss it.
void MapView::stopPlot()
{
	_stopPlot = true;
	if (_plotThread.joinable())
	{
		_plotThread.join();
	}
	_stopPlot = false;
}

void MapView::startPlot()
{
	if (!_warp)
	{
		return;
	}
	// A plot already under way is ended, and the new one begins again at the first cell.
	stopPlot();
	_plotting = true;
	_plotThread = std::thread([this]()
	{
		{
			std::lock_guard<std::mutex> lock(_warpMutex);
			if (_ready)
			{
				_warp->clearFilters();
				_warp->clearComparison();
			}
		}
		const int n = (int)_resolution;
		for (int i = 0; i < n && !_stopPlot; i++)
		{
			for (int j = 0; j < n && !_stopPlot; j++)
			{
				// Samples the lower edge of each cell: with a resolution of 20, j = 5 gives x =
				// 0.25, and the last cell is sampled at 0.95.
				const float score = plotPosition(j / _resolution, i / _resolution);
				std::lock_guard<std::mutex> lock(_mapMutex);
				_map.ptrs[j][i] = score;
			}
		}
		addMainThreadJob([this]()
		{
			if (_mapPlot)
			{
				_mapPlot->update();
			}
		});
		_plotting = false;
	});
}

bool MapView::refining() const
{
	return _control && _control->running();
}

void MapView::startWorker()
{
	if (!_control || refining())
	{
		return;
	}
	// Cleared before waiting for the plot, so that samples not yet begun return at once.
	_ready = false;
	// One user of the warp at a time: the plot ends before the refinement
	// starts, and a refinement that has ended is joined.
	stopPlot();
	// Assigning to a std::thread that is still joinable would end the program, so even a finished
	// one is joined.
	if (_refineThread.joinable())
	{
		_refineThread.join();
	}
	WarpControl *control = _control.get();
	_refineThread = std::thread([control]() { WarpControl::start_run(control, true); });
}

// The button's tag carries the state of the refinement: "refine" when idle, "stop" while it runs,
// and "useless" from the request to stop until cleanupPause() restores "refine".
void MapView::makePausable()
{
	if (!_control)
	{
		return;
	}
	_ready = false;
	_refine->setText("Stop");
	_refine->setReturnTag("stop");
}

// Only asks for the stop and returns; the button stays inert until the "cleanup" notice has been
// dealt with.
void MapView::startPause()
{
	if (_control)
	{
		_control->requestStop();
	}
	_refine->setInert(true);
	_refine->setText("Pausing...");
	_refine->setReturnTag("useless");
}

void MapView::cleanupPause()
{
	if (_refineThread.joinable())
	{
		_refineThread.join();
	}
	// Sampling is allowed again only after the join, when the refinement thread has let go of the
	// warp.
	_ready = true;
	_refine->setInert(false);
	_refine->setText("Refine");
	_refine->setReturnTag("refine");
}

void MapView::toggleAtomDisplayType()
{
	// The flag is read by the batches of a refinement: it changes only
	// while none runs.
	if (!_warp || !_ready)
	{
		return;
	}
	float x = 0, y = 0;
	bool targets = false;
	{
		std::lock_guard<std::mutex> lock(_warpMutex);
		_warp->transplantTargets = !_warp->transplantTargets;
		targets = _warp->transplantTargets;
		x = _lastX;
		y = _lastY;
	}
	_toggle->setText(targets ? "Displaying targets" : "Displaying predicted");
	// A running plot picks up the new setting with its next cell; otherwise the last sampled point
	// is computed again to show it.
	if (!_plotting)
	{
		plotPosition(x, y);
	}
}

void MapView::askForFilename()
{
	setModal(new AskForText(this, "Enter json filename to save", "json_filename", this,
	                        TextEntry::Anything));
}

void MapView::saveSpace(std::string filename)
{
	try
	{
		if (!_warp)
		{
			return;
		}
		// A refinement changes the coefficients between its batches.
		if (refining())
		{
			throw std::runtime_error("Stop the refinement before saving the space");
		}
		_warp->saveSpace(filename);
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
	}
}

// Takes over the matrix's memory and must run on the main thread, as it may add a plot to the
// scene.
void MapView::displayDistances(PCA::Matrix &matrix)
{
	{
		std::lock_guard<std::mutex> lock(_mapMutex);
		PCA::freeMatrix(&_distances);
		_distances = matrix;
		// Left empty so that the deleter set in sendObject() does not free what _distances now
		// owns.
		matrix = PCA::Matrix();
	}
	if (_distancePlot == nullptr)
	{
		_distancePlot = new MatrixPlot(_distances, _mapMutex);
		_distancePlot->resize(0.8);
		_distancePlot->setCentre(0.85, 0.5);
		addObject(_distancePlot);
	}
	_distancePlot->update();
}

void MapView::mousePressEvent(double x, double y, SDL_MouseButtonEvent button)
{
	if (modal() == nullptr)
	{
		sampleFromPlot(x, y);
	}
	_sampling = false;
	Display::mousePressEvent(x, y, button);
}

void MapView::mouseMoveEvent(double x, double y)
{
	if (_left && _mouseDown && modal() == nullptr)
	{
		if (sampleFromPlot(x, y).first)
		{
			_sampling = true;
			return;
		}
	}
	// A drag that has sampled the map and then strays off it does not go on to move the view; the
	// next press ends this.
	if (_sampling)
	{
		return;
	}
	Display::mouseMoveEvent(x, y);
}

void MapView::sendObject(std::string tag, void *object)
{
	if (tag == "atom_matrix" && object != nullptr)
	{
		// The warp frees its matrix on the next report: a copy goes on.
		std::shared_ptr<PCA::Matrix> copy(new PCA::Matrix(), [](PCA::Matrix *m)
		{
			PCA::freeMatrix(m);
			delete m;
		});
		PCA::copyMatrix(*copy, *static_cast<PCA::Matrix *>(object));
		addMainThreadJob([this, copy]() { displayDistances(*copy); });
	}
	else if (tag == "cleanup")
	{
		// A thread cannot join itself, so a notice sent from the refinement thread only raises a
		// flag, and doThings() does the joining.
		_cleanupPending = true;
	}
	else if (tag == "error" && object != nullptr)
	{
		const std::string why = *static_cast<std::string *>(object);
		addMainThreadJob([this, why]() { setModal(new BadChoice(this, why)); });
	}
}

void MapView::doThings()
{
	// Reading and clearing in one step means that a notice arriving at the same moment is kept for
	// the next call.
	if (_cleanupPending.exchange(false))
	{
		cleanupPause();
	}
	if (_mapPlot != nullptr)
	{
		_mapPlot->update();
	}
	if (_distancePlot != nullptr)
	{
		_distancePlot->update();
	}
	Display::doThings();
}

// Indices outside the map give 0, which a sampled score can also be. The bounds are read under the
// lock along with the cell.
float MapView::cell(int i, int j)
{
	std::lock_guard<std::mutex> lock(_mapMutex);
	if (i < 0 || j < 0 || i >= _map.rows || j >= _map.cols)
	{
		return 0;
	}
	return (float)_map.ptrs[i][j];
}
