/*
 * Runs a full-window scene: its standard objects, its dialogs and its mouse and keyboard input.
 * Pointer events arrive in pixels, are converted to device coordinates and matched to an object,
 * while _chosen, _dragged, _left, _moving and _mouseDown carry state from press to release. One
 * dialog is open at a time and later ones queue; a closed one is kept for a while, since the click
 * that closed it may still be running. Scenes link back through _previous, and leaving one shows
 * the one before it.
 */
#include "toolkit/Scene.h"

#include <iostream>

#include <SDL2/SDL.h>

#include "toolkit/Image.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/Modal.h"
#include "toolkit/Renderable.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"
#include "core/utils/Line.h"

std::string Scene::_defaultBg = "assets/images/paper.jpg";

Scene::Scene(Scene *previous) : _previous(previous)
{
	setBackground();
}

void Scene::setBackground()
{
	Image *bg = new Image(_defaultBg);
	// The background covers the whole window, whatever its proportions.
	bg->Box::makeQuad();
	addObject(bg);
	_background = bg;
}

void Scene::reloadBackground()
{
	if (_background != nullptr)
	{
		removeObject(_background);
		Window::setDelete(_background);
	}
	Image *bg = new Image(_defaultBg);
	bg->Box::makeQuad();
	addObjectToFront(bg);
	_background = bg;
	_viewChanged = true;

	if (_previous != nullptr)
	{
		_previous->reloadBackground();
	}
}

void Scene::showBackButton()
{
	if (_previous == nullptr)
	{
		return;
	}
	TextButton *b = new TextButton("Back", this, false, Font::Thin);
	b->setReturnTag("back");
	b->resize(0.6);
	b->setLeft(0.02, 0.06);
	addObject(b);
	_backButton = b;
}

void Scene::hideBackButton()
{
	if (_backButton != nullptr)
	{
		_backButton->setDisabled(true);
	}
}

void Scene::addTitle(std::string title)
{
	if (_title != nullptr)
	{
		removeObject(_title);
		Window::setDelete(_title);
		_title = nullptr;
	}
	Text *t = new Text(title, Font::Thick);
	t->setCentre(0.5, 0.1);
	addObject(t);
	_title = t;
}

void Scene::setInformation(std::string text)
{
	// The old button goes to Window::setDelete rather than being deleted on the spot, because its
	// own press can lead here through the remove_info tag.
	if (_info != nullptr)
	{
		removeObject(_info);
		Window::setDelete(_info);
		_info = nullptr;
	}
	if (text.empty())
	{
		return;
	}
	TextButton *b = new TextButton(text, this, true, Font::Thin);
	b->setReturnTag("remove_info");
	b->resize(0.6);
	b->setCentre(0.5, 0.16);
	addObject(b);
	_info = b;
	_viewChanged = true;
}

Scene::~Scene()
{
	while (keyResponder() != nullptr)
	{
		unsetKeyResponder(keyResponder());
	}
	if (_cursor != nullptr)
	{
		SDL_FreeCursor(_cursor);
		_cursor = nullptr;
	}
	// The scene owns its dialogs, including waiting ones that were never shown; _previous is left
	// alone.
	delete _modal;
	delete _removeModal;
	for (Modal *m : _waitingModals)
	{
		delete m;
	}
	deleteObjects();
}

std::vector<Renderable *> Scene::pertinentObjects()
{
	if (_modal != nullptr)
	{
		return _modal->objects();
	}
	return _objects;
}

void Scene::setModal(Modal *modal)
{
	if (modal == nullptr || modal == _modal)
	{
		return;
	}
	if (_modal != nullptr)
	{
		_waitingModals.push_back(modal);
		return;
	}
	_modal = modal;
	// Forgets a left press in progress. mouseReleaseEvent dismisses a dialog only while _left is
	// set, so the release of the click that opened this one can't close it at once.
	_left = false;
	_right = false;
	_viewChanged = true;
}

namespace
{
	bool isWithin(const Renderable *parent, const Renderable *r)
	{
		if (parent == r)
		{
			return true;
		}
		for (const Renderable *child : parent->objects())
		{
			if (isWithin(child, r))
			{
				return true;
			}
		}
		return false;
	}

	// Deletes a closed dialog, first forgetting a press or focus that
	// rests on it or on one of its objects.
	void deleteClosed(Modal *closed, Renderable *&chosen, Renderable *&dragged)
	{
		// The object tree must be walked before the delete, while closed can still be read; the
		// references clear the scene's own members.
		if (chosen != nullptr && isWithin(closed, chosen))
		{
			chosen = nullptr;
		}
		if (dragged != nullptr && isWithin(closed, dragged))
		{
			dragged = nullptr;
		}
		delete closed;
	}
}

Modal *Scene::removeModal()
{
	Modal *closed = _modal;
	if (closed == nullptr)
	{
		return nullptr;
	}
	// A dialog closed twice in one frame is deleted once.
	if (_removeModal != nullptr && _removeModal != closed)
	{
		// Only one closed dialog can be held. If A closes, and queued B then opens and closes
		// before the next drawing, A is deleted here and B in render.
		deleteClosed(_removeModal, _chosen, _dragged);
	}
	_removeModal = closed;
	// This has to be null before the next dialog is set below, or setModal would put it back in
	// the queue.
	_modal = nullptr;
	resetMouseKeyboard();
	// With no press pending, the coming release counts as found and leaves the next dialog open.
	_mouseDown = false;
	_moving = false;
	_left = false;
	_viewChanged = true;

	if (!_waitingModals.empty())
	{
		Modal *next = _waitingModals.front();
		_waitingModals.pop_front();
		setModal(next);
	}
	return closed;
}

void Scene::preSetup()
{
	showBackButton();
	if (!_pendingTitle.empty())
	{
		addTitle(_pendingTitle);
		_pendingTitle.clear();
	}
	setup();
	_viewChanged = true;
}

void Scene::show()
{
	Window::setCurrentScene(this, true);
}

void Scene::queueToShow()
{
	Window::_next = this;
}

void Scene::showSimple()
{
	Window::reloadScene(this);
}

void Scene::askToQuit()
{
	if (_modal != nullptr)
	{
		_modal->dismiss();
	}
	else
	{
		AskYesNo *ask = new AskYesNo(this, "Are you sure you want to quit?",
		                             "quit", this);
		ask->setDismissable(true);
		setModal(ask);
	}
	_viewChanged = true;
}

void Scene::buttonPressed(std::string tag, Button *)
{
	if (tag == "back")
	{
		back(0);
	}
	else if (tag == "yes_quit")
	{
		// The main loop ends and the program returns normally.
		Window::requestQuit();
	}
	else if (tag == "remove_info")
	{
		setInformation("");
	}
}

// levels counts the scenes to leave beyond this one. With A, B, C and D opened in turn, back(2) on
// D shows C, then B, then A, and hands D, C and B to Window::setDelete.
void Scene::back(int levels)
{
	if (_previous != nullptr)
	{
		_previous->showSimple();
		Window::setDelete(this);
		if (levels >= 1)
		{
			_previous->back(levels - 1);
			if (levels == 1)
			{
				_previous->refresh();
			}
		}
	}
	_leaving = true;
}

void Scene::doThings()
{
	// Cleared before refreshing: a request that a worker makes while the
	// refresh runs is kept for the next frame, not lost.
	if (_mustRefresh.exchange(false))
	{
		refresh();
		_viewChanged = true;
	}
}

void Scene::render()
{
	QuarnGL::render();
	if (_modal != nullptr)
	{
		_modal->render(this);
	}
	if (_removeModal != nullptr)
	{
		deleteClosed(_removeModal, _chosen, _dragged);
		_removeModal = nullptr;
	}
}

// Pixels count down from the top left, device coordinates run from -1 to 1 with y upwards. In an
// 800 by 600 window, pixel (200, 150) becomes (-0.5, 0.5). _w and _h must not be zero.
void Scene::convertToGLCoords(float *x, float *y)
{
	*x = 2 * *x / _w - 1;
	*y = 1 - 2 * *y / _h;
}

void Scene::convertToGLCoords(double *x, double *y)
{
	*x = 2 * *x / _w - 1;
	*y = 1 - 2 * *y / _h;
}

void Scene::convertToPixels(float *x, float *y)
{
	*x = _w * (*x + 1) / 2;
	*y = _h * (1 - *y) / 2;
}

void Scene::setCentrePixels(Renderable *r, int x, int y)
{
	double fx = x, fy = y;
	convertToGLCoords(&fx, &fy);
	r->setPosition(glm::vec3(fx, fy, 0));
}

void Scene::mousePressEvent(double x, double y, SDL_MouseButtonEvent button)
{
	if (_leaving)
	{
		return;
	}

	_lastX = x;
	_lastY = y;
	convertToGLCoords(&x, &y);
	_moving = false;
	_mouseDown = true;

	Renderable *r = findObject(x, y);
	// _left and _chosen are stored before the click below, because the click may open or close a
	// dialog, which resets _left.
	_left = (button.button == SDL_BUTTON_LEFT);
	_chosen = r;
	if (r == nullptr)
	{
		return;
	}

	// A draggable object isn't clicked yet: the release clicks it if the pointer stayed still and
	// otherwise ends the drag.
	if (r->isDraggable())
	{
		Line() << "Draggable: " << r->name();
		_dragged = r;
	}
	else
	{
		r->click(_left);
	}
}

void Scene::mouseMoveEvent(double x, double y)
{
	if (_leaving)
	{
		return;
	}

	convertToGLCoords(&x, &y);
	_moving = true;
	clearHighlights();

	Renderable *r = findObject(x, y);
	bool hand = false;
	if (r != nullptr)
	{
		hand = r->mouseOver();
	}

	if (_mouseDown && _dragged != nullptr && _dragged->isDraggable())
	{
		_dragged->drag(x, y);
	}

	SDL_Cursor *cursor = SDL_CreateSystemCursor(hand ? SDL_SYSTEM_CURSOR_HAND
	                                                 : SDL_SYSTEM_CURSOR_ARROW);
	swapCursor(cursor);

	if (hasIndexedObjects() && _modal == nullptr)
	{
		checkIndexBuffer(x, y, true, !hand, true);
	}
}

void Scene::mouseReleaseEvent(double x, double y, SDL_MouseButtonEvent button)
{
	if (_leaving)
	{
		return;
	}

	// A press that closed a dialog (its buttons may be gone by now) was
	// found too: it neither dismisses a waiting dialog nor clicks through.
	bool pressFound = (_chosen != nullptr || !_mouseDown);
	if (_dragged != nullptr)
	{
		if (_moving)
		{
			_dragged->undrag();
		}
		else
		{
			_dragged->click(button.button == SDL_BUTTON_LEFT);
		}
		_dragged = nullptr;
	}

	convertToGLCoords(&x, &y);
	if (_modal != nullptr && !pressFound)
	{
		// Starts very low because the point test accepts only a greater z.
		double depth = -3.4028234663852886e38;
		if (_left && !_modal->intersectsRay(x, y, &depth))
		{
			_modal->dismiss();
		}
	}
	// Updated only now, as the dismissal above needs the button of the press, not of the release.
	_left = (button.button == SDL_BUTTON_LEFT);

	if (hasIndexedObjects() && _modal == nullptr && !pressFound && !_moving)
	{
		checkIndexBuffer(x, y, false, true, _left);
	}

	_mouseDown = false;
	_moving = false;
}

void Scene::interpretControlKey(int key, bool down)
{
	if (key == SDLK_LCTRL)
	{
		_controlPressed = down;
	}
	else if (key == SDLK_LALT || key == SDLK_LGUI)
	{
		_altPressed = down;
	}
	else if (key == SDLK_LSHIFT)
	{
		_shiftPressed = down;
	}
}

void Scene::keyPressEvent(int key)
{
	// Modifiers are noted even when a responder takes the key. After that just one receiver gets
	// it: the key responder, else the open dialog, else the scene.
	interpretControlKey(key, true);

	KeyResponder *top = keyResponder();
	if (top != nullptr)
	{
		top->keyPressed(key);
		return;
	}

	if (_modal != nullptr)
	{
		_modal->doAccessibilityThings(key, _shiftPressed);
		return;
	}
	doAccessibilityThings(key, _shiftPressed);
}

void Scene::keyReleaseEvent(int key)
{
	interpretControlKey(key, false);
}

void Scene::swapCursor(SDL_Cursor *cursor)
{
	// The new cursor is set first, so that the one being freed is no longer in use. The scene owns
	// the cursor it is given and frees it at a later swap or in its destructor.
	SDL_SetCursor(cursor);
	if (_cursor != nullptr && _cursor != cursor)
	{
		SDL_FreeCursor(_cursor);
	}
	_cursor = cursor;
}
