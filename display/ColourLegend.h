// A colour scheme shown as a labelled bar: a title that may open a small
// menu over its scene, and the two limit values at the bar's ends.
// Main thread only.
#ifndef KELVO_DISPLAY_COLOURLEGEND_H
#define KELVO_DISPLAY_COLOURLEGEND_H

#include <string>

#include "display/ColourScheme.h"
#include "toolkit/ButtonResponder.h"

class Scene;
class Text;
class TextButton;

class ColourLegend : public ColourScheme, public ButtonResponder
{
public:
	// The scene may be null; the title menu is on.
	ColourLegend(Scheme scheme, bool vertical, Scene *scene);
	virtual ~ColourLegend() {}

	// Owners that show no menu clear it before setting the title.
	void setTitleMenu(bool on)
	{
		_titleMenu = on;
	}

	bool titleMenu() const
	{
		return _titleMenu;
	}

	void setTitle(std::string title);
	void setLimits(float low, float high);

	virtual void buttonPressed(std::string tag, Button *button);

	TextButton *titleButton() const
	{
		return _title;
	}

	Text *lowText() const
	{
		return _low;
	}

	Text *highText() const
	{
		return _high;
	}
private:
	void dropObject(Renderable *r);

	Scene *_scene = nullptr;
	bool _titleMenu = true;
	TextButton *_title = nullptr;
	Text *_low = nullptr;
	Text *_high = nullptr;
};

#endif
