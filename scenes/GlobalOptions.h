// The program's look: a paper or a white background for every scene, with
// the textures of matrix plots and colour schemes to match. Lasts for the
// run; nothing is saved. Main thread only.
#ifndef KELVO_SCENES_GLOBALOPTIONS_H
#define KELVO_SCENES_GLOBALOPTIONS_H

#include "toolkit/Scene.h"

class TickBoxes;

class GlobalOptions : public Scene
{
public:
	GlobalOptions(Scene *parent);

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);

	TickBoxes *choices() const
	{
		return _choices;
	}
private:
	TickBoxes *_choices = nullptr;
};

#endif
