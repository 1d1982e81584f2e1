// The end-to-end driver of the GUI tests: the real kelvo window and its
// command thread, run in this process on the test's thread (the main
// thread), driven only through the window's own event path.
//
//   e2e::Session s({"load=1ubi.pdb", "automodel"}, {"1ubi.pdb"});
//   ASSERT_TRUE(s.waitForLine("Found file: 1ubi.pdb"));  // printed lines
//   ASSERT_TRUE(s.press("entities"));            // mouse press + release
//   ASSERT_TRUE(s.waitForTitle("Protein entities"));
//   ASSERT_TRUE(s.press("add_entity"));
//   ...
//   s.typeText("mkvl"); s.key(SDLK_RETURN);      // key presses
//   EXPECT_EQ(s.dialogText(), "Entity has no name");
//   s.key(SDLK_ESCAPE);                          // the quit question
//   ASSERT_TRUE(s.press("yes"));                 // answers "yes_quit"
//   EXPECT_EQ(s.finish(), 0);                    // the loop ended cleanly
//
// A session makes its working folder (a fresh one under the test folder
// unless one is given), with a link to the checkout's assets as the
// installed program has them, copies the named test data files into it
// and works there until it ends; the destructor quits the window if it
// still runs, joins the command thread, frees the window and its scenes,
// empties the environment and returns to the previous working folder.
// Tests link kelvo_e2e and do not link tests/toolkit's test window (one
// window per process). One session at a time; later sessions in the same process start afresh
// (a restart of the program in the same folder: pass session.folder()).
//
// Every wait ticks the window until its condition holds or the time
// limit (milliseconds) runs out, and answers whether it held: never a
// bare sleep. Lines the program prints (std::cout, from any thread) are
// recorded and can be waited for.
//
// "Visible" buttons are those of the current scene (or of its open
// dialog, which alone takes clicks then) that are enabled, not inert and
// the object the window's own picking finds at the point pressed, so a
// button hidden under another or disabled cannot be pressed.
#ifndef KELVO_TESTS_SUPPORT_KELVO_SESSION_H
#define KELVO_TESTS_SUPPORT_KELVO_SESSION_H

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Button;
class DrovWindow;
class Modal;
class Renderable;
class Scene;

namespace e2e
{
	// Milliseconds a wait takes at most unless told otherwise.
	constexpr int defaultWait = 10000;

	class Session
	{
	public:
		// args: the program's arguments after its name. files: test
		// data files (names under tests/data, or absolute paths) copied
		// into the working folder first. folder: work there instead of
		// a fresh folder (kept when the session ends).
		explicit Session(std::vector<std::string> args = {},
		                 std::vector<std::string> files = {},
		                 std::string folder = "");
		~Session();
		Session(const Session &) = delete;
		Session &operator=(const Session &) = delete;

		const std::string &folder() const
		{
			return _folder;
		}

		DrovWindow *window() const;
		Scene *scene() const;
		// The open dialog of the current scene, or null.
		Modal *dialog() const;

		// The current scene's title, "" when it has none.
		std::string title() const;
		// Its information banner's text, "" when none is shown.
		std::string banner() const;
		// The message or question of the open dialog ("" when none): a
		// BadChoice's message, an AskYesNo's question, an AskForText's
		// prompt, a ChooseRange's title.
		std::string dialogText() const;

		// Buttons of that tag shown now (in drawing order).
		std::vector<Button *> buttons(const std::string &tag) const;
		// The first button of that tag that can be pressed, or null.
		Button *button(const std::string &tag) const;
		// Tags of every button that can be pressed now.
		std::vector<std::string> tags() const;
		// Texts shown now (texts and text buttons, not hover texts).
		std::vector<std::string> texts() const;
		// Whether a shown text contains the piece.
		bool showsText(const std::string &piece) const;

		// Waits for a button of the tag, then presses and releases the
		// mouse over it (left or right button) and runs one frame.
		bool press(const std::string &tag, bool left = true,
		           int ms = defaultWait);
		// As press, for a button the caller already holds.
		bool pressButton(Button *b, bool left = true);
		// Presses and releases at a window point (pixels from the top left).
		void clickAt(int x, int y, bool left = true);
		// Presses, moves and releases from one window point to another.
		void drag(int x0, int y0, int x1, int y1);
		// Key press and release of an SDL key code, then one frame.
		void key(int sym);
		// One key press and release per character, then one frame.
		void typeText(const std::string &text);

		// Draws the current frame into the back buffer (as the loop does
		// before its swap), then reads it: a PNG file, or the colour
		// (0-255) at a window point.
		void screenshot(const std::string &path);
		std::array<int, 3> pixelAt(int x, int y);

		// Window pixel of the centre of an object as drawn.
		bool centreOf(Renderable *r, int *x, int *y) const;

		bool waitUntil(const std::function<bool()> &done,
		               int ms = defaultWait);
		bool waitForTitle(const std::string &piece, int ms = defaultWait);
		bool waitForTag(const std::string &tag, int ms = defaultWait);
		bool waitForText(const std::string &piece, int ms = defaultWait);
		bool waitForDialog(const std::string &piece, int ms = defaultWait);
		bool waitForLine(const std::string &piece, int ms = defaultWait);
		// Runs frames for about that long (a bounded pause that keeps the
		// window alive; for "nothing else happens" checks).
		void runFor(int ms);
		// One frame of the window; false once the program has ended.
		bool tick();

		// Everything printed so far, one entry a line.
		std::vector<std::string> lines() const;
		// Printed lines that contain the piece.
		std::vector<std::string> linesWith(const std::string &piece) const;

		// Whether the window's loop still runs.
		bool running() const
		{
			return _running;
		}
		// Waits for the loop to end (after "yes_quit" or "exit"), stops
		// the command thread and answers the status the program's entry
		// would return; -1 when the loop did not end in time.
		int finish(int ms = defaultWait);
	private:
		void start(const std::vector<std::string> &args);
		void stop();

		std::string _folder;
		std::string _previous;
		bool _ownFolder = false;
		bool _running = false;
		int _status = 0;
		struct Parts;
		std::unique_ptr<Parts> _parts;
	};

	// The text of a text or text button ("" for other objects).
	std::string textOf(Renderable *r);
	// A button's hover text, "" when it has none.
	std::string hoverText(Renderable *r);
	// Every object under the owner's list, depth first, the owner's own
	// objects in drawing order.
	std::vector<Renderable *> allObjects(const std::vector<Renderable *> &top);
	// A fresh, empty folder under the test folder with the assets link.
	std::string freshFolder(const std::string &name);
}

#endif
