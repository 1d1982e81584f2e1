// A paged list: one line per item, a page label and arrows; a screen says
// only how many lines there are and what line i looks like. Everything on
// the page is temporary, so a refresh replaces the page. Items another
// thread changes are read under the mutex itemsMutex() names: while that
// thread holds it, the page shows busyText() only, and looks again at the
// first frame it is free.
// Main thread only.
#ifndef KELVO_TOOLKIT_LISTVIEW_H
#define KELVO_TOOLKIT_LISTVIEW_H

#include "toolkit/ForwardBackward.h"

#include <mutex>
#include <string>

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

	virtual std::mutex *itemsMutex()
	{
		return nullptr;
	}
	virtual std::string busyText()
	{
		return "Busy, please wait";
	}

	virtual size_t unitsPerPage()
	{
		return 8;
	}
	virtual void setup();
	virtual void refresh();
	void doThings() override;

	void loadFilesFrom(int start, int count);

private:
	bool _busy = false;
};

#endif
