/*
 * Keeps the camera, draws the scene's objects and answers which object lies under a point. Turns
 * and shifts wait in _camAlpha, _camBeta, _camGamma and _translation until updateCamera() folds
 * them into _model. render() draws straight to the window or, when offscreen targets exist, into
 * those and then composites them. Picking reads the index target only when asked, through
 * checkIndex().
 */
#include "toolkit/QuarnGL.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include <GL/glew.h>
#include <glm/gtc/matrix_transform.hpp>

#include "toolkit/Renderable.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

QuarnGL::QuarnGL()
{
	setupCamera();
}

QuarnGL::~QuarnGL()
{
	deleteTargets();
}

void QuarnGL::setupCamera()
{
	_camAlpha = 0;
	_camBeta = 0;
	_camGamma = 0;
	_centre = glm::vec3(0.f);
	_translation = glm::vec3(0.f);
	_model = glm::mat4(1.f);
	updateProjection();
	updateCamera();
}

void QuarnGL::updateProjection(float)
{
	double a = (double)Window::_rect.w / (double)Window::_rect.h;
	// A zero height gives infinity or not-a-number; a square picture is used instead.
	if (a != a || !std::isfinite(a))
	{
		a = 1;
	}

	// Half the vertical field of view, which is 35 degrees.
	const double t = std::tan(17.5 * M_PI / 180.0);
	glm::mat4 p(0.f);
	p[0][0] = (float)(1 / (a * t));
	p[1][1] = (float)(1 / t);
	// Depth runs from 0 at _zNear to 1 at _zFar, not from -1 as in the usual OpenGL matrix. The -1
	// below makes w the distance in front of the eye.
	p[2][2] = _zFar / (_zNear - _zFar);
	p[2][3] = -1;
	p[3][2] = -(_zFar * _zNear) / (_zFar - _zNear);
	_proj = p;
	// Must follow every change of _proj, or points would be unprojected with the old window shape.
	_unproj = glm::inverse(_proj);
}

void QuarnGL::resizeGL(int, int)
{
	updateProjection();
}

void QuarnGL::updateCamera()
{
	if (std::fabs(_camAlpha) > 1e-6 || std::fabs(_camBeta) > 1e-6 ||
	    std::fabs(_camGamma) > 1e-6 || glm::length(_translation) > 1e-6)
	{
		_viewChanged = true;
	}

	glm::mat4 r(1.f);
	r = glm::rotate(r, _camAlpha, glm::vec3(1, 0, 0));
	r = glm::rotate(r, _camBeta, glm::vec3(0, 1, 0));
	r = glm::rotate(r, _camGamma, glm::vec3(0, 0, 1));

	glm::vec3 c = _centre;
	// Moves the centre to the origin, turns, and moves it back, so the picture turns about
	// _centre.
	glm::mat4 a = glm::translate(glm::mat4(1.f), c) * r *
	              glm::translate(glm::mat4(1.f), -c);

	_centre += _translation;
	_model = a * glm::translate(glm::mat4(1.f), _translation) * _model;

	// Cleared once applied; otherwise the next frame would repeat the same turn and shift.
	_camAlpha = 0;
	_camBeta = 0;
	_camGamma = 0;
	_translation = glm::vec3(0.f);
	// A sideways shift moves the picture, but the turning centre stays on the line of sight.
	_centre.x = 0;
	_centre.y = 0;
}

void QuarnGL::shiftToCentre(glm::vec3 const &point, float distance)
{
	_model = glm::mat4(1.f);
	glm::vec3 delta = point - _centre;
	_centre = point;
	// From a centre at the origin, point (3, 4, 5) and distance 50 give a shift of (-3, -4, -55),
	// which leaves _centre at (0, 0, -50).
	_translation = glm::vec3(-delta.x, -delta.y, -delta.z - distance);
	updateCamera();
}

void QuarnGL::rotate(double alpha, double beta, double gamma)
{
	_camAlpha += alpha;
	_camBeta += beta;
	_camGamma += gamma;
}

void QuarnGL::time()
{
	_phase += 0.002;
	// Wraps after about 500 calls.
	if (_phase > 1)
	{
		_phase -= 1;
	}
}

// In a window 800 wide, x 200 becomes -0.5; y is turned over, so the top edge is 1.
void QuarnGL::convertCoords(double *x, double *y)
{
	*x = 2 * *x / _w - 1;
	*y = 1 - 2 * *y / _h;
}

void QuarnGL::resetMouseKeyboard()
{
	_right = false;
	_controlPressed = false;
	_shiftPressed = false;
}

void QuarnGL::render()
{
	checkErrors("before paintGL");
	// Comes before the test below because it raises _viewChanged for a pending turn or shift.
	updateCamera();

	if (!_viewChanged && !_alwaysRender)
	{
		return;
	}

	std::unique_lock<std::mutex> lock(_renderMutex, std::try_to_lock);
	// The frame is skipped rather than waited for; _viewChanged stays set, so a later call draws
	// it.
	if (!lock.owns_lock())
	{
		return;
	}

	if (_sceneFbo != 0)
	{
		glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _sceneFbo);
		glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
		// Cleared to transparent, since the background is added when the targets are composited.
		glClearColor(0, 0, 0, 0);
	}
	else
	{
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
	}
	checkErrors("clear color");
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	checkErrors("clear buffer bits");

	renderScene();

	checkErrors("after render");
	glBindFramebuffer(GL_FRAMEBUFFER, 0);

	if (_sceneFbo != 0)
	{
		compositeTargets();
	}

	_viewChanged = false;
}

void QuarnGL::renderScene()
{
	for (size_t i = 0; i < _objects.size(); i++)
	{
		if (_objects[i] != nullptr)
		{
			_objects[i]->render(this);
		}
	}
}

void QuarnGL::convertGLToHD(float &x, float &y)
{
	x = _pixelWidth * (x / 2 + 0.5);
	y = _pixelHeight * (y / 2 + 0.5);
}

int QuarnGL::checkIndex(double x, double y)
{
	if (_sceneFbo == 0)
	{
		return -1;
	}
	int column = (int)(_pixelWidth * (x / 2 + 0.5));
	int row = (int)(_pixelHeight * (y / 2 + 0.5));
	return checkIndexInPixels(column, row);
}

int QuarnGL::checkIndexInPixels(int column, int row)
{
	if (_sceneFbo == 0)
	{
		return -1;
	}
	// The context is the main thread's: elsewhere the last read stands.
	if (_indexStale && Window::onMainThread())
	{
		// The first pick after a frame reads the target back; later ones use the same copy.
		_indexStale = false;
		grabIndexBuffer();
	}
	long position = (long)column + (long)_pixelWidth * row;
	// The column needs its own test: at width 800, column 805 of row 2 would otherwise read column
	// 5 of row 3.
	if (column < 0 || row < 0 || column >= _pixelWidth ||
	    position < 0 || position >= (long)_indexBuffer.size())
	{
		return -1;
	}
	// The target holds the index plus one, so 0, where nothing was drawn, becomes -1.
	return (int)_indexBuffer[position] - 1;
}

bool QuarnGL::checkErrors(std::string what)
{
	// glGetError() also clears the flag it returns, so the error belongs to some call since the
	// previous check, not necessarily the latest.
	GLenum err = glGetError();
	if (err == GL_NO_ERROR)
	{
		return false;
	}

	Line() << "Error as QuarnGL was doing " << what << ":" << err;
	switch (err)
	{
		case 1280:
		Line() << "Invalid enumeration";
		break;
		case 1281:
		Line() << "Invalid value";
		break;
		case 1282:
		Line() << "Invalid operation";
		break;
		case 1285:
		Line() << "Out of memory";
		break;
		case 1286:
		Line() << "Invalid framebuffer op";
		break;
		default:
		break;
	}
	return true;
}
