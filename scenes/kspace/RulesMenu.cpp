/*
 * Shows the rules of one table's ruler below a line for adding a rule, and opens AddRule for
 * either. Line i stands for rule i - 1 and its tag carries the rule's index, so lineCount, getLine
 * and buttonPressed must agree on that offset. _editing points into the ruler's own vector from
 * the opening of an editor until replaceRule or objectsChanged clears it.
 */
#include "scenes/kspace/RulesMenu.h"

#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "scenes/kspace/AddRule.h"
#include "toolkit/TextButton.h"

RulesMenu::RulesMenu(Scene *previous, Metadata *table)
: ListView(previous), _table(table != nullptr ? table : Metadata::master())
{
	if (_table != nullptr)
	{
		_table->ruler().setResponder(this);
	}
}

RulesMenu::~RulesMenu()
{
	// Another responder may have registered since, and it must not be disconnected by this menu's
	// end.
	if (_table != nullptr && _table->ruler().responder() == this)
	{
		_table->ruler().setResponder(nullptr);
	}
}

void RulesMenu::setup()
{
	addTitle("Rule list");
	TextButton *ok = new TextButton("OK", this);
	ok->setReturnTag("back");
	ok->setRight(0.8, 0.8);
	addObject(ok);
	ListView::setup();
}

size_t RulesMenu::lineCount()
{
	return (_table ? _table->ruler().rules().size() : 0) + 1;
}

Renderable *RulesMenu::getLine(int i)
{
	if (i == 0)
	{
		TextButton *add = new TextButton("(+) new rule", this);
		add->setReturnTag("add");
		return add;
	}
	// Without a table lineCount is 1, so a caller that keeps to it never gets here with a null
	// _table.
	const Rule &rule = _table->ruler().rules()[i - 1];
	TextButton *line = new TextButton(rule.desc(), this);
	line->setReturnTag("rule_" + std::to_string(i - 1));
	return line;
}

void RulesMenu::buttonPressed(std::string tag, Button *button)
{
	if (tag == "add" && _table != nullptr)
	{
		presentAddRule(new AddRule(this, _table));
	}
	else if (tag.rfind("rule_", 0) == 0 && _table != nullptr)
	{
		size_t n = (size_t)atoi(tag.substr(5).c_str());
		std::vector<Rule> &rules = _table->ruler().rules();
		if (n < rules.size())
		{
			_editing = &rules[n];
			presentAddRule(new AddRule(this, _editing, _table));
		}
	}
	ForwardBackward::buttonPressed(tag, button);
}

void RulesMenu::presentAddRule(AddRule *editor)
{
	editor->setMenu(this);
	editor->setData(_data);
	editor->show();
}

void RulesMenu::replaceRule(Rule &rule)
{
	if (_editing == nullptr)
	{
		return;
	}
	if (_editing != &rule)
	{
		*_editing = rule;
	}
	_editing = nullptr;
}

void RulesMenu::objectsChanged()
{
	// A changed list may have moved or removed its rules, so the pointer into it is given up
	// before the lines are rebuilt.
	_editing = nullptr;
	refresh();
}
