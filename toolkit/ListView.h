// A paged list: one line per item, a page label and arrows; a screen says
// only how many lines there are and what line i looks like. Everything on
// the page is temporary, so a refresh replaces the page.
// Main thread only.
#ifndef KELVO_TOOLKIT_LISTVIEW_H
#define KELVO_TOOLKIT_LISTVIEW_H

#include "toolkit/ForwardBackward.h"

class ListView : public ForwardBackward
{
public:
	ListView(Scene *previous) : ForwardBackward(previous) {}

	virtual float leftMargin()
	{
		return 0.2;
	}
	virtual size_t lineCount() = 0;
	// A new object for item i; the list takes it over.
	virtual Renderable *getLine(int i) = 0;

	virtual size_t unitsPerPage()
	{
		return 8;
	}
	virtual void setup();
	virtual void refresh();

	void loadFilesFrom(int start, int count);
};

#endif
