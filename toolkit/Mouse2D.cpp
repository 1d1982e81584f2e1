/*
 * Turns mouse and key events into camera moves, selection boxes and slab limits. A press records
 * the button and the point; each move sets a pending turn or shift from the distance to that
 * point, has updateCamera() apply it, and then makes the new point the last one. A shift or alt
 * press starts a box instead, which moves stretch and the left release sends to sendSelection().
 * An open dialog keeps presses, moves and wheel turns from the view.
 */
#include "toolkit/Mouse2D.h"

#include <cmath>

#include <SDL2/SDL.h>

#include "toolkit/SelectionBox.h"
#include "toolkit/Window.h"

// Scene is a virtual base, so a class derived from this one must initialise Scene itself, as
// Mouse3D does.
Mouse2D::Mouse2D(Scene *previous) : Scene(previous)
{
	_alwaysRender = true;
}

Mouse2D::~Mouse2D()
{
}

void Mouse2D::interpretMouseButton(SDL_MouseButtonEvent button, bool down)
{
	if (button.button == SDL_BUTTON_RIGHT)
	{
		_right = down;
	}
	else if (button.button == SDL_BUTTON_LEFT)
	{
		_left = down;
	}
}

void Mouse2D::mousePressEvent(double x, double y, SDL_MouseButtonEvent button)
{
	Scene::mousePressEvent(x, y, button);
	if (dialogOpen())
	{
		return;
	}

	interpretMouseButton(button, true);
	_lastX = x;
	_lastY = y;

	if (_selectionAllowed && (_shiftPressed || _altPressed))
	{
		// Shift wins when both keys are held.
		_addingSelection = _shiftPressed;
		_removingSelection = !_shiftPressed;
		_box[0] = _box[1] = _box[2] = _box[3] = 0;
		// Both corners start at the pressed point; moves change only the right and bottom entries.
		_box[0] = y;
		_box[1] = x;
		_box[2] = x;
		_box[3] = y;
		updateSelectionBox();
	}

	updateSpinMatrix();
}

// Builds three perpendicular axes for turning: _spinW points from the centre's place on the screen
// to the mouse, and the other two stand at right angles to it. If the centre is at the eye, the
// earlier axes stay.
void Mouse2D::updateSpinMatrix()
{
	double mx = _lastX, my = _lastY;
	convertToGLCoords(&mx, &my);
	glm::vec4 p = _proj * glm::vec4(_centre, 1.f);
	// A centre at the eye has no direction to turn about.
	if (std::fabs(p.w) < 1e-9)
	{
		return;
	}
	glm::vec2 o(mx - p.x / p.w, my - p.y / p.w);
	float l = -p.z / p.w;
	_spinW = glm::normalize(glm::vec3(o.x, o.y, l));
	_spinU = glm::normalize(glm::cross(_spinW, glm::vec3(1, 0, 0)));
	_spinV = glm::cross(_spinU, _spinW);
}

void Mouse2D::mouseMoveEvent(double x, double y)
{
	Scene::mouseMoveEvent(x, y);
	if (dialogOpen() || _dragged != nullptr)
	{
		return;
	}

	if (_left && _mouseDown && !_shiftPressed && !_controlPressed &&
	    !_altPressed && !_noRotation)
	{
		double dx = (x - _lastX) / _w;
		double dy = -(y - _lastY) / _h;
		double X = -(_proj[0][0] * dx + _proj[1][0] * dy);
		double Y = -(_proj[0][1] * dx + _proj[1][1] * dy);
		double alpha = 5 * (_spinU.x * X + _spinV.x * Y);
		double beta = 5 * (_spinU.y * X + _spinV.y * Y);
		double gamma = -5 * (_spinU.z * X + _spinV.z * Y);
		double r = (double)Window::_rect.h / (double)Window::_rect.w;
		// A window of zero width gives infinity or not-a-number, which would spoil the model
		// matrix for good.
		if (r != r || !std::isfinite(r))
		{
			r = 1;
		}
		alpha *= r;
		// Set rather than added, since updateCamera() applies the angles and puts them back to
		// zero.
		_camAlpha = alpha;
		_camBeta = beta;
		_camGamma = gamma;
		updateCamera();
		updateSpinMatrix();
	}

	if (_addingSelection || _removingSelection)
	{
		_box[2] = x;
		_box[3] = y;
		updateSelectionBox();
		return;
	}

	if (_left && _mouseDown && _controlPressed && !_shiftPressed)
	{
		// 100 points to the right move the picture 2 units; y is negated because window points
		// count downwards.
		_translation.x = (x - _lastX) / 50;
		_translation.y = (y - _lastY) / -50;
		updateCamera();
	}

	if (_right && !_shiftPressed && !_controlPressed)
	{
		_translation.z = (y - _lastY) * 0.5;
		updateCamera();
	}

	_lastX = x;
	_lastY = y;

	// Last, because the slab follows _centre.z, which the moves above may have changed.
	if (_slabbing)
	{
		reslab();
	}
}

void Mouse2D::mouseReleaseEvent(double x, double y, SDL_MouseButtonEvent button)
{
	Scene::mouseReleaseEvent(x, y, button);

	bool left = (button.button == SDL_BUTTON_LEFT);
	// Runs even with a dialog open, so a box already begun is still finished.
	if ((_addingSelection || _removingSelection) && left)
	{
		_addingSelection = false;
		if (_selectionBox != nullptr)
		{
			deleteLater(_selectionBox);
			_selectionBox = nullptr;
		}
		regulariseBox();
		// _box holds right before bottom while sendSelection() takes bottom first, hence 3 before
		// 2. _removingSelection is cleared only afterwards because it is passed here.
		sendSelection(_box[0], _box[1], _box[3], _box[2], _removingSelection);
		_removingSelection = false;
	}

	if (!dialogOpen())
	{
		interpretMouseButton(button, false);
	}
}

void Mouse2D::keyPressEvent(int key)
{
	Scene::keyPressEvent(key);
	if (key == 'd')
	{
		_slabOffset -= 0.2;
	}
	else if (key == 'f')
	{
		_slabOffset += 0.2;
	}
	if (_slabbing)
	{
		reslab();
	}
	_viewChanged = true;
}

void Mouse2D::mouseWheelEvent(int notches)
{
	if (dialogOpen() || notches == 0)
	{
		return;
	}
	// One notch at the default step gives 10 * 0.5 = 5 units, the same as a right drag of 10
	// points.
	_translation.z = notches * _wheelStep * 0.5;
	updateCamera();
	if (_slabbing)
	{
		reslab();
	}
}

void Mouse2D::updateSelectionBox()
{
	if (_selectionBox == nullptr)
	{
		_selectionBox = new SelectionBox();
		addObject(_selectionBox);
	}
	// Converted in copies, so _box itself stays in window points for sendSelection().
	float top = _box[0], left = _box[1], right = _box[2], bottom = _box[3];
	convertToGLCoords(&left, &top);
	convertToGLCoords(&right, &bottom);
	_selectionBox->setTopLeft(top, left);
	_selectionBox->setBottomRight(bottom, right);
}

// A drag from (200, 150) up to (100, 50) leaves 150, 200, 100, 50 in _box, which becomes 50, 100,
// 200, 150.
void Mouse2D::regulariseBox()
{
	if (_box[1] > _box[2])
	{
		std::swap(_box[1], _box[2]);
	}
	if (_box[0] > _box[3])
	{
		std::swap(_box[0], _box[3]);
	}
}

// With the centre 30 away and no offset the slab runs from 20 to 45. An offset of -15 would give
// 35 to 30, so the far side is pushed to 36: the slab is never thinner than 1.
void Mouse2D::reslab()
{
	float z = std::fabs(_centre.z);
	_nearSlab = 2 * z / 3 - _slabOffset;
	_farSlab = 1.5 * z + _slabOffset;
	if (_farSlab < _nearSlab + 1)
	{
		_farSlab = _nearSlab + 1;
	}
}
