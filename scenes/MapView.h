// The warp map view: the reference molecule's atoms, a 50 x 50 map of its
// warp's score over the plane of the warp and, once the warp reports one,
// its atom-distance matrix. A click or drag on the map moves the atoms to
// that point of the plane and scores it; "Plot" scores the whole map on a
// thread of the view's; "Refine" refines the warp on another until "Stop".
//
// The view owns both threads and joins them when it goes (a refinement is
// abandoned first); nothing is detached. Jobs on the warp's score records
// from the plot thread and from the mouse are serialised by _warpMutex; a
// refinement keeps the map inert. Main thread, but for what the threads
// call: plotPosition, and sendObject, which only queues main-thread jobs.
#ifndef KELVO_SCENES_MAPVIEW_H
#define KELVO_SCENES_MAPVIEW_H

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/utils/PCA.h"
#include "display/Display.h"
#include "toolkit/Responder.h"

class AtomWarp;
class ClusterSVD;
class Entity;
class Instance;
class MatrixPlot;
class TextButton;
class TorsionData;
class Warp;
class WarpControl;

class MapView : public Display, public Responder<Warp>
{
public:
	MapView(Scene *parent, Entity *entity, std::vector<Instance *> instances,
	        Instance *reference);
	~MapView() override;

	void setup() override;
	void showWarpSpace();
	void addButtons();
	void buttonPressed(std::string tag, Button *button) override;

	float plotPosition(float x, float y);
	std::pair<bool, float> sampleFromPlot(double px, double py);
	void startPlot();
	void startWorker();
	void makePausable();
	void startPause();
	void cleanupPause();
	void toggleAtomDisplayType();
	void askForFilename();
	void saveSpace(std::string filename);
	void displayDistances(PCA::Matrix &matrix);

	void mousePressEvent(double x, double y, SDL_MouseButtonEvent button) override;
	void mouseMoveEvent(double x, double y) override;
	void sendObject(std::string tag, void *object) override;
	void doThings() override;

	// The score in a cell of the map, under its mutex.
	float cell(int i, int j);
	int resolution() const { return (int)_resolution; }
	bool ready() const { return _ready; }
	bool plotting() const { return _plotting; }
	bool refining() const;
	bool sampling() const { return _sampling; }
	Warp *warp() const { return _warp.get(); }
	WarpControl *control() const { return _control.get(); }
	MatrixPlot *mapPlot() const { return _mapPlot; }
	MatrixPlot *distancePlot() const { return _distancePlot; }
	TextButton *refineButton() const { return _refine; }

private:
	void stopPlot();

	Entity *_entity = nullptr;
	std::vector<Instance *> _instances;
	Instance *_reference = nullptr;
	bool _loaded = false;
	std::unique_ptr<AtomWarp> _atomWarp;
	std::unique_ptr<TorsionData> _data;
	std::unique_ptr<ClusterSVD> _cluster;
	std::unique_ptr<Warp> _warp;
	std::unique_ptr<WarpControl> _control;

	float _resolution = 50;
	PCA::Matrix _map;
	std::mutex _mapMutex;
	MatrixPlot *_mapPlot = nullptr;
	PCA::Matrix _distances;
	MatrixPlot *_distancePlot = nullptr;

	std::atomic<bool> _ready{true};
	bool _sampling = false;
	std::atomic<bool> _cleanupPending{false};
	// Guards the warp's jobs and records, and the last point.
	std::mutex _warpMutex;
	float _lastX = 0.5f;
	float _lastY = 0.5f;

	std::thread _plotThread;
	std::atomic<bool> _plotting{false};
	std::atomic<bool> _stopPlot{false};
	std::thread _refineThread;

	TextButton *_toggle = nullptr;
	TextButton *_refine = nullptr;
};

#endif
