/*
 * Maps the pointer to a fraction of the limit rectangle, moves the box there and reports the
 * nearest step on each axis. The box itself follows the pointer smoothly; only the reported
 * indices are rounded.
 */
#include "toolkit/Draggable.h"

#include <algorithm>
#include <cmath>

#include "toolkit/DragResponder.h"

Draggable::Draggable(DragResponder *responder) : _responder(responder)
{
	setDraggable(true);
	setSelectable(true);
}

bool Draggable::mouseOver()
{
	setHighlighted(true);
	return true;
}

void Draggable::unMouseOver()
{
	setHighlighted(false);
}

void Draggable::setDragCentre(double x, double y)
{
	_dragCentre = glm::vec3(x, y, 0);
}

glm::vec2 Draggable::boxLimit() const
{
	return glm::vec2(_limitW, _limitH);
}

glm::vec2 Draggable::topLeftLimit() const
{
	return glm::vec2(_dragCentre.x - _limitW / 2, _dragCentre.y - _limitH / 2);
}

glm::vec2 Draggable::bottomRightLimit() const
{
	return glm::vec2(_dragCentre.x + _limitW / 2, _dragCentre.y + _limitH / 2);
}

// Places the box without clamping and without telling the responder, unlike drag.
void Draggable::setProportion(double px, double py)
{
	glm::vec2 tl = topLeftLimit();
	setCentre(tl.x + _limitW * px, tl.y + _limitH * py);
	forceRender(true, false);
}

namespace
{
	double clamp_proportion(double f)
	{
		// A limit of zero size can give 0 / 0, which would slip past the clamp; it counts as the
		// far end.
		if (f != f)
		{
			return 1;
		}
		return std::max(0.0, std::min(1.0, f));
	}

	double step_index(double f, int steps)
	{
		double i = std::nearbyint(f / (1.0 / steps));
		if (i != i)
		{
			i = 0;
		}
		return std::max(0.0, std::min((double)steps, i));
	}
}

void Draggable::drag(double x, double y)
{
	float left = _dragCentre.x - _limitW / 2;
	float top = _dragCentre.y - _limitH / 2;
	// With centre 0.5 and width 0.5, left is 0.25; pointer x = 0 becomes 0.5, so fx is 0.5 and ten
	// steps report 5.
	double fx = clamp_proportion(((x + 1) / 2 - left) / _limitW);
	double fy = clamp_proportion(((1 - y) / 2 - top) / _limitH);

	setCentre(left + _limitW * fx, top + _limitH * fy);
	forceRender(true, false);

	double ix = step_index(fx, _stepsX);
	double iy = step_index(fy, _stepsY);
	if (_responder != nullptr)
	{
		_responder->finishedDragging(_tag, ix, iy);
	}
}
