/*
 * Lays a table out as lines of cells and turns button tags into actions on it. Rows and headers
 * both pass through makeTextBoxes(), which takes column widths from the table, so the two line up.
 * A header press stores the column name in _selectedHeader and opens a menu; the menu's answer
 * comes back through buttonPressed() as a second press, which uses that name and then clears it.
 */
#include "scenes/TableView.h"

#include <algorithm>
#include <cmath>

#include <SDL2/SDL.h>

#include "core/data/TabulatedData.h"
#include "scenes/ColumnView.h"
#include "toolkit/Box.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// No cell or width counts for more than this many characters.
	const size_t cellLimit = 20;

	// At the pressed button, or the middle of the window without one.
	void place_menu(Menu *menu, Button *button)
	{
		// The cast of a null button gives null as well, so both cases end in the middle.
		Renderable *at = dynamic_cast<Renderable *>(button);
		if (at != nullptr)
		{
			menu->setup(at, 1);
		}
		else
		{
			menu->setup(0.5, 0.5, 1);
		}
	}
}

std::string sanitised_length(std::string text, unsigned long n)
{
	// The dots come on top of n: with n at 20, a text of 25 characters becomes 23 long.
	if (text.size() > n)
	{
		return text.substr(0, n) + "...";
	}
	return text;
}

float resizing(TabulatedData *table)
{
	std::vector<size_t> widths;
	size_t total = table->totalWidth(widths, cellLimit);
	if (total == 0)
	{
		return 1;
	}
	// A total width of 160 gives 0.5, while 50 would give 1.6 and is held at 1.
	return std::min(1.f, 80.f / (float)total);
}

Box *makeTextBoxes(TableView *view, std::vector<std::string> cells,
                   TabulatedData *table)
{
	std::vector<size_t> widths;
	size_t total = table->totalWidth(widths, cellLimit);
	float scale = resizing(table) * (view != nullptr ? 0.6f : 1.f);

	Box *box = new Box();
	double x = 0;
	for (size_t i = 0; i < cells.size(); i++)
	{
		Text *text = nullptr;
		if (view != nullptr)
		{
			TextButton *b = new TextButton(cells[i], view, false,
			                               Font::Thick);
			// The tag carries the whole header, since buttonPressed() reads the column name back
			// from it.
			b->setReturnTag("header_" + cells[i]);
			text = b;
		}
		else
		{
			text = new Text(sanitised_length(cells[i], cellLimit),
			                Font::Thin);
		}
		text->resize(scale);

		double share = 0;
		if (total > 0 && i < widths.size())
		{
			// The 3 matches the spacing already counted in the total, so the shares add up to 0.8.
			// A column 10 wide in a total of 65 gets 13 / 65 * 0.8 = 0.16. Cells without a width
			// get no share.
			share = (double)(widths[i] + 3) / (double)total * 0.8;
		}
		text->squishToWidth(share);
		text->setLeft(x, 0);
		box->addObject(text);
		x += share;
	}
	return box;
}

TableView::TableView(Scene *parent, TabulatedData *table,
                     std::string const &title)
: ListView(parent), _table(table), _title(title)
{
	_table->hideAfterEntry(20);
}

void TableView::setup()
{
	setCSVScene(this);
	addTitle(_title);
	addMenu();
	displayHeaders();
	addPlusSign();
	ListView::setup();
}

size_t TableView::unitsPerPage()
{
	// Smaller text leaves room for more rows: a scale of 1 gives 8 lines, 0.5 gives 16.
	return (size_t)std::ceil(8.f / resizing(_table));
}

size_t TableView::lineCount()
{
	return _table->rowCount();
}

Renderable *TableView::getLine(int i)
{
	return makeTextBoxes(nullptr, _table->entry(i), _table);
}

void TableView::refresh()
{
	ListView::refresh();
	displayHeaders();
	addPlusSign();
}

void TableView::addMenu()
{
	TextButton *menu = new TextButton("Menu", this, false, Font::Thin);
	menu->setReturnTag("main_menu");
	menu->setRight(0.95, 0.1);
	addObject(menu);
}

void TableView::displayHeaders()
{
	Box *headers = makeTextBoxes(this, _table->headers(false), _table);
	headers->setLeft(0.1, 0.2);
	addTempObject(headers);
}

void TableView::addPlusSign()
{
	if (!_table->hasHidden())
	{
		return;
	}
	TextButton *plus = new TextButton("+", this, false, Font::Thick);
	plus->setReturnTag("plus");
	plus->setRight(0.95, 0.2);
	addTempObject(plus);
}

void TableView::supplyCSV(std::string)
{
	_csv = _table->asCSV();
}

void TableView::buttonPressed(std::string tag, Button *button)
{
	if (tag == "main_menu")
	{
		Menu *menu = new Menu(this, this, "overall");
		menu->addOption("Copy CSV", "copy_csv");
		menu->addOption("Export CSV", "export");
		place_menu(menu, button);
		setModal(menu);
	}
	else if (tag == "plus")
	{
		ColumnView *columns = new ColumnView(this, _table);
		columns->show();
	}

	if (tag == "overall_copy_csv" || tag == "overall_export")
	{
		// Dropping the 8 characters of "overall_" leaves "copy_csv" or "export", the tags passed
		// to the exporter.
		ExportsCSV::buttonPressed(tag.substr(8), button);
		return;
	}
	if (tag == "export_csv")
	{
		ExportsCSV::buttonPressed(tag, button);
		return;
	}

	// These tags join the menu's name "menu" to an option's tag. They must be handled before the
	// end of the method, where any tag but a header's clears the selection.
	if (tag == "menu_asort" || tag == "menu_dsort")
	{
		_table->order_by(_selectedHeader, tag == "menu_asort");
		refresh();
	}
	else if (tag == "menu_hide")
	{
		_table->hide(_selectedHeader);
		refresh();
	}
	else if (tag == "menu_copy")
	{
		std::string joined;
		std::vector<std::string> values = _table->column(_selectedHeader);
		for (size_t i = 0; i < values.size(); i++)
		{
			joined += (i > 0 ? "," : "") + values[i];
		}
		SDL_SetClipboardText(joined.c_str());
	}

	const std::string prefix = "header_";
	// Matches at the start of the tag only: "header_Length" selects "Length".
	if (tag.rfind(prefix, 0) == 0)
	{
		_selectedHeader = tag.substr(prefix.size());
		Menu *menu = new Menu(this, this, "menu");
		menu->addOption("Sort ascending", "asort");
		menu->addOption("Sort descending", "dsort");
		menu->addOption("Copy list", "copy");
		menu->addOption("Hide", "hide");
		place_menu(menu, button);
		setModal(menu);
	}
	else
	{
		_selectedHeader.clear();
	}

	ListView::buttonPressed(tag, button);
}
