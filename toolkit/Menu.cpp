/*
 * Collects text options, lays them out once in a box beside a point, and passes the pressed
 * option's tag on to the responder. Options must be added before setup(), which measures them,
 * places them and hands them to the object list.
 */
#include "toolkit/Menu.h"

#include "toolkit/Scene.h"
#include "toolkit/TextButton.h"

Menu::Menu(Scene *scene, ButtonResponder *responder, std::string tag)
: Modal(scene),
  Button(responder != nullptr ? responder
                              : static_cast<ButtonResponder *>(scene)),
  _tag(tag)
{
	setInert(true);
	setName("Menu");
}

Menu::~Menu()
{
	// Options not yet handed to the object list are still ours.
	for (TextButton *b : _options)
	{
		if (!hasObject(b))
		{
			delete b;
		}
	}
}

TextButton *Menu::addOption(std::string text, std::string tag)
{
	if (tag.empty())
	{
		tag = text;
	}
	TextButton *b = new TextButton(text, this, false, Font::Thin);
	b->resize(0.8, false, false, true);
	b->setReturnTag(tag);
	// Read at this moment, so the menu's own return object has to be set before its options are
	// added.
	b->setReturnObject(returnObject());
	_options.push_back(b);
	return b;
}

// Height grows by 0.04 for each option while width only rises to the widest, so callers start both
// at zero.
void Menu::optionLimits(double &width, double &height)
{
	for (TextButton *b : _options)
	{
		double w = b->maximalWidth();
		if (w > width)
		{
			width = w;
		}
		height += 0.04;
	}
}

void Menu::setup(Renderable *r, double scale)
{
	glm::dvec2 a = r->anchor();
	setup((double)(float)a.x, (double)(float)a.y, scale);
}

void Menu::setup(double x, double y, double scale)
{
	if (_placed)
	{
		return;
	}
	_placed = true;

	double W = 0;
	double H = 0;
	optionLimits(W, H);

	addQuad(0.9);
	rescale(0.5 * W + 0.025, H + 0.025);

	// Opens away from an edge it would cross: x 0.9 with W 0.3 reaches 1.2, so the menu goes to
	// the left.
	bool toLeft = (x + W > 1);
	bool upwards = (y + H > 1);
	int align = (toLeft ? Right : Left) | (upwards ? Bottom : Top);

	// Laid out around the origin first; box and options move to x, y together at the end.
	setArbitrary(0, 0, (Alignment)align);
	setImage("assets/images/box.png", false);

	for (size_t i = 0; i < _options.size(); i++)
	{
		double oy = 0.04 * (double)(i + 1);
		if (upwards)
		{
			// With three options H is 0.12, so the rows lie at -0.10, -0.06 and -0.02, above the
			// opening point.
			oy -= H + 0.02;
		}
		if (toLeft)
		{
			_options[i]->setArbitrary(-0.01, oy, Right);
		}
		else
		{
			_options[i]->setArbitrary(0.02, oy, Left);
		}
		addObject(_options[i]);
	}

	setArbitrary(x, y, (Alignment)align);
	resize(scale, false, true, true);
	setArbitrary(x, y, (Alignment)align);
}

void Menu::buttonPressed(std::string tag, Button *button)
{
	// The scene deletes a hidden menu only after the next drawing, so its members can still be
	// used below.
	hide();
	if (_scene == nullptr)
	{
		return;
	}
	std::string answer = _tag.empty() ? tag : _tag + "_" + tag;
	if (responder() != nullptr)
	{
		responder()->buttonPressed(answer, button);
	}
}
