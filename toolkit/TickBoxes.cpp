/*
 * Builds a box and a label for each option and keeps the ticked states in step with the box
 * images. Both widgets of an option report to the group under the option's tag; buttonPressed
 * updates the state and then tells the responder. Options are to be added, and the choice of row
 * or column made, before arrange, which runs once and adds the widgets to the group's objects.
 */
#include "toolkit/TickBoxes.h"

#include <algorithm>
#include <cfloat>
#include <iostream>

#include "toolkit/ImageButton.h"
#include "toolkit/TextButton.h"
#include "core/utils/Line.h"

std::string image_for_state(bool const &ticked)
{
	return ticked ? "assets/images/tickbox_filled.png"
	              : "assets/images/tickbox_empty.png";
}

TickBoxes::Option::Option(TickBoxes *group, std::string const &text,
                          std::string const &tag, bool ticked)
: tag(tag), ticked(ticked)
{
	label = new TextButton(text, group, false, Font::Thin);
	label->setReturnTag(tag);
	label->setLeft(0.01, 0);
	box = new ImageButton(image_for_state(ticked), group);
	box->setCentre(0, 0);
	box->resize(0.05);
	box->setReturnTag(tag);
}

double TickBoxes::Option::totalDim(int axis)
{
	// The limits start reversed, so if maximalDim leaves them untouched the result is 0.
	double min = FLT_MAX, max = -FLT_MAX;
	box->maximalDim(&min, &max, axis);
	return (min > max) ? 0 : max - min;
}

TickBoxes::TickBoxes(Scene *scene, ButtonResponder *responder,
                     std::string const &tag)
: Button(nullptr), _responder(responder), _scene(scene), _tag(tag)
{
	// The Button base gets a null responder; answers go out through _responder in buttonPressed.
	setName("Tick boxes " + tag);
}

TickBoxes::~TickBoxes()
{
	// Options never arranged belong to nobody's list.
	if (!_arranged)
	{
		for (Option &o : _options)
		{
			delete o.label;
			delete o.box;
		}
	}
}

void TickBoxes::addOption(std::string const &text, std::string tag,
                          bool ticked)
{
	if (tag.empty())
	{
		tag = text;
	}
	// The copy shares the widget pointers. Option has no destructor of its own, so the temporary's
	// end leaves the widgets alive.
	_options.push_back(Option(this, text, tag, ticked));
}

// Never above 1, so options only shrink. Boxes 0.4 wide in total for a width of 0.2 give 0.5; if
// the heights allow 0.75, the smaller 0.5 wins. Labels aren't measured.
double TickBoxes::resizeNeeded(float width, float height)
{
	double w = 0, h = 0;
	for (Option &o : _options)
	{
		w += o.totalDim(0);
		h += o.totalDim(1);
	}
	double s = 1;
	if (w > 0)
	{
		s = std::min(s, width / w);
	}
	if (h > 0)
	{
		s = std::min(s, height / h);
	}
	return s;
}

void TickBoxes::arrange(float left, float top, float right, float bottom)
{
	if (_arranged)
	{
		return;
	}
	// From here on the destructor leaves the widgets alone, as they are added to the group's
	// objects below.
	_arranged = true;

	double s = resizeNeeded(right - left, bottom - top);
	size_t n = _options.size();
	double dx = 0, dy = 0;
	if (n > 0)
	{
		if (_vertical)
		{
			dy = (bottom - top) / n;
		}
		else
		{
			// Three options across 0.6 start at 0, 0.2 and 0.4, before the whole group is placed
			// at left and top.
			dx = (right - left) / n;
		}
	}

	for (size_t i = 0; i < n; i++)
	{
		Option &o = _options[i];
		double x = i * dx, y = i * dy;
		o.box->resize(s, false, false, true);
		o.label->resize(s, false, false, true);
		o.box->setCentre(x, y - 0.01);
		o.label->setLeft(x + 0.01, y);
		addObject(o.box);
		addObject(o.label);
	}
	setArbitrary(left, top, (Alignment)(Left | Top));
}

// Gives the first match if tags repeat. The pointer goes into _options, so a later addOption may
// invalidate it.
TickBoxes::Option *TickBoxes::optionForTag(std::string const &tag)
{
	for (Option &o : _options)
	{
		if (o.tag == tag)
		{
			return &o;
		}
	}
	return nullptr;
}

bool TickBoxes::isTicked(std::string const &tag)
{
	Option *o = optionForTag(tag);
	return o != nullptr && o->ticked;
}

// Does not call the responder, so tick and toggle used from code are silent.
void TickBoxes::setState(Option &option, bool ticked)
{
	option.ticked = ticked;
	option.box->changeImage(image_for_state(ticked));
}

void TickBoxes::tick(std::string const &tag, bool ticked)
{
	untickAllExcept(tag);
	Option *o = optionForTag(tag);
	if (o == nullptr)
	{
		Line() << "?? something has gone wrong";
		return;
	}
	setState(*o, ticked);
}

void TickBoxes::toggle(std::string const &tag)
{
	Option *o = optionForTag(tag);
	if (o == nullptr)
	{
		Line() << "?? something has gone wrong";
		return;
	}
	setState(*o, !o->ticked);
}

void TickBoxes::untickAllExcept(std::string const &tag)
{
	if (!_oneChoice)
	{
		return;
	}
	for (Option &o : _options)
	{
		if (o.tag != tag)
		{
			setState(o, false);
		}
	}
}

void TickBoxes::setInert(std::string const &tag, bool inert)
{
	Option *o = optionForTag(tag);
	if (o == nullptr)
	{
		Line() << "?? something has gone wrong";
		return;
	}
	// Both widgets send the same tag, so both must be set to stop or restore the option.
	o->label->setInert(inert);
	o->box->setInert(inert);
}

void TickBoxes::buttonPressed(std::string tag, Button *)
{
	untickAllExcept(tag);
	// Pressing an option already ticked clears it, so even a one-choice group can end with none
	// ticked.
	toggle(tag);
	std::string answer = _tag.empty() ? tag : _tag + "_" + tag;
	if (_responder != nullptr)
	{
		// Called last so the responder can read the new states. With group tag "mode" and option
		// "fast" it receives "mode_fast".
		_responder->buttonPressed(answer, this);
	}
}
