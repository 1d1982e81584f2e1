/*
 * Keeps one replaceable function that builds the tools button and calls it on request.
 */
#include "scenes/ToolsButton.h"

namespace
{
	tools_button::Maker &maker()
	{
		static tools_button::Maker m;
		return m;
	}
}

namespace tools_button
{
	void setMaker(Maker m)
	{
		maker() = m;
	}

	Renderable *make(Scene *scene)
	{
		return maker() ? maker()(scene) : nullptr;
	}
}
