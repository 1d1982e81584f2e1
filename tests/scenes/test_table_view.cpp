// The table view and its CSV export: a file written through the typed
// name reads back cell for cell with Python's csv module; a file that
// fails to open, fills the disk or passes a size limit is reported as a
// failure; the clipboard copies read back through the X server; wide
// tables hide their 21st column on, show "+", and shrink their text; long
// cells are cut; number columns sort as numbers; the column view shows
// and hides columns.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "python_csv.h"
#include "core/data/TabulatedData.h"
#include "scenes/ColumnView.h"
#include "scenes/TableView.h"
#include "toolkit/AskForText.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"

namespace
{
void collect_shown(Renderable *r, std::vector<Renderable *> &all)
{
	all.push_back(r);
	for (Renderable *child : r->objects())
	{
		collect_shown(child, all);
	}
}

std::vector<Renderable *> shown_objects(Scene *scene)
{
	std::vector<Renderable *> all;
	for (Renderable *r : scene->pertinentObjects())
	{
		collect_shown(r, all);
	}
	return all;
}

// A shown button of that tag or, for menu options, that text.
Button *table_button(Scene *scene, const std::string &tag,
                    const std::string &text = "")
{
	for (Renderable *r : shown_objects(scene))
	{
		Button *b = dynamic_cast<Button *>(r);
		TextButton *t = dynamic_cast<TextButton *>(r);
		if (b != nullptr && b->returnTag() == tag && text.empty())
		{
			return b;
		}
		if (t != nullptr && !text.empty() && t->text() == text)
		{
			return t;
		}
	}
	return nullptr;
}

void press_on(Button *button)
{
	ASSERT_NE(button, nullptr);
	Renderable *r = dynamic_cast<Renderable *>(button);
	glm::ivec2 at = gui::toWindow(r->centroid());
	gui::pushMouse(SDL_MOUSEMOTION, at.x, at.y, 0);
	Window::tick();
	gui::pushMouse(SDL_MOUSEBUTTONDOWN, at.x, at.y);
	gui::pushMouse(SDL_MOUSEBUTTONUP, at.x, at.y);
	Window::tick();
}

void type_keys(const std::string &text)
{
	for (char c : text)
	{
		for (bool down : {true, false})
		{
			SDL_Event e{};
			e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
			e.key.keysym.sym = c;
			SDL_PushEvent(&e);
		}
	}
	Window::tick();
}

std::string shown_message(Scene *scene)
{
	BadChoice *box = dynamic_cast<BadChoice *>(scene->modal());
	return box ? box->message() : "";
}

// The clipboard as another X client reads it: the window answers the
// request while it ticks.
std::string read_clipboard()
{
	std::string text;
	std::atomic<bool> done{false};
	std::thread reader([&] {
		FILE *pipe = popen("timeout 5 xclip -o -selection clipboard "
		                   "2>/dev/null", "r");
		char buffer[4096];
		size_t n;
		while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		{
			text.append(buffer, n);
		}
		if (pipe)
		{
			pclose(pipe);
		}
		done = true;
	});
	gui::tickUntil([&] { return done.load(); }, 8000);
	reader.join();
	return text;
}

TabulatedData wide_table(int columns, int rows)
{
	TabulatedData::HeaderTypes headers;
	for (int c = 0; c < columns; c++)
	{
		headers.push_back({"c" + std::to_string(c), TabulatedData::Number});
	}
	TabulatedData t(headers);
	for (int r = 0; r < rows; r++)
	{
		TabulatedData::StringPairs row;
		for (int c = 0; c < columns; c++)
		{
			row.push_back({"c" + std::to_string(c),
			               std::to_string(r * 100 + c)});
		}
		t.addEntry(row);
	}
	return t;
}

// Cells that need quoting, a long one, and a number column to sort.
TabulatedData small_table()
{
	TabulatedData t({{"name", TabulatedData::Text},
	                 {"n", TabulatedData::Number},
	                 {"note", TabulatedData::Text}});
	t.addEntry({{"name", "alpha"}, {"n", "10"}, {"note", "a, b"}});
	t.addEntry({{"name", "beta"}, {"n", "9"},
	            {"note", "she said \"no\""}});
	t.addEntry({{"name", "gamma"}, {"n", "100"},
	            {"note", "abcdefghijklmnopqrstu"}});
	return t;
}

struct Shown
{
	explicit Shown(TabulatedData t) : table(std::move(t))
	{
		gui::freshScene();
		view = new TableView(Window::_current, &table, "A table");
		view->show();
		Window::tick();
	}

	// "Menu", then the option of that text.
	void menuOption(const std::string &text)
	{
		press_on(table_button(view, "main_menu"));
		ASSERT_NE(dynamic_cast<Menu *>(view->modal()), nullptr);
		press_on(table_button(view, "", text));
	}

	// Export CSV with a typed file name; the message shown after.
	std::string exportTo(const std::string &name)
	{
		menuOption("Export CSV");
		AskForText *ask = dynamic_cast<AskForText *>(view->modal());
		EXPECT_NE(ask, nullptr);
		if (ask == nullptr)
		{
			return "";
		}
		type_keys(name);
		EXPECT_EQ(ask->entry()->_scratch, name);
		type_keys("\r");
		Window::tick();
		return shown_message(view);
	}

	// The texts of a shown line (a temporary box) of the page, in order.
	std::vector<std::string> lineTexts(size_t line)
	{
		std::vector<std::string> texts;
		std::vector<Renderable *> temps = view->temps();
		if (line >= temps.size())
		{
			return texts;
		}
		for (Renderable *r : temps[line]->objects())
		{
			if (Text *t = dynamic_cast<Text *>(r))
			{
				texts.push_back(t->text());
			}
		}
		return texts;
	}

	// The texts of the header row.
	std::vector<std::string> headerTexts()
	{
		for (Renderable *box : view->temps())
		{
			std::vector<std::string> texts;
			for (Renderable *r : box->objects())
			{
				TextButton *b = dynamic_cast<TextButton *>(r);
				if (b && b->returnTag().rfind("header_", 0) == 0)
				{
					texts.push_back(b->text());
				}
			}
			if (!texts.empty())
			{
				return texts;
			}
		}
		return {};
	}

	TabulatedData table;
	TableView *view = nullptr;
};

struct InFolder
{
	InFolder()
	{
		previous = std::filesystem::current_path();
		folder = ::testing::TempDir() + "/kelvo_table_view_" +
		         std::to_string(getpid());
		std::filesystem::create_directories(folder);
		// Shaders and pictures are read from the working folder.
		std::filesystem::create_directory_symlink(KELVO_ASSET_DIR,
		                                          folder + "/assets");
		std::filesystem::current_path(folder);
	}
	~InFolder()
	{
		std::filesystem::current_path(previous);
		std::filesystem::remove_all(folder);
	}
	std::filesystem::path previous;
	std::string folder;
};

std::string file_text(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}
}

TEST(TableView, AnExportedFileReadsBackCellForCellAndHoldsOnlyVisibleColumns)
{
	ASSERT_TRUE(python_csv_available());
	InFolder here;
	Shown s(small_table());
	EXPECT_EQ(s.view->title()->text(), "A table");
	s.table.hide("n");
	s.view->refresh();
	EXPECT_EQ(s.exportTo("out.csv"), "Exported file");

	CsvCells cells = python_csv_cells(file_text("out.csv"));
	CsvCells expected = {{"name", "note"},
	                     {"alpha", "a, b"},
	                     {"beta", "she said \"no\""},
	                     {"gamma", "abcdefghijklmnopqrstu"}};
	EXPECT_EQ(cells, expected);
	EXPECT_EQ(file_text("out.csv"), s.table.asCSV());

	// An empty table still writes its (empty) text.
	Shown none(TabulatedData({}));
	EXPECT_EQ(none.exportTo("none.csv"), "Exported file");
	EXPECT_TRUE(std::filesystem::exists("none.csv"));
	EXPECT_EQ(file_text("none.csv"), "");
}

TEST(TableView, AFileThatCannotOpenOrFailsWhileWritingIsReportedAsAFailure)
{
	InFolder here;
	// A size limit turns the flush into an error (the signal it would
	// raise is ignored), as a full disk does.
	void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
	rlimit saved{};
	getrlimit(RLIMIT_FSIZE, &saved);

	struct Case
	{
		const char *name;
		bool limit;
		const char *message;
	};
	for (const Case &c : {Case{"no_such_folder/out.csv", false,
	                           "Failure writing file"},
	                      Case{"/dev/full", false, "Failure writing file"},
	                      Case{"limited.csv", true, "Failure writing file"},
	                      Case{"fine.csv", false, "Exported file"}})
	{
		Shown s(wide_table(10, 40));
		if (c.limit)
		{
			rlimit small = saved;
			small.rlim_cur = 64;
			ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
		}
		std::string message = s.exportTo(c.name);
		setrlimit(RLIMIT_FSIZE, &saved);
		EXPECT_EQ(message, c.message) << c.name;
	}
	std::signal(SIGXFSZ, old);
	EXPECT_EQ(file_text("fine.csv"), wide_table(10, 40).asCSV());
}

TEST(TableView, CopiesReachTheClipboardOfTheXServer)
{
	Shown s(small_table());
	s.menuOption("Copy CSV");
	// A copy asks nothing and shows nothing.
	EXPECT_EQ(s.view->modal(), nullptr);
	EXPECT_EQ(read_clipboard(), s.table.asCSV());

	press_on(table_button(s.view, "header_n"));
	EXPECT_EQ(s.view->selectedHeader(), "n");
	press_on(table_button(s.view, "", "Copy list"));
	EXPECT_EQ(read_clipboard(), "10,9,100");

	Shown empty(TabulatedData({{"n", TabulatedData::Number}}));
	press_on(table_button(empty.view, "header_n"));
	press_on(table_button(empty.view, "", "Copy list"));
	EXPECT_EQ(read_clipboard(), "");
}

TEST(TableView, NumberColumnsSortAsNumbersAndTextColumnsAsText)
{
	Shown s(small_table());
	struct Case
	{
		const char *header;
		const char *option;
		std::vector<std::string> names;
	};
	for (const Case &c : {Case{"n", "Sort ascending",
	                           {"beta", "alpha", "gamma"}},
	                      Case{"n", "Sort descending",
	                           {"gamma", "alpha", "beta"}},
	                      Case{"name", "Sort descending",
	                           {"gamma", "beta", "alpha"}}})
	{
		press_on(table_button(s.view, std::string("header_") + c.header));
		press_on(table_button(s.view, "", c.option));
		EXPECT_EQ(s.table.column("name"), c.names) << c.option;
		// The page shows the new order.
		EXPECT_EQ(s.lineTexts(0).at(0), c.names[0]);
	}
	// Any other press forgets the header; "Hide" then hides its column.
	press_on(table_button(s.view, "header_note"));
	press_on(table_button(s.view, "", "Hide"));
	EXPECT_EQ(s.table.headers(false),
	          (std::vector<std::string>{"name", "n"}));
	EXPECT_EQ(s.view->selectedHeader(), "");
	EXPECT_NE(table_button(s.view, "plus"), nullptr);
}

TEST(TableView, LongCellsAreCutButHeadersAreNot)
{
	EXPECT_EQ(sanitised_length(std::string(21, 'x'), 20),
	          std::string(20, 'x') + "...");
	EXPECT_EQ(sanitised_length(std::string(20, 'x'), 20), std::string(20, 'x'));

	TabulatedData t({{"a header longer than twenty", TabulatedData::Text}});
	t.addEntry({{"a header longer than twenty", "abcdefghijklmnopqrstu"}});
	Shown s(t);
	EXPECT_EQ(s.lineTexts(0), std::vector<std::string>{"abcdefghijklmnopqrst..."});
	EXPECT_NE(table_button(s.view, "header_a header longer than twenty"),
	          nullptr);
	EXPECT_EQ(s.headerTexts(),
	          std::vector<std::string>{"a header longer than twenty"});
}

TEST(TableView, WideTablesHideTheTwentyFirstColumnOnAndShrinkTheirText)
{
	// 21 columns: only 20 show, "+" leads to the column view.
	Shown s(wide_table(21, 3));
	EXPECT_EQ(s.table.headers(false).size(), 20u);
	EXPECT_EQ(s.table.headers(false).back(), "c19");
	EXPECT_EQ(s.lineTexts(0).size(), 20u);
	ASSERT_NE(table_button(s.view, "plus"), nullptr);
	std::vector<size_t> widths;
	size_t total = s.table.totalWidth(widths, 20);
	EXPECT_NEAR(resizing(&s.table), 80.f / total, 1e-6);
	EXPECT_EQ(s.view->unitsPerPage(), (size_t)std::ceil(8.f * total / 80.f));

	press_on(table_button(s.view, "plus"));
	ColumnView *columns = dynamic_cast<ColumnView *>(Window::_current);
	ASSERT_NE(columns, nullptr);
	EXPECT_EQ(columns->title()->text(), "Show or hide columns");
	EXPECT_EQ(columns->lineCount(), 21u);
	TextButton *first = dynamic_cast<TextButton *>(
	    table_button(columns, "toggle_0"));
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->text(), "* c0");
	// Column 21 is on the third page of eight.
	columns->buttonPressed("scroll_forward", nullptr);
	columns->buttonPressed("scroll_forward", nullptr);
	TextButton *last = dynamic_cast<TextButton *>(
	    table_button(columns, "toggle_20"));
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->text(), "c20");
	press_on(last);
	last = dynamic_cast<TextButton *>(table_button(columns, "toggle_20"));
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->text(), "* c20");
	press_on(table_button(columns, "back"));
	ASSERT_TRUE(gui::tickUntil([&] { return Window::_current == s.view; }));
	EXPECT_EQ(table_button(s.view, "plus"), nullptr);
	EXPECT_EQ(s.lineTexts(0).size(), 21u);

	// Up to 80 wide: full size, 8 rows a page; 160 wide: half, 16.
	struct Case
	{
		int columns;
		float scale;
		size_t rows;
	};
	for (const Case &c : {Case{4, 1.f, 8}, Case{8, 0.5f, 16}})
	{
		// Columns of 17 characters: 20 wide with the 3 between.
		TabulatedData::HeaderTypes headers;
		TabulatedData::StringPairs row;
		for (int i = 0; i < c.columns; i++)
		{
			std::string h = "h" + std::to_string(i);
			headers.push_back({h, TabulatedData::Text});
			row.push_back({h, std::string(17, 'y')});
		}
		TabulatedData table(headers);
		for (int r = 0; r < 20; r++)
		{
			table.addEntry(row);
		}
		Shown page(table);
		EXPECT_FLOAT_EQ(resizing(&page.table), c.scale);
		EXPECT_EQ(page.view->unitsPerPage(), c.rows);
		// Header row and the page's lines.
		size_t lines = 0;
		for (Renderable *r : page.view->temps())
		{
			lines += r->objects().size() == (size_t)c.columns ? 1 : 0;
		}
		EXPECT_EQ(lines, std::min<size_t>(20, c.rows) + 1);
	}

	// Every column hidden: empty header row and lines, "+" still leads on.
	Shown hidden(wide_table(3, 2));
	for (const std::string &h : hidden.table.all_headers())
	{
		hidden.table.hide(h);
	}
	hidden.view->refresh();
	EXPECT_TRUE(hidden.lineTexts(0).empty());
	EXPECT_TRUE(hidden.headerTexts().empty());
	press_on(table_button(hidden.view, "plus"));
	EXPECT_NE(dynamic_cast<ColumnView *>(Window::_current), nullptr);
}
