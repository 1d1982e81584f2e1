#include "scenes/ChooseHeader.h"

#include <algorithm>

#include "toolkit/AskYesNo.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/TextButton.h"

namespace
{
	const std::string deletePrefix = "__del_";
}

ChooseHeader::ChooseHeader(Scene *parent, bool choosable)
: ListView(parent), _choosable(choosable)
{
}

void ChooseHeader::setHeaders(const std::set<std::string> &keys)
{
	_keys.assign(keys.begin(), keys.end());
}

void ChooseHeader::setup()
{
	addTitle(_title.empty() ? "Choose header" : _title);
	ListView::setup();
}

size_t ChooseHeader::lineCount()
{
	return _keys.size();
}

Renderable *ChooseHeader::getLine(int i)
{
	const std::string &key = _keys[i];
	Box *line = new Box();

	TextButton *button = new TextButton(key, this, false, Font::Thin);
	button->setReturnTag(key);
	button->setInert(!_choosable);
	button->setLeft(0, 0);
	line->addObject(button);

	if (_deleteMode)
	{
		ImageButton *cross = new ImageButton("assets/images/cross.png", this);
		cross->resize(0.06);
		cross->setReturnTag(deletePrefix + key);
		cross->setRight(0.6, 0);
		line->addObject(cross);
	}
	return line;
}

void ChooseHeader::buttonPressed(std::string tag, Button *button)
{
	bool isKey = std::find(_keys.begin(), _keys.end(), tag) != _keys.end();
	if (_choosable && tag.rfind(deletePrefix, 0) != 0 && isKey)
	{
		sendResponse(tag, this);
		back(0);
		return;
	}

	std::string doomed = Button::tagEnd(tag, deletePrefix);
	if (!doomed.empty())
	{
		AskYesNo *ask = new AskYesNo(this, "Are you sure you want to delete\n"
		                             + doomed + "?", tag, this);
		setModal(ask);
		return;
	}

	// Only a confirmed deletion goes out; other questions' answers (the
	// quit question's "yes_quit") are the scene's own.
	std::string confirmed = Button::tagEnd(tag, "yes_");
	if (confirmed.rfind(deletePrefix, 0) == 0 &&
	    confirmed.size() > deletePrefix.size())
	{
		sendResponse(confirmed, this);
		return;
	}

	ListView::buttonPressed(tag, button);
}
