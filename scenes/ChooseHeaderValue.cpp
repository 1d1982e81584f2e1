/*
 * Tallies the texts found under the rule's header and offers each as a button. setData reads the
 * header when it is called, so the header has to be chosen first; it fills _values and _counts in
 * step, and getLine relies on their equal length. A press writes through the rule reference, so
 * the rule must outlive this scene.
 */
#include "scenes/ChooseHeaderValue.h"

#include <map>

#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "toolkit/Box.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

ChooseHeaderValue::ChooseHeaderValue(Scene *parent, Rule &rule)
: ListView(parent), _rule(rule)
{
}

void ChooseHeaderValue::setData(Metadata *table, ObjectData *group)
{
	_values.clear();
	_counts.clear();
	if (group == nullptr)
	{
		return;
	}
	Metadata *source = table != nullptr ? table : Metadata::master();
	std::map<std::string, int> counts;
	for (HasMetadata *object : group->objects())
	{
		KeyValues row = object->metadata(source);
		auto it = row.find(_rule.header);
		// Objects without the header are left out, not counted as an empty text.
		if (it != row.end())
		{
			counts[it->second.text]++;
		}
	}
	for (const auto &pair : counts)
	{
		_values.push_back(pair.first);
		_counts.push_back(std::to_string(pair.second));
	}
}

void ChooseHeaderValue::setup()
{
	addTitle("Choose header value");
	ListView::setup();
}

size_t ChooseHeaderValue::lineCount()
{
	return _values.size();
}

Renderable *ChooseHeaderValue::getLine(int i)
{
	Box *line = new Box();
	TextButton *button = new TextButton(_values[i], this, false, Font::Thin);
	// The "?" keeps values apart from the list's own tags: a value "back" travels as "?back".
	button->setReturnTag("?" + _values[i]);
	button->setLeft(0, 0);
	line->addObject(button);

	Text *count = new Text(_counts[i], Font::Thin);
	count->setRight(0.6, 0);
	line->addObject(count);
	return line;
}

void ChooseHeaderValue::buttonPressed(std::string tag, Button *button)
{
	// A bare "?", from an empty text, picks nothing.
	if (tag.size() > 1 && tag[0] == '?')
	{
		_rule.headervalue = tag.substr(1);
		back(0);
	}
	ListView::buttonPressed(tag, button);
}
