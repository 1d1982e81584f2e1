// A typed table shown page by page: the visible column headers above the
// rows, the text scaled so that wide tables still fit. A header opens a
// menu to sort by, copy or hide its column; "Menu" copies or exports the
// visible columns as CSV; "+" (while a column is hidden) opens the column
// view. Sorting and hiding change the table itself, which the view
// borrows and never frees. Main thread only.
#ifndef KELVO_SCENES_TABLEVIEW_H
#define KELVO_SCENES_TABLEVIEW_H

#include <string>
#include <vector>

#include "scenes/ExportsCSV.h"
#include "toolkit/ListView.h"

class Box;
class TabulatedData;

class TableView : public ListView, public ExportsCSV
{
public:
	// Shows only the table's first 20 columns.
	TableView(Scene *parent, TabulatedData *table, std::string const &title);

	virtual void setup();
	virtual float leftMargin()
	{
		return 0.1;
	}
	virtual size_t unitsPerPage();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void refresh();
	virtual void supplyCSV(std::string which);
	virtual void buttonPressed(std::string tag, Button *button);

	void addMenu();
	void displayHeaders();
	void addPlusSign();

	TabulatedData *table() const
	{
		return _table;
	}

	const std::string &selectedHeader() const
	{
		return _selectedHeader;
	}
private:
	TabulatedData *_table = nullptr;
	std::string _title;
	std::string _selectedHeader;
};

// The first n characters and "..." for a text longer than n.
std::string sanitised_length(std::string text, unsigned long n);
// The table's text scale: the smaller of 1 and 80 over its total width
// (visible columns, each at most 20 wide, plus 3 per column).
float resizing(TabulatedData *table);
// One line of cells in a box: header buttons answering the view when it
// is given, plain texts cut to 20 characters otherwise.
Box *makeTextBoxes(TableView *view, std::vector<std::string> cells,
                   TabulatedData *table);

#endif
