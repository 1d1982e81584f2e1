// The tools button of the entity and model lists: a menu of "automodel"
// and "rescan", each shown with a progress bar and run on the command
// thread. Main thread only.
#ifndef KELVO_APP_TOOLKIT_H
#define KELVO_APP_TOOLKIT_H

#include "toolkit/ButtonResponder.h"
#include "toolkit/ImageButton.h"

class Scene;

class Toolkit : public ImageButton, public virtual ButtonResponder
{
public:
	// How many files automodel will read and how many models a rescan
	// visits; given by the host of the commands.
	struct Counts
	{
		virtual ~Counts() {}
		virtual int coordinateFiles() = 0;
		virtual int models() = 0;
	};

	Toolkit(Scene *scene, Counts *counts);
	virtual ~Toolkit() {}

	virtual void click(bool left = true);
	virtual void buttonPressed(std::string tag, Button *button);
	void prepareProgress(int ticks, std::string text);
private:
	void queueAfterBar(std::string command);

	Scene *_scene = nullptr;
	Counts *_counts = nullptr;
};

#endif
