/*
 * Edits the rule list first and then calls the responder, if one is set, so that it finds the new
 * list.
 */
#include "core/data/Ruler.h"
#include "core/data/RulerResponder.h"

#include <algorithm>

void Ruler::addRule(const Rule &rule)
{
	_rules.push_back(rule);
	changed();
}

void Ruler::removeLike(const Rule &rule)
{
	auto it = std::find(_rules.begin(), _rules.end(), rule);
	if (it != _rules.end())
	{
		_rules.erase(it);
	}
	changed();
}

void Ruler::changed()
{
	if (_responder)
	{
		_responder->objectsChanged();
	}
}
