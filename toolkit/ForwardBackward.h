// A scene with a page start and two arrows that move it by one page.
// Main thread only.
#ifndef KELVO_TOOLKIT_FORWARDBACKWARD_H
#define KELVO_TOOLKIT_FORWARDBACKWARD_H

#include "toolkit/Scene.h"

class ForwardBackward : public Scene
{
public:
	ForwardBackward(Scene *previous) : Scene(previous) {}

	virtual size_t unitsPerPage() = 0;
	virtual void buttonPressed(std::string tag, Button *button);

	void scrollBackButton();
	void scrollForwardButton();

	int start() const
	{
		return _start;
	}
protected:
	int _start = 0;
};

#endif
