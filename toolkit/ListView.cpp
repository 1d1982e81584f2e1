/*
 * Builds one page of a list at a time and turns its pages. An arrow's tag comes back to
 * buttonPressed(), which moves _start and calls refresh(); loadFilesFrom() then replaces the page
 * with its lines, label and the arrows that still lead somewhere. If the items are locked it sets
 * _busy instead, and doThings() tries again.
 */
#include "toolkit/ListView.h"

#include <climits>
#include <cmath>

#include "toolkit/ImageButton.h"
#include "toolkit/Library.h"
#include "toolkit/Renderable.h"
#include "toolkit/Text.h"

void ForwardBackward::buttonPressed(std::string tag, Button *button)
{
	if (tag == "scroll_forward")
	{
		_start += (int)unitsPerPage();
		refresh();
	}
	else if (tag == "scroll_back")
	{
		_start -= (int)unitsPerPage();
		// A start that is no multiple of the page size can fall below zero: 5 - 8 gives -3, which
		// becomes 0.
		if (_start < 0)
		{
			_start = 0;
		}
		refresh();
	}
	Scene::buttonPressed(tag, button);
}

namespace
{
	// Every paged list shows it: it stays loaded between lists.
	const char *arrowImage = "assets/images/arrow.png";
}

void ForwardBackward::scrollBackButton()
{
	Library::getLibrary()->keepTexture(arrowImage);
	// The picture points up; a quarter turn anticlockwise points it back.
	ImageButton *b = ImageButton::arrow(-90, this, arrowImage);
	b->setCentre(0.1, 0.8);
	b->setReturnTag("scroll_back");
	addTempObject(b);
}

void ForwardBackward::scrollForwardButton()
{
	Library::getLibrary()->keepTexture(arrowImage);
	ImageButton *b = ImageButton::arrow(90, this, arrowImage);
	b->setCentre(0.9, 0.8);
	b->setReturnTag("scroll_forward");
	addTempObject(b);
}

void ListView::setup()
{
	refresh();
}

void ListView::refresh()
{
	loadFilesFrom(_start, (int)unitsPerPage());
}

void ListView::doThings()
{
	// A page that found its items busy looks again once they are free,
	// whether or not whoever held them says so.
	if (_busy)
	{
		std::mutex *items = itemsMutex();
		bool free = (items == nullptr);
		if (items != nullptr && items->try_lock())
		{
			// Released before refresh(), because loadFilesFrom() locks the same mutex and one
			// thread must not lock a std::mutex twice.
			items->unlock();
			free = true;
		}
		if (free)
		{
			refresh();
		}
	}
	ForwardBackward::doThings();
}

void ListView::loadFilesFrom(int start, int count)
{
	deleteTemps();
	_busy = false;
	// Held until the function returns, so the count and the lines agree; getLine() must not lock
	// this mutex again.
	std::unique_lock<std::mutex> look;
	if (std::mutex *items = itemsMutex())
	{
		look = std::unique_lock<std::mutex>(*items, std::try_to_lock);
		if (!look.owns_lock())
		{
			_busy = true;
			Text *t = new Text(busyText(), Font::Thin);
			t->setLeft(leftMargin(), 0.3);
			addTempObject(t);
			return;
		}
	}
	int n = (int)lineCount();
	int per = (int)unitsPerPage();
	// Rounded up: 17 lines at 8 per page make 3 pages.
	int pages = (int)std::ceil((float)n / (float)per);

	// Keeps start + count below from overflowing an int.
	bool fits = (count > 0 && start <= INT_MAX - count);
	if (count != 0 && fits)
	{
		for (int i = start; i < start + count && i < n; i++)
		{
			Renderable *line = getLine(i);
			if (line == nullptr)
			{
				continue;
			}
			// Eight lines per page stand 0.06 apart, from 0.3 to 0.72; a null line leaves its row
			// empty.
			line->setLeft(leftMargin(), 0.3 + (i - start) * 0.48 / per);
			addTempObject(line);
		}
	}

	if (pages > 1)
	{
		std::string label = "(" + std::to_string(_start / per + 1) + " / " +
		                    std::to_string(pages) + ")";
		Text *t = new Text(label, Font::Thin);
		t->setCentre(0.5, 0.8);
		addTempObject(t);
	}

	if (start > 0)
	{
		scrollBackButton();
	}
	if (fits && start + count < n)
	{
		scrollForwardButton();
	}
}
