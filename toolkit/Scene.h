// One full-window screen: a drawing surface that answers buttons, knows the
// scene it was opened from and turns mouse and key events into clicks,
// drags, highlights and focus moves. Main thread only, except queueToShow
// and requestRefresh, which any thread may call.
#ifndef KELVO_TOOLKIT_SCENE_H
#define KELVO_TOOLKIT_SCENE_H

#include <atomic>
#include <deque>
#include <string>

#include "toolkit/ButtonResponder.h"
#include "toolkit/QuarnGL.h"

struct SDL_MouseButtonEvent;
struct SDL_Cursor;
class Modal;
class Renderable;
class Text;
class TextButton;

class Scene : public QuarnGL, public ButtonResponder
{
public:
	Scene(Scene *previous);
	virtual ~Scene();

	virtual std::vector<Renderable *> pertinentObjects();
	virtual void doThings();
	virtual void render();

	virtual void setup() = 0;
	virtual void refresh() {}
	virtual void showSimple();
	virtual void mouseMoveEvent(double x, double y);
	virtual void mousePressEvent(double x, double y, SDL_MouseButtonEvent button);
	virtual void mouseReleaseEvent(double x, double y, SDL_MouseButtonEvent button);
	// Notches of the scroll wheel, positive away from the user.
	virtual void mouseWheelEvent(int notches) {}
	virtual void keyReleaseEvent(int key);
	virtual void keyPressEvent(int key);
	virtual void back(int levels = 0);
	virtual void buttonPressed(std::string tag, Button *button);
	virtual bool hasIndexedObjects() const
	{
		return false;
	}
	virtual void checkIndexBuffer(double, double, bool, bool, bool) {}

	void setBackground();
	void reloadBackground();
	void showBackButton();
	void hideBackButton();
	void addTitle(std::string title);
	void setInformation(std::string text);
	void setPendingTitle(std::string title)
	{
		_pendingTitle = title;
	}

	Renderable *background() const
	{
		return _background;
	}

	Renderable *backButton() const
	{
		return _backButton;
	}

	Text *title() const
	{
		return _title;
	}

	TextButton *information() const
	{
		return _info;
	}

	static std::string _defaultBg;

	void preSetup();
	void show();
	void queueToShow();
	void askToQuit();

	// Opens the dialog over the scene; while one is open a later dialog
	// waits and is shown when the open one closes.
	void setModal(Modal *modal);
	// Closes the open dialog (deleted after the next drawing) and returns it.
	Modal *removeModal();

	Modal *modal() const
	{
		return _modal;
	}

	size_t waitingModals() const
	{
		return _waitingModals.size();
	}

	void convertToGLCoords(float *x, float *y);
	void convertToGLCoords(double *x, double *y);
	void convertToPixels(float *x, float *y);
	void setCentrePixels(Renderable *r, int x, int y);
	void interpretControlKey(int key, bool down);
	void swapCursor(SDL_Cursor *cursor);

	// Any thread: refresh() runs on the main thread at the next frame.
	void requestRefresh()
	{
		_mustRefresh = true;
	}

	Scene *previous() const
	{
		return _previous;
	}

	bool leaving() const
	{
		return _leaving;
	}

	bool shiftPressed() const
	{
		return _shiftPressed;
	}

	bool controlPressed() const
	{
		return _controlPressed;
	}

	bool altPressed() const
	{
		return _altPressed;
	}
protected:
	Scene *_previous = nullptr;
	std::string _pendingTitle;
	Renderable *_background = nullptr;
	Modal *_modal = nullptr;
	Modal *_removeModal = nullptr;
	std::deque<Modal *> _waitingModals;
	Renderable *_backButton = nullptr;
	TextButton *_info = nullptr;
	Text *_title = nullptr;
	SDL_Cursor *_cursor = nullptr;
	bool _moving = false;
	bool _leaving = false;
	bool _mouseDown = false;
	std::atomic<bool> _mustRefresh{false};
};

#endif
