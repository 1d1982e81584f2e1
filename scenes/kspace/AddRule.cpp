/*
 * Edits a display rule through _obj, which points either at the caller's own rule or at a new one
 * made here. Button tags drive everything: they set the kind, open the key chooser or the option
 * scene, and add or delete the rule. A key picked in the chooser arrives in sendObject(), and the
 * next refresh() notices that the button's label is out of date and recomputes the range from the
 * data set.
 */
#include "scenes/kspace/AddRule.h"

#include <cmath>
#include <stdexcept>

#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"
#include "scenes/edition.h"
#include "scenes/kspace/RuleOptions.h"
#include "scenes/kspace/RulesMenu.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

AddRule::AddRule(Scene *previous, Rule *existing, Metadata *table)
: Scene(previous), AddObject<Rule>(previous), _table(table)
{
	_obj = existing;
	_existing = true;
	// Only a rule of the table's ruler is deleted from it: a form's own rule
	// (path finding's) has a ruler rule like it that is not this one.
	_deletable = false;
	for (const Rule &r : this->table()->ruler().rules())
	{
		// Compared by address, so a rule with equal contents elsewhere does not count.
		_deletable = _deletable || &r == existing;
	}
	_obj->metadata = table;
}

AddRule::AddRule(Scene *previous, Metadata *table)
: Scene(previous), AddObject<Rule>(previous), _table(table)
{
	_obj = new Rule(Rule::LineSeries);
	_existing = false;
	_obj->metadata = table;
}

Metadata *AddRule::table() const
{
	// A null table stands for the master table. The option scenes and the chooser are handed
	// _table itself, null included.
	return _table != nullptr ? _table : Metadata::master();
}

void AddRule::setup()
{
	addTitle(_existing ? "Edit rule" : "Add new rule");
	AddObject<Rule>::setup();
	addTypeButtons();
	addHeaderButtons();

	TextButton *options = new TextButton("Options", this);
	options->setReturnTag("options");
	options->setLeft(0.2, 0.6);
	addObject(options);

	ImageButton *arrow = ImageButton::arrow(-90, this);
	arrow->setReturnTag("options");
	arrow->setCentre(0.8, 0.6);
	addObject(arrow);

	if (_existing)
	{
		TextButton *ok = new TextButton("OK", this);
		ok->setReturnTag("back");
		ok->setRight(0.8, 0.8);
		addObject(ok);
	}
	refresh();
}

void AddRule::addTypeButtons()
{
	Text *t = new Text("Choose type of rule:", Font::Thin);
	t->setLeft(0.1, 0.2);
	addObject(t);

	if (edition_hooks().choiceGroup)
	{
		// The hook takes the starting choice as a tag, so the kind is translated here; a kind
		// outside these three starts with an empty tag.
		std::string chosen = _obj->type == Rule::LineSeries ? "line_series"
		                   : _obj->type == Rule::ChangeIcon ? "change_icon"
		                   : _obj->type == Rule::VaryColour ? "vary_colour" : "";
		addObject(edition_hooks().choiceGroup(this, {
		    {"Line series", "line_series"}, {"Change icon", "change_icon"},
		    {"Vary colour", "vary_colour"}}, chosen, {1, 0.5, 0.3, 0.8, 0}));
		return;
	}

	_types = new TickBoxes(this, this, "");
	_types->addOption("Line series", "line_series",
	                  _obj->type == Rule::LineSeries);
	_types->addOption("Change icon", "change_icon",
	                  _obj->type == Rule::ChangeIcon);
	_types->addOption("Vary colour", "vary_colour",
	                  _obj->type == Rule::VaryColour);
	_types->arrange(0.2, 0.28, 0.9, 0.34);
	addObject(_types);
}

void AddRule::addHeaderButtons()
{
	Text *t = new Text("Choose metadata:", Font::Thin);
	t->setLeft(0.2, 0.45);
	addObject(t);

	_header = new TextButton("", this);
	_header->setReturnTag("header");
	_header->setRight(0.8, 0.45);
	addObject(_header);
}

void AddRule::refresh()
{
	// The button exists only once addHeaderButtons() has run, so an earlier refresh has nothing to
	// update.
	if (_header == nullptr)
	{
		return;
	}
	std::string shown = _obj->header.empty() ? "Choose..." : _obj->header;
	// The label doubles as the record of the key last handled. A later refresh with the same key
	// therefore leaves the range alone, including limits changed in the meantime.
	if (shown != _header->text())
	{
		_header->setText(shown);
		// Placed again because the new text may have another width and the right edge has to stay
		// at 0.8.
		_header->setRight(0.8, 0.45);
		recalculateLimits();
	}
}

void AddRule::recalculateLimits()
{
	if (_obj->header.empty() || _data == nullptr)
	{
		return;
	}
	std::vector<float> values;
	for (HasMetadata *object : _data->objects())
	{
		KeyValues row = object->metadata(table());
		auto it = row.find(_obj->header);
		// Text values and non-finite numbers are left out: from 1.5, "n/a" and 3 the range is
		// computed over 1.5 and 3.
		if (it != row.end() && it->second.isNumber &&
		    std::isfinite(it->second.number))
		{
			values.push_back(it->second.number);
		}
	}
	// A key without numbers keeps the old range: an empty list would
	// leave the minimum above the maximum.
	if (!values.empty())
	{
		_obj->setVals(values);
	}
}

void AddRule::sendObject(std::string tag, void *)
{
	// Only the key is stored here; the range follows in refresh(). The header value belonged to
	// the previous key, so it is cleared with it.
	_obj->header = tag;
	_obj->headervalue = "";
}

void AddRule::openOptions()
{
	if (_obj->type == Rule::LineSeries)
	{
		(new LineSeriesOptions(this, *_obj))->show();
	}
	else if (_obj->type == Rule::ChangeIcon)
	{
		ChangeIconOptions *options = new ChangeIconOptions(this, *_obj);
		options->setData(_table, _data);
		options->show();
	}
	else
	{
		VaryColourOptions *options = new VaryColourOptions(this, *_obj);
		options->setData(_table, _data);
		options->show();
	}
}

void AddRule::buttonPressed(std::string tag, Button *button)
{
	if (tag == "yes_delete" && _existing && _deletable)
	{
		// The copy: removing the ruler's own rule frees it.
		Rule gone = *_obj;
		table()->ruler().removeLike(gone);
		back(0);
	}
	else if (tag == "header")
	{
		ChooseHeader *chooser = nullptr;
		if (edition_hooks().headerChooser)
		{
			// This chooser works from an entity, which is taken from the first molecule of the
			// data set and is null when there is none.
			chooser = edition_hooks().headerChooser(this, entity_of_data(_data));
		}
		else
		{
			chooser = new ChooseHeader(this, true);
			chooser->setData(_table, _data);
		}
		chooser->setResponder(this);
		chooser->show();
	}
	else if (tag == "create" && !_existing)
	{
		try
		{
			// Leaving the scene comes after the add, so a rule refused with a runtime_error stays
			// open for correction under the dialog.
			table()->ruler().addRule(*_obj);
			back(0);
		}
		catch (const std::runtime_error &e)
		{
			setModal(new BadChoice(this, e.what()));
		}
	}
	else if (tag == "back" && _existing && _menu != nullptr)
	{
		// The menu is given the edited rule before the base class handles "back".
		_menu->replaceRule(*_obj);
	}
	else if (tag == "line_series")
	{
		// The kind is written straight into the rule, so for an existing rule it takes effect
		// without waiting for "OK".
		_obj->type = Rule::LineSeries;
	}
	else if (tag == "change_icon")
	{
		_obj->type = Rule::ChangeIcon;
	}
	else if (tag == "vary_colour")
	{
		_obj->type = Rule::VaryColour;
	}
	else if (tag == "options")
	{
		openOptions();
	}
	AddObject<Rule>::buttonPressed(tag, button);
}
