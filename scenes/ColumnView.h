// Every column of a table, each marked "* " while it is visible; a click
// shows or hides it. The list of headers is fixed when the view is made;
// the marks follow the table at each refresh. Main thread only.
#ifndef KELVO_SCENES_COLUMNVIEW_H
#define KELVO_SCENES_COLUMNVIEW_H

#include <string>
#include <vector>

#include "toolkit/ListView.h"

class TabulatedData;

class ColumnView : public ListView
{
public:
	ColumnView(Scene *parent, TabulatedData *table);

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);
private:
	TabulatedData *_table = nullptr;
	std::vector<std::string> _headers;
};

#endif
