/*
 * Drives a TextEntry through SDL's event queue: a mouse click opens it, pushed key events type
 * into it, and Window::tick() delivers both. EntryField builds a fresh scene with one entry and
 * clicks it, so its tests start with the entry already taking keys. They then read _scratch, the
 * characters kept, and text(), which shows a "_" after them while editing goes on. A pushed event
 * has no effect until a tick, so results are read only after one.
 */
#include "gui_support.h"

#include "toolkit/TextEntry.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct EntryWatcher : public Responder<TextEntry>
{
	void respond() override { calls++; }
	int calls = 0;
};

// Only queues the event. Its modifier field stays zero, so a test holds shift or control by
// pushing that key's down event and, later, its up event.
void key(int sym, bool down = true)
{
	SDL_Event e{};
	e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
	e.key.keysym.sym = sym;
	SDL_PushEvent(&e);
}

// The whole sequence goes in before a single tick and is handled in order within it. A modifier
// pushed through key() just before is delivered ahead of these keys.
void typeKeys(const std::vector<int> &keys)
{
	for (int k : keys)
	{
		key(k, true);
		key(k, false);
	}
	Window::tick();
}

struct EntryField
{
	explicit EntryField(TextEntry::Validation v, bool capitals = false)
	{
		scene = gui::freshScene();
		entry = new TextEntry("type here", scene);
		entry->setReturnTag("typed");
		entry->_validation = v;
		entry->setAllowCapitals(capitals);
		entry->setCentre(0.5, 0.5);
		scene->addObject(entry);
		gui::drawNow();
		EXPECT_EQ(entry->text(), "type here");
		glm::ivec2 at = gui::toWindow(entry->centroid());
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
		Window::tick();
	}

	TestScene *scene;
	TextEntry *entry;
};

// SDL's codes for printable keys are their character values, so "3+2" becomes 51, 43, 50.
std::vector<int> keys_of(const std::string &s)
{
	return std::vector<int>(s.begin(), s.end());
}
}

TEST(TextEntry, ValidatesTypedKeysPerMode)
{
	// In "-1.5.-" the leading sign and first point are kept, while the second point and the late
	// minus are dropped, leaving "-1.5". An identifier keeps '-' but loses '.' and '_'.
	struct Case
	{
		TextEntry::Validation mode;
		std::vector<int> keys;
		std::string kept;
	} cases[] = {
	    {TextEntry::Numeric, keys_of("-1.5.-"), "-1.5"},
	    {TextEntry::Numeric, keys_of("3+2"), "32"},
	    {TextEntry::Numeric, keys_of("+.5x"), "+.5"},
	    {TextEntry::Letters, keys_of("ab1-z"), "abz"},
	    {TextEntry::Identifier, keys_of("a-9._b"), "a-9b"},
	    {TextEntry::Anything, keys_of("a_B.;"), "a_B.;"},
	    // Control characters never enter, in any mode.
	    {TextEntry::Anything, {'a', SDLK_TAB, SDLK_ESCAPE, SDLK_DELETE, 'b'}, "ab"},
	    // Backspace on an empty text, arrows and shift change nothing.
	    {TextEntry::Anything, {SDLK_BACKSPACE, 'x', SDLK_LEFT, SDLK_F1,
	                           SDLK_LSHIFT, 'y', SDLK_BACKSPACE}, "x"},
	};
	for (const Case &c : cases)
	{
		EntryField f(c.mode);
		EXPECT_EQ(f.entry->text(), "_");
		typeKeys(c.keys);
		EXPECT_EQ(f.entry->_scratch, c.kept);
		EXPECT_EQ(f.entry->text(), c.kept + "_");
		EXPECT_EQ(f.scene->tags.size(), 0u);
	}
}

TEST(TextEntry, ShiftMapsToCapitalsOnlyWhenAllowed)
{
	EntryField letters(TextEntry::Letters, true);
	key(SDLK_LSHIFT, true);
	typeKeys({'a'});
	// This release waits in the queue until the next typeKeys() ticks, where it is handled before
	// the 'b'.
	key(SDLK_LSHIFT, false);
	typeKeys({'b'});
	// The capital is refused in letters mode, the lower case taken.
	EXPECT_EQ(letters.entry->_scratch, "b");

	EntryField any(TextEntry::Anything, true);
	key(SDLK_LSHIFT, true);
	// Shift turns a, 1, 9, ' and / into A, !, ( , " and ?, while '-' stays as it is.
	typeKeys({'a', '1', '9', '\'', '/', '-'});
	key(SDLK_LSHIFT, false);
	typeKeys({'a'});
	EXPECT_EQ(any.entry->_scratch, "A!(\"?-a");

	EntryField plain(TextEntry::Anything, false);
	key(SDLK_LSHIFT, true);
	typeKeys({'a'});
	key(SDLK_LSHIFT, false);
	// Delivers the shift release now; the queue is shared by the whole process.
	Window::tick();
	EXPECT_EQ(plain.entry->_scratch, "a");
}

TEST(TextEntry, PasteIsValidatedCharacterByCharacter)
{
	struct Case
	{
		TextEntry::Validation mode;
		std::string clip;
		std::string kept;
	} cases[] = {
	    {TextEntry::Numeric, "-12.5.3e\n7", "-12.537"},
	    {TextEntry::Identifier, "Bad Name;rm -rf\t/x", "adamerm-rfx"},
	    {TextEntry::Anything, "two\nlines\r\x1b" "end", "twolinesend"},
	};
	for (const Case &c : cases)
	{
		EntryField f(c.mode);
		ASSERT_EQ(SDL_SetClipboardText(c.clip.c_str()), 0);
		key(SDLK_LCTRL, true);
		// With control held 'v' pastes and 'x' must add nothing, even in the mode that accepts
		// every printable character.
		typeKeys({'v', 'x'});
		key(SDLK_LCTRL, false);
		Window::tick();
		EXPECT_EQ(f.entry->_scratch, c.kept) << c.clip;
	}
}

TEST(TextEntry, ReturnFinishesClicksAndNotifies)
{
	EntryField f(TextEntry::Numeric);
	EntryWatcher w;
	f.entry->setResponder(&w);
	typeKeys(keys_of("12.5"));
	EXPECT_EQ(f.entry->text(), "12.5_");
	EXPECT_FLOAT_EQ(f.entry->as_num(), 12.5f);
	typeKeys({SDLK_RETURN});
	EXPECT_FALSE(f.entry->editing());
	EXPECT_EQ(f.entry->text(), "12.5");
	EXPECT_EQ(f.scene->tags, std::vector<std::string>{"typed"});
	EXPECT_EQ(w.calls, 1);
	EXPECT_EQ(f.scene->keyResponder(), nullptr);

	// Keys no longer reach it once finished.
	typeKeys({'7'});
	EXPECT_EQ(f.entry->_scratch, "12.5");

	// A second click while editing pushes it twice; one Return takes it off
	// the stack wholly.
	glm::ivec2 at = gui::toWindow(f.entry->centroid());
	// Both clicks are queued first and handled in the same tick.
	for (int i = 0; i < 2; i++)
	{
		gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
		gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	}
	Window::tick();
	typeKeys({SDLK_RETURN});
	EXPECT_EQ(f.scene->keyResponder(), nullptr);
	EXPECT_FALSE(f.entry->editing());
	// The watcher stays registered: removing it would leave the entry in its
	// list of senders, freed with the scene before the watcher goes.
	EXPECT_EQ(w.calls, 2);

	EntryField blank(TextEntry::Letters);
	// Return with nothing typed leaves an empty text; the prompt does not come back.
	typeKeys({SDLK_RETURN});
	EXPECT_EQ(blank.entry->text(), "");
	blank.entry->_scratch = "abc";
	EXPECT_EQ(blank.entry->as_num(), 0);
}

TEST(TextEntry, InertEntriesIgnoreClicks)
{
	TestScene *scene = gui::freshScene();
	TextEntry *entry = new TextEntry("fixed", scene);
	entry->setInert(true);
	entry->setCentre(0.5, 0.5);
	scene->addObject(entry);
	gui::drawNow();
	// The same click that opens the entry in EntryField, so the inert flag alone accounts for the
	// difference.
	glm::ivec2 at = gui::toWindow(entry->centroid());
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	Window::tick();
	EXPECT_FALSE(entry->editing());
	EXPECT_EQ(entry->text(), "fixed");
	EXPECT_EQ(scene->keyResponder(), nullptr);
}
