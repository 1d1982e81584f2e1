// The pop-up list of options that opens at a point of the window; answers
// the option's tag, or its own tag, "_" and the option's tag. Clicks
// outside close it without an answer. Main thread only.
#ifndef KELVO_TOOLKIT_MENU_H
#define KELVO_TOOLKIT_MENU_H

#include <vector>

#include "toolkit/Button.h"
#include "toolkit/Modal.h"

class TextButton;

class Menu : public Modal, public Button
{
public:
	// The responder defaults to the scene.
	Menu(Scene *scene, ButtonResponder *responder, std::string tag);
	virtual ~Menu();

	TextButton *addOption(std::string text, std::string tag = "");
	void setup(double x, double y, double scale);
	// At the anchor point of the renderable's last placement.
	void setup(Renderable *r, double scale);
	// Adds to the values given: the widest option and 0.04 per option.
	void optionLimits(double &width, double &height);

	virtual void buttonPressed(std::string tag, Button *button);
	// The menu's own button part is never clicked.
	virtual void click(bool) {}
	virtual bool mouseOver()
	{
		return false;
	}

	const std::vector<TextButton *> &options() const
	{
		return _options;
	}
private:
	std::vector<TextButton *> _options;
	std::string _tag;
	bool _placed = false;
};

#endif
