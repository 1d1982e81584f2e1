// The tools button that the entity and model lists carry (automodel and
// rescan): the application shell, which owns its menu and commands, says
// how to make one when it starts. Main thread only.
#ifndef KELVO_SCENES_TOOLSBUTTON_H
#define KELVO_SCENES_TOOLSBUTTON_H

#include <functional>

class Renderable;
class Scene;

namespace tools_button
{
	typedef std::function<Renderable *(Scene *)> Maker;

	void setMaker(Maker maker);
	// A new tools button for the scene, or null before a maker is set.
	Renderable *make(Scene *scene);
}

#endif
