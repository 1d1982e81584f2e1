/*
 * Turns the dot's step index into a value and passes it to the label and the responder. setup
 * builds the label and dot, then reports position 0 through finishedDragging, the path that
 * setStart also takes. The vertical flag, the texts around the value and a responder that should
 * hear the first value must be set before setup.
 */
#include "toolkit/Slider.h"

#include <cmath>

#include "core/utils/FileReader.h"
#include "toolkit/DraggableImage.h"
#include "toolkit/Text.h"
#include "toolkit/Window.h"

Slider::Slider() : Image("assets/images/line.png")
{
	rescale(1, 0.5);
	setName("Slider");
}

int Slider::positions() const
{
	// Whole steps to reach the maximum; a last partial step reaches it too.
	double span = (_max - _min) / _step;
	// From 0 to 1 by 0.3 the span is 3.33, so 4 intervals and 5 positions. The small tolerance
	// stops a rounding excess such as 3.0000000000000004 from adding an interval.
	int intervals = (int)std::ceil(span - 1e-9);
	if (intervals < 0 || intervals != intervals)
	{
		intervals = 0;
	}
	return intervals + 1;
}

void Slider::setup(std::string label, double minimum, double maximum,
                   double step)
{
	_width = maximalWidth();
	if (vertical)
	{
		double a = (double)Window::_width / (double)Window::_height;
		if (a != a || !std::isfinite(a))
		{
			a = 1;
		}
		glm::mat3 stretch(1.f);
		stretch[0][0] = (float)a;
		rotateRoundCentre(stretch);
		// Measured after the stretch but before the turn, while the track still lies along x, so
		// this is its length and not its thickness.
		_width = maximalWidth();
		// A quarter turn clockwise on the screen.
		glm::mat3 turn(0.f);
		turn[0][1] = -1;
		turn[1][0] = 1;
		turn[2][2] = 1;
		rotateRoundCentre(turn);
	}

	_min = minimum;
	_max = maximum;
	_step = step;
	_count = std::floor((maximum - minimum) / step) + 1;

	if (!vertical)
	{
		_label = new Text(label, Font::Thin, false);
		_label->resize(0.6);
		_label->setCentre(0, 0.08);
		addObject(_label);
	}

	int intervals = positions() - 1;
	_dot = new DraggableImage("assets/images/dot.png", this);
	_dot->setTag("dot");
	_dot->rescale(0.02, 0.02);
	_dot->setCentre(0, 0);
	glm::dvec2 c = anchor();
	_dot->setDragCentre(c.x, c.y);
	if (vertical)
	{
		// No travel across the track, half its length either way along it.
		_dot->setBoxLimit(0, _width / 2);
		_dot->setSteps(1, intervals);
	}
	else
	{
		_dot->setBoxLimit(_width / 2, 0);
		_dot->setSteps(intervals, 1);
	}
	addObject(_dot);
	_dot->setProportion(0, 0);

	finishedDragging("dot", 0, 0);
}

// Needs setup to have run, since the dot is used without a check.
void Slider::setStart(double px, double py)
{
	_dot->setProportion(px, py);
	finishedDragging("dot", _count * px, _count * py);
	if (_label != nullptr)
	{
		double p = vertical ? py : px;
		_label->setCentre((_width * p - _width / 2) / 2, 0.08);
	}
}

void Slider::setCentre(double x, double y)
{
	if (_dot != nullptr)
	{
		_dot->setDragCentre(x, y);
	}
	Renderable::setCentre(x, y);
}

void Slider::setReturnTag(std::string tag)
{
	if (_dot != nullptr)
	{
		_dot->setTag(tag);
	}
}

void Slider::finishedDragging(std::string tag, double ix, double iy)
{
	// With steps of 0.3 from 0 to 1, index 4 gives 1.2, which is held at 1.
	double value = (vertical ? iy : ix) * _step + _min;
	value = std::min(value, _max);
	updateDisplay(value);
	_value = value;

	if (responder != nullptr)
	{
		responder->finishedDragging(tag, value, 0);
	}
}

void Slider::updateDisplay(double value)
{
	if (_label == nullptr)
	{
		return;
	}
	_label->setText(textBefore + f_to_str(value, 0) + textAfter);
	// setText rebuilds the quad from the text's pixel size, which loses the earlier scaling.
	_label->resize(0.6);
}
