/*
 * Toggles the visibility flags of a table it holds by plain pointer, using one index for header,
 * flag and button tag. getLine reads the flags afresh, so the refresh after a toggle is what
 * updates the marks.
 */
#include "scenes/ColumnView.h"

#include <cstdlib>

#include "core/data/TabulatedData.h"
#include "toolkit/TextButton.h"

ColumnView::ColumnView(Scene *parent, TabulatedData *table)
: ListView(parent), _table(table), _headers(table->all_headers())
{
}

void ColumnView::setup()
{
	addTitle("Show or hide columns");
	ListView::setup();
}

size_t ColumnView::lineCount()
{
	return _headers.size();
}

Renderable *ColumnView::getLine(int i)
{
	const std::vector<bool> &visible = _table->visibility();
	// A header past the end of the flags counts as hidden, and buttonPressed ignores its toggle.
	bool shown = i < (int)visible.size() && visible[i];
	std::string text = (shown ? "* " : "") + _headers[i];
	TextButton *button = new TextButton(text, this, false, Font::Thin);
	button->setReturnTag("toggle_" + std::to_string(i));
	return button;
}

void ColumnView::buttonPressed(std::string tag, Button *button)
{
	const std::string prefix = "toggle_";
	if (tag.rfind(prefix, 0) == 0 && tag.size() > prefix.size())
	{
		size_t i = std::strtoul(tag.c_str() + prefix.size(), nullptr, 10);
		const std::vector<bool> &visible = _table->visibility();
		if (i < visible.size())
		{
			_table->setVisible(i, !visible[i]);
		}
		refresh();
	}
	else if (tag == "back" && _previous != nullptr)
	{
		// The scene behind is redrawn on leaving, so that it can take up the changed columns.
		_previous->refresh();
	}
	ListView::buttonPressed(tag, button);
}
