/*
 * Shows one line per key and turns presses into answers for the responder. The keys come from
 * setData or setHeaders; lineCount and getLine then read _keys by index, with _counts running
 * parallel to it where filled. A press on a key sends it and leaves, while a cross first raises a
 * yes/no question whose answer comes back to buttonPressed as a new tag.
 */
#include "scenes/ChooseHeader.h"

#include <algorithm>
#include <map>

#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"

#include "toolkit/AskYesNo.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	const std::string deletePrefix = "__del_";
}

ChooseHeader::ChooseHeader(Scene *parent, bool choosable)
: ListView(parent), _choosable(choosable)
{
}

void ChooseHeader::setData(Metadata *table, ObjectData *group)
{
	if (group == nullptr)
	{
		return;
	}
	Metadata *source = table != nullptr ? table : Metadata::master();
	std::map<std::string, int> counts;
	// A row holds a key at most once, so this counts objects: two objects with "a", one of them
	// also with "b", give a 2 and b 1.
	for (HasMetadata *object : group->objects())
	{
		for (const auto &pair : object->metadata(source))
		{
			counts[pair.first]++;
		}
	}
	for (const auto &pair : counts)
	{
		_keys.push_back(pair.first);
		_counts.push_back(std::to_string(pair.second));
	}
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

	// Count and cross share one place on the line and the count wins, so crosses appear just on
	// lines beyond the counts.
	if (i < (int)_counts.size())
	{
		Text *count = new Text(_counts[i], Font::Thin);
		count->setRight(0.6, 0);
		line->addObject(count);
	}
	else if (_deleteMode)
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
		// The question carries the whole tag, so that a yes for the key "foo" is recognised below
		// as "yes___del_foo"; cutting off "yes_" restores "__del_foo".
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
