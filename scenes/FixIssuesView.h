// Chooses the kinds of flip to look for among an entity's molecules,
// against its first instance, and runs the search on a thread of its own;
// the issues found are listed by a ResolveIssues opened at once. Leaving
// stops the search and joins its thread. Main thread only.
#ifndef KELVO_SCENES_FIXISSUESVIEW_H
#define KELVO_SCENES_FIXISSUESVIEW_H

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "toolkit/Scene.h"

class Entity;
class FixIssues;
class Polymer;
class TickBoxes;

class FixIssuesView : public Scene
{
public:
	FixIssuesView(Scene *parent, Entity *entity);
	virtual ~FixIssuesView();

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);

	// The finder's options word: a bit per ticked kind.
	uint32_t options();
	// Stops a running search and waits for it.
	void stop();

	FixIssues *finder() const
	{
		return _finder.get();
	}
private:
	void findIssues();
	void addFindButton();

	Entity *_entity = nullptr;
	Polymer *_reference = nullptr;
	TickBoxes *_ticks = nullptr;
	// The earlier edition's choices, one per kind of issue in order.
	std::vector<Button *> _choices;
	std::unique_ptr<FixIssues> _finder;
	std::thread _worker;
};

#endif
