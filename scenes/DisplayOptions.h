// An entity's display switches: the C-alpha trace and ball-and-stick for
// every atom; with the latter off, the way to the list of ball-and-stick
// residues opens. The preferences live in the entity. Main thread only.
#ifndef KELVO_SCENES_DISPLAYOPTIONS_H
#define KELVO_SCENES_DISPLAYOPTIONS_H

#include <vector>

#include "toolkit/Scene.h"

class Entity;
class Renderable;
class TickBoxes;
class VisualPreferences;

class DisplayOptions : public Scene
{
public:
	DisplayOptions(Scene *parent, Entity *entity);

	virtual void setup();
	virtual void refresh();
	virtual void buttonPressed(std::string tag, Button *button);

	TickBoxes *tickBoxes() const
	{
		return _ticks;
	}
private:
	// The way to the ball-and-stick residues, faded while all are shown.
	void addBallAndStickButtons();

	Entity *_entity = nullptr;
	VisualPreferences *_prefs = nullptr;
	TickBoxes *_ticks = nullptr;
	std::vector<Renderable *> _dependents;
};

#endif
