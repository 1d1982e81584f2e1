// A track with a draggable dot whose step becomes a value between a
// minimum and a maximum; each position of the dot gives one step and the
// last gives the maximum. Its label and dot are its children.
// Main thread only.
#ifndef KELVO_TOOLKIT_SLIDER_H
#define KELVO_TOOLKIT_SLIDER_H

#include <string>

#include "toolkit/DragResponder.h"
#include "toolkit/Image.h"

class DraggableImage;
class Text;

class Slider : public Image, public DragResponder
{
public:
	Slider();
	virtual ~Slider() {}

	virtual void finishedDragging(std::string tag, double ix, double iy);
	virtual void setCentre(double x, double y);

	void setup(std::string label, double minimum, double maximum,
	           double step);
	void setStart(double px, double py);
	void setReturnTag(std::string tag);
	void updateDisplay(double value);

	// Dot positions along the track: one per value, the last the maximum.
	int positions() const;

	double value() const
	{
		return _value;
	}

	DraggableImage *dot() const
	{
		return _dot;
	}

	Text *label() const
	{
		return _label;
	}

	bool vertical = false;
	DragResponder *responder = nullptr;
	std::string textBefore;
	std::string textAfter;
private:
	double _min = 0;
	double _max = 1;
	double _step = 1;
	double _width = 0;
	double _count = 0;
	double _value = 0;
	Text *_label = nullptr;
	DraggableImage *_dot = nullptr;
};

#endif
