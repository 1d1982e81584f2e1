/*
 * Asks for one value or a range and answers through the Button half of the dialog. _min and _max
 * serve twice: setRange stores the slider limits in them, and OK overwrites them with the chosen
 * values before the responder is called. Cancel only hides the dialog.
 */
#include "toolkit/ChooseRange.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/Scene.h"
#include "toolkit/Slider.h"

ChooseRange::ChooseRange(Scene *scene, std::string title, std::string tag,
                         ButtonResponder *responder, bool range)
: Modal(scene, 0.6, 0.4), Button(scene), _responder(responder),
  _range(range)
{
	if (responder == nullptr)
	{
		throw std::runtime_error("A range question needs someone to answer");
	}
	setReturnTag(tag);
	setInert(true);
	setName("ChooseRange");

	_title = addText(title, 0.5, 0.45);
	addTwoButtons("Cancel", "cancel", "OK", "ok");
}

Slider *ChooseRange::makeSlider(double start)
{
	Slider *s = new Slider();
	s->resize(0.5, false, false, true);
	s->setup("Range", _min, _max, _step);
	s->setStart(start, 0);
	s->setCentre(0.5, 0.5);
	addObject(s);
	return s;
}

void ChooseRange::setRange(float min, float max, float divisions)
{
	_min = min;
	_max = max;
	// Limits 0 to 10 with 20 divisions give a step of 0.5.
	_step = (max - min) / divisions;

	// Positions of a slider with step 1: max - min + 1.
	float f = (_default - min) / (max - min + 1);
	f = std::min(std::max(f, 0.f), 1.f);

	_slider = makeSlider(f);
	if (_range)
	{
		_rangeSlider = makeSlider(1);
	}
}

void ChooseRange::buttonPressed(std::string tag, Button *)
{
	if (tag == "cancel")
	{
		hide();
		return;
	}

	if (_slider != nullptr)
	{
		_min = (float)_slider->value();
		_max = _min;
		if (_range && _rangeSlider != nullptr)
		{
			_max = (float)_rangeSlider->value();
			// The two sliders move independently and may cross: 8 and 3 are answered as 3 to 8.
			if (_min > _max)
			{
				std::swap(_min, _max);
			}
		}
	}
	// Set before the call below, since the responder finds the dialog through it.
	setReturnObject(this);
	hide();
	_responder->buttonPressed(returnTag(), this);
}
