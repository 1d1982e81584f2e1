// Runs one job over many models of an entity on a pool of workers:
// refining each model's torsions towards its deposited atoms, or only
// taking its torsions as they stand. The user chooses the worker count;
// one status line per worker follows the run, the model worker 0 works on
// is shown in the 3-D view, and the end shows the model count, any
// failures, the time taken and "Save and return".
//
// Threads: the main thread runs the scene; the job's workers call the
// responder operations, each of which queues an update under _mutex and
// waits until the next frame's doThings has handled it (or the scene is
// closing). Leaving the scene, even mid-run, takes the shown model off
// the view, releases waiting workers and joins them before anything they
// use goes.
#ifndef KELVO_SCENES_SERIALREFINER_H
#define KELVO_SCENES_SERIALREFINER_H

#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/engine/KelvoJob.h"
#include "core/engine/SerialJobResponder.h"
#include "display/Display.h"

class Entity;
class Model;
class SerialRefineJob;
class Text;

class SerialRefiner : public Display, public SerialJobResponder<Model *>
{
public:
	struct Update
	{
		int kind = 0;
		Model *model = nullptr;
		int index = 0;
	};

	enum Kind
	{
		Show = 0,
		Clear = 1,
		Summary = 2,
		Status = 3,
	};

	SerialRefiner(Scene *parent, Entity *entity);
	virtual ~SerialRefiner();

	void setJobType(kelvo::KelvoJob type);
	// Only these models (in the set's order) instead of all the entity's.
	void setRefineList(std::set<Model *> models);

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void doThings();

	// Worker threads.
	virtual void attachObject(Model *model);
	virtual void detachObject(Model *model);
	virtual void updateObject(Model *model, int index);
	virtual void finishedObjects();
	virtual void failedObject(Model *model, const std::string &why);

	virtual void entityDone();

	// Starts the job on that many workers (main thread).
	void start(int threads);
	// Stops showing the model and forgets its atoms (main thread).
	void dismantleDisplay();

	// "Total time: Mm Ss" for whole seconds.
	static std::string timeText(double seconds);
	// Where worker i's status line has its right edge, in screen
	// fractions, among count lines: 15 to a column, columns leftwards.
	static void statusPlace(int i, int count, double *x, double *y);

	size_t modelCount() const;
	const std::vector<Text *> &statusTexts() const
	{
		return _statusTexts;
	}
	bool running() const
	{
		return _started && !_done;
	}
	bool done() const
	{
		return _done;
	}
	static const int linesPerColumn = 15;
private:
	void addUpdate(const Update &u);
	void handle(const Update &u);
	void showModel(Model *model);
	void showSummary();
	void stopWorkers();

	std::unique_ptr<SerialRefineJob> _job;
	Entity *_entity = nullptr;
	std::vector<Text *> _statusTexts;
	std::vector<Update> _updates;
	std::mutex _mutex;
	std::condition_variable _handled;
	// Guarded by _mutex.
	unsigned long _frames = 0;
	bool _closing = false;
	std::vector<std::string> _failures;
	int _finishedShown = 0;

	time_t _startTime = 0;
	bool _started = false;
	bool _done = false;
};

#endif
