/*
 * Three scenes that each edit one display rule through a reference, so the rule must outlive the
 * scene and a button press changes it directly. The first two build their choices either through
 * edition_hooks().choiceGroup or from TickBoxes, with the same tags in both branches, so one
 * buttonPressed serves both. Each handler ends in Scene::buttonPressed, which is where the "back"
 * tag of the OK button goes.
 */
#include "scenes/kspace/RuleOptions.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/data/Rule.h"
#include "core/utils/FileReader.h"
#include "display/ColourScheme.h"
#include "scenes/ChooseHeaderValue.h"
#include "scenes/edition.h"
#include "scenes/kspace/ClusterPointDemo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TickBoxes.h"

namespace
{
void add_ok_button(Scene *scene)
{
	TextButton *ok = new TextButton("OK", scene);
	ok->setReturnTag("back");
	ok->setRight(0.8, 0.8);
	scene->addObject(ok);
}
}

LineSeriesOptions::LineSeriesOptions(Scene *previous, Rule &rule)
: Scene(previous), _rule(rule)
{
}

void LineSeriesOptions::setup()
{
	addTitle("Line series options");
	Text *labels = new Text("Labels:", Font::Thin);
	labels->setLeft(0.2, 0.3);
	addObject(labels);

	if (edition_hooks().choiceGroup)
	{
		addObject(edition_hooks().choiceGroup(this, {{"start", "start"},
		    {"end", "end"}, {"both", "both"}, {"none", "none"}}, "",
		    {1, 0.65, 0.3, 0.5, 0}));
		add_ok_button(this);
		return;
	}

	TickBoxes *boxes = new TickBoxes(this, this, "");
	for (const char *option : {"start", "end", "both", "none"})
	{
		boxes->addOption(option, option, false);
	}
	boxes->arrange(0.35, 0.28, 0.9, 0.36);
	addObject(boxes);
	add_ok_button(this);
}

void LineSeriesOptions::buttonPressed(std::string tag, Button *button)
{
	// The label value is a pair of flags, 1 for the start and 2 for the end, so both ends give 1 +
	// 2 = 3 and none gives 0.
	if (tag == "start")
	{
		_rule.label = 1;
	}
	else if (tag == "end")
	{
		_rule.label = 2;
	}
	else if (tag == "both")
	{
		_rule.label = 3;
	}
	else if (tag == "none")
	{
		_rule.label = 0;
	}
	Scene::buttonPressed(tag, button);
}

ChangeIconOptions::ChangeIconOptions(Scene *previous, Rule &rule)
: Scene(previous), _rule(rule)
{
}

void ChangeIconOptions::setup()
{
	std::string title = "Change icon options";
	if (!_rule.header.empty())
	{
		title += " (" + _rule.header + ")";
	}
	addTitle(title);

	if (edition_hooks().choiceGroup)
	{
		_choices = edition_hooks().choiceGroup(this, {{"when value is:",
		    "equivalent"}, {"or when any value is assigned", "assigned"}},
		    _rule.assigned ? "assigned" : "equivalent", {1, 0.2, 0.3, 0, 0.2});
		addObject(_choices);
	}
	else
	{
		_choice = new TickBoxes(this, this, "");
		_choice->_vertical = true;
		_choice->addOption("when value is:", "equivalent", !_rule.assigned);
		_choice->addOption("or when any value is assigned", "assigned",
		                   _rule.assigned);
		_choice->arrange(0.2, 0.25, 0.9, 0.4);
		addObject(_choice);
	}

	// Made without text, because refresh at the end of setup fills it in through updateText.
	_value = new TextButton("", this);
	_value->setReturnTag("header_value");
	_value->setRight(0.8, 0.25);
	addObject(_value);

	ClusterPointDemo *demo = new ClusterPointDemo();
	demo->makePoints();
	demo->setCentre(0.5, 0.55);
	addObject(demo);

	// The position in this list is the number stored in point_type, so reordering the names would
	// change what existing rules mean. "cross" stands at 3 and is sent as "pt_3".
	const char *names[] = {"filled\ncircle", "filled\nstar",
	                       "filled\ntriangle", "cross", "point\ncircle",
	                       "star", "triangle", "asterisk"};
	if (edition_hooks().choiceGroup)
	{
		std::vector<std::pair<std::string, std::string> > shapes;
		for (int i = 0; i < 8; i++)
		{
			shapes.push_back({names[i], "pt_" + std::to_string(i)});
		}
		addObject(edition_hooks().choiceGroup(this, shapes, "pt_" +
		    std::to_string(_rule.point_type), {0.8, 0.5, 0.7, 0.8, 0}));
	}
	else
	{
		_icons = new TickBoxes(this, this, "");
		for (int i = 0; i < 8; i++)
		{
			_icons->addOption(names[i], "pt_" + std::to_string(i),
			                  _rule.point_type == i);
		}
		_icons->arrange(0.15, 0.62, 0.95, 1.0);
		addObject(_icons);
	}

	add_ok_button(this);
	refresh();
}

void ChangeIconOptions::refresh()
{
	// A rule without a header value cannot stay on "equivalent". buttonPressed clears assigned
	// before the chooser has delivered anything, so if the value is still empty at the next
	// refresh, the rule and the shown choice go back to "assigned". The pointer test leaves the
	// rule alone until setup has made a choice widget.
	if (_rule.headervalue.empty() && (_choice != nullptr || _choices != nullptr))
	{
		chooseCondition("assigned");
		_rule.assigned = true;
	}
	if (_rule.header.empty() && _value != nullptr)
	{
		_value->setInert(true);
	}
	updateText();
}

// Moves the visible choice in whichever widget setup made. Callers set _rule.assigned themselves
// and do not rely on this call for it.
void ChangeIconOptions::chooseCondition(const std::string &tag)
{
	if (_choices != nullptr && edition_hooks().choose)
	{
		edition_hooks().choose(_choices, tag);
	}
	else if (_choice != nullptr)
	{
		_choice->tick(tag, true);
	}
}

void ChangeIconOptions::updateText()
{
	// There is no button to write to until setup has run.
	if (_value == nullptr)
	{
		return;
	}
	if (_rule.header.empty())
	{
		_value->setText("(no header assigned)");
		_value->setInert(true);
	}
	else
	{
		_value->setText(_rule.headervalue.empty() ? "Choose..."
		                                          : _rule.headervalue);
	}
	// Placed again because the new text may have a different width, and the right edge has to stay
	// at 0.8.
	_value->setRight(0.8, 0.25);
}

void ChangeIconOptions::buttonPressed(std::string tag, Button *button)
{
	// Without a header there are no values to choose from, so the press goes on to the base class
	// alone.
	if (tag == "header_value" && !_rule.header.empty())
	{
		ChooseHeaderValue *chooser = nullptr;
		if (edition_hooks().valueChooser)
		{
			chooser = edition_hooks().valueChooser(this, _rule,
			                                       entity_of_data(_data));
		}
		else
		{
			chooser = new ChooseHeaderValue(this, _rule);
			chooser->setData(_table, _data);
		}
		// Asking for a value implies the "equivalent" condition, so the choice and the rule are
		// switched before the chooser opens.
		chooseCondition("equivalent");
		_rule.assigned = false;
		chooser->show();
	}
	else if (tag == "equivalent")
	{
		_rule.assigned = false;
	}
	else if (tag == "assigned")
	{
		_rule.assigned = true;
		// The old value is dropped with the condition. Pressing "equivalent" afterwards does not
		// bring it back, and the rule returns to "assigned" at the next refresh unless a value is
		// chosen first.
		_rule.headervalue = "";
		updateText();
	}
	else if (tag.rfind("pt_", 0) == 0)
	{
		// The digits after the three-character prefix are the icon number: "pt_5" gives 5.
		_rule.point_type = atoi(tag.substr(3).c_str());
	}
	Scene::buttonPressed(tag, button);
}

VaryColourOptions::VaryColourOptions(Scene *previous, Rule &rule)
: Scene(previous), _rule(rule)
{
}

void VaryColourOptions::setup()
{
	addTitle("Vary colour options");

	ColourScheme *bar = new ColourScheme(BlueOrange, false);
	bar->resize(0.5);
	bar->setCentre(0.5, 0.5);
	addObject(bar);

	_min = new TextEntry("", this, this);
	_min->_validation = TextEntry::Numeric;
	_min->setReturnTag("min");
	addObject(_min);

	_max = new TextEntry("", this, this);
	_max->_validation = TextEntry::Numeric;
	_max->setReturnTag("max");
	addObject(_max);
	// Needs both entries to exist, as it writes to the two of them.
	showLimits();

	add_ok_button(this);
}

void VaryColourOptions::showLimits()
{
	_min->setText(f_to_str(_rule.min, 2));
	// The entry's scratch text is set to the shown text, so that both hold the same number when
	// editing starts.
	_min->_scratch = _min->text();
	_min->setRight(0.2, 0.7);
	_max->setText(f_to_str(_rule.max, 2));
	_max->_scratch = _max->text();
	_max->setRight(0.8, 0.7);
}

void VaryColourOptions::buttonPressed(std::string tag, Button *button)
{
	if ((tag == "min" || tag == "max") && _min != nullptr)
	{
		// Only the edited limit is read from its entry; the other comes from the rule, not from
		// its displayed text. With a rule of 0 to 10, entering 5 as the maximum tests 0 < 5 and is
		// kept, while entering 12 as the minimum tests 12 < 10 and is refused. The negated
		// comparison also refuses a NaN.
		float low = tag == "min" ? _min->as_num() : _rule.min;
		float high = tag == "max" ? _max->as_num() : _rule.max;
		// An empty or inverted range would divide by nothing.
		if (!(low < high) || !std::isfinite(low) || !std::isfinite(high))
		{
			// The rule has not been touched yet, so this puts the previous limits back into both
			// entries.
			showLimits();
			setModal(new BadChoice(this, "The minimum must lie below "
			                       "the maximum"));
		}
		else
		{
			_rule.min = low;
			_rule.max = high;
			showLimits();
		}
	}
	Scene::buttonPressed(tag, button);
}
