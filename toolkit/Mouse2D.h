// Scene mix-in for views handled with the mouse: a control-left drag moves
// the picture sideways, a right drag nearer or farther, shift- and
// alt-drags draw a box whose contents are selected or deselected, and "d"
// and "f" thin or thicken the slab. Turning is off here (see Mouse3D).
// Views with it are drawn at every frame. Main thread only.
#ifndef KELVO_TOOLKIT_MOUSE2D_H
#define KELVO_TOOLKIT_MOUSE2D_H

#include "toolkit/Scene.h"

class SelectionBox;

class Mouse2D : public virtual Scene
{
public:
	Mouse2D(Scene *previous);
	virtual ~Mouse2D();

	virtual void mouseMoveEvent(double x, double y);
	virtual void mousePressEvent(double x, double y, SDL_MouseButtonEvent button);
	virtual void mouseReleaseEvent(double x, double y, SDL_MouseButtonEvent button);
	virtual void keyPressEvent(int key);
	// Each notch away from the user brings the picture nearer, as a right
	// drag of _wheelStep points upwards would.
	virtual void mouseWheelEvent(int notches);
	// The box in window points, corners ordered; inverse deselects.
	virtual void sendSelection(float top, float left, float bottom,
	                           float right, bool inverse) {}

	void interpretMouseButton(SDL_MouseButtonEvent button, bool down);
	void updateSpinMatrix();
	void updateSelectionBox();
	void regulariseBox();
	void reslab();

	float slabOffset() const
	{
		return _slabOffset;
	}

	SelectionBox *selectionBox() const
	{
		return _selectionBox;
	}
protected:
	glm::vec3 _spinU = glm::vec3(0.f);
	glm::vec3 _spinV = glm::vec3(0.f);
	glm::vec3 _spinW = glm::vec3(0.f);
	bool _selectionAllowed = false;
	bool _noRotation = true;
	bool _addingSelection = false;
	bool _removingSelection = false;
	// top, left, right, bottom in window points
	float _box[4] = {0, 0, 0, 0};
	float _slabOffset = 0;
	SelectionBox *_selectionBox = nullptr;
	bool _slabbing = false;
	float _wheelStep = 10;
private:
	// Whether a dialog is open over the view.
	bool dialogOpen() const
	{
		return modal() != nullptr;
	}
};

#endif
