/*
 * Shows the finder's issues as a list of choices and keeps the tick of each in _selected, keyed by
 * issue index. Rows, refreshes and presses write that map, and resolveIssues reads it through
 * isSelected, which counts an absent index as ticked. The finder's notice only requests a refresh;
 * that refresh then records the new issues and changes the look of the Resolve button.
 */
#include "scenes/ResolveIssues.h"

#include <iostream>

#include "core/entities/FixIssues.h"
#include "scenes/edition.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Box.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

namespace
{
const std::string issuePrefix = "issue_";
}

ResolveIssues::ResolveIssues(Scene *parent, FixIssues *finder)
: ListView(parent), _finder(finder)
{
}

ResolveIssues::~ResolveIssues()
{
	// Must come before the members go, since the finder may notify from its own thread.
	detachFromSenders();
}

void ResolveIssues::setup()
{
	addTitle("Resolve issues");

	_resolve = new TextButton("Resolve", this);
	_resolve->setReturnTag("resolve");
	_resolve->setRight(0.9, 0.1);
	addObject(_resolve);

	refresh();
}

size_t ResolveIssues::lineCount()
{
	return _finder->issueCount();
}

Renderable *ResolveIssues::getLine(int i)
{
	if (_selected.count(i) == 0)
	{
		std::cout << "setting " << i << " to true" << std::endl;
		_selected[i] = true;
	}

	std::vector<FixIssues::Issue> issues = _finder->issues();
	// A row past the end of the fetched list gets an empty text instead of an out-of-range read.
	std::string text = i < (int)issues.size() ? issues[i].fullMessage() : "";

	Box *line = new Box();
	if (edition_hooks().loneChoice)
	{
		Renderable *choice = edition_hooks().loneChoice(this, text,
		    issuePrefix + std::to_string(i), _selected[i]);
		choice->resize(0.8);
		choice->setLeft(0, 0);
		line->addObject(choice);
		return line;
	}
	TickBoxes *tick = new TickBoxes(this, this, "");
	tick->addOption(text, issuePrefix + std::to_string(i), _selected[i]);
	tick->arrange(0, 0, 1, 0.1);
	line->addObject(tick);
	return line;
}

void ResolveIssues::selectNewIssues()
{
	size_t count = _finder->issueCount();
	for (size_t i = 0; i < count; i++)
	{
		// insert leaves an existing entry alone, so an issue the user has unticked stays unticked
		// after a refresh.
		_selected.insert({(int)i, true});
	}
}

void ResolveIssues::respond()
{
	requestRefresh();
}

void ResolveIssues::refresh()
{
	if (_finder->finished())
	{
		selectNewIssues();
	}
	if (_resolve != nullptr)
	{
		// This alters only the look; buttonPressed checks for itself that the search has finished.
		_resolve->setAlpha(_finder->finished() ? 0 : -0.5);
	}
	ListView::refresh();
}

bool ResolveIssues::isSelected(int i) const
{
	auto it = _selected.find(i);
	return it == _selected.end() || it->second;
}

void ResolveIssues::resolveIssues()
{
	size_t count = _finder->issueCount();
	int fixed = 0;
	for (size_t i = 0; i < count; i++)
	{
		if (isSelected((int)i))
		{
			_finder->fixIssue((int)i);
			fixed++;
		}
	}

	// Fetched before back(0) leaves this scene, because the message has to hang on the scene that
	// stays.
	Scene *parent = previous();
	back(0);
	if (parent != nullptr)
	{
		parent->setModal(new BadChoice(parent, "Resolved " +
		                               std::to_string(fixed) +
		                               " selected issues."));
	}
}

void ResolveIssues::buttonPressed(std::string tag, Button *button)
{
	if (tag.rfind(issuePrefix, 0) == 0)
	{
		int i = atoi(Button::tagEnd(tag, issuePrefix).c_str());
		// A lone choice still shows its state before the press.
		auto &was = edition_hooks().wasChosen;
		// Without the hook the stored state is reversed, so an index not yet in the map, which
		// counts as ticked, becomes unticked.
		bool now = was ? !was(button) : !isSelected(i);
		_selected[i] = now;
		if (TickBoxes *group = dynamic_cast<TickBoxes *>(button))
		{
			group->tick(tag, now);
		}
		return;
	}
	if (tag == "resolve")
	{
		if (_finder->finished())
		{
			resolveIssues();
		}
		return;
	}

	ListView::buttonPressed(tag, button);
}
