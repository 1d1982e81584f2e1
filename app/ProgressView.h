// The scene shown while the state file is restored: one line per
// progressor that ticks ("Loaded 3 models"), and back to the main menu
// once the environment says "finish". sendObject, clickTicker and finish:
// any thread (guarded by _mutex); the rest main thread only.
#ifndef KELVO_APP_PROGRESSVIEW_H
#define KELVO_APP_PROGRESSVIEW_H

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/entities/Progressor.h"
#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class ProgressView : public Scene, public Responder<Progressor>
{
public:
	ProgressView(Scene *parent);
	virtual ~ProgressView();

	void attachToEnvironment();

	virtual void setup();
	virtual void doThings();
	virtual void sendObject(std::string tag, void *object);
	virtual void finish();
	virtual void clickTicker(Progressor *progressor);

	Text *getText(std::string name, std::string text);

	const std::map<std::string, Text *> &lines() const
	{
		return _lines;
	}
private:
	std::map<std::string, Text *> _lines;
	float _nextY = 0.3f;
	std::mutex _mutex;
	std::vector<std::pair<std::string, int>> _pending;
	bool _finished = false;
};

#endif
