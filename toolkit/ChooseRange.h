// A title, one slider (or two, for a range), Cancel and OK. OK answers the
// dialog's tag with the dialog's Button part, whose return object is the
// dialog: the responder reads _min and _max from it (equal with one
// slider). Cancel and clicks outside close it unanswered. Main thread only.
#ifndef KELVO_TOOLKIT_CHOOSERANGE_H
#define KELVO_TOOLKIT_CHOOSERANGE_H

#include "toolkit/Button.h"
#include "toolkit/Modal.h"

class Slider;

class ChooseRange : public Modal, public Button
{
public:
	ChooseRange(Scene *scene, std::string title, std::string tag,
	            ButtonResponder *responder, bool range);

	// Once, before the dialog is shown: sliders from min to max in
	// (max - min) / divisions steps, started at _default.
	void setRange(float min, float max, float divisions);

	virtual void buttonPressed(std::string tag, Button *button);

	// The button part only carries the tag and the return object.
	virtual void click(bool) {}
	virtual bool mouseOver()
	{
		return false;
	}
	virtual void unMouseOver() {}

	Slider *slider() const
	{
		return _slider;
	}

	Slider *rangeSlider() const
	{
		return _rangeSlider;
	}

	float step() const
	{
		return _step;
	}

	Renderable *title() const
	{
		return _title;
	}

	float _min = 0;
	float _max = 0;
	float _default = 0;
private:
	Slider *makeSlider(double start);

	Slider *_slider = nullptr;
	Slider *_rangeSlider = nullptr;
	ButtonResponder *_responder = nullptr;
	Renderable *_title = nullptr;
	float _step = 1;
	bool _range = false;
};

#endif
