// The option scene of each kind of display rule, opened from the rule
// editor and writing into the edited rule at once (there is no cancel):
// which ends of a line series are labelled, the value and icon of a
// change-icon rule, the range of a vary-colour rule. "OK" goes back.
// Main thread only.
#ifndef KELVO_SCENES_KSPACE_RULEOPTIONS_H
#define KELVO_SCENES_KSPACE_RULEOPTIONS_H

#include <string>

#include "toolkit/Scene.h"

class Metadata;
class ObjectData;
class Rule;
class TextButton;
class TextEntry;
class TickBoxes;

class LineSeriesOptions : public Scene
{
public:
	LineSeriesOptions(Scene *previous, Rule &rule);

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);
private:
	Rule &_rule;
};

class ChangeIconOptions : public Scene
{
public:
	ChangeIconOptions(Scene *previous, Rule &rule);

	void setData(Metadata *table, ObjectData *data)
	{
		_table = table;
		_data = data;
	}

	virtual void setup();
	virtual void refresh();
	virtual void buttonPressed(std::string tag, Button *button);
	void updateText();

	TextButton *valueButton() const
	{
		return _value;
	}

	TickBoxes *choice() const
	{
		return _choice;
	}
private:
	void chooseCondition(const std::string &tag);

	Rule &_rule;
	Metadata *_table = nullptr;
	ObjectData *_data = nullptr;
	TextButton *_value = nullptr;
	TickBoxes *_choice = nullptr;
	TickBoxes *_icons = nullptr;
	// The earlier edition's group of conditions, in place of _choice.
	Renderable *_choices = nullptr;
};

class VaryColourOptions : public Scene
{
public:
	VaryColourOptions(Scene *previous, Rule &rule);

	void setData(Metadata *table, ObjectData *data)
	{
		_table = table;
		_data = data;
	}

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);

	TextEntry *minEntry() const
	{
		return _min;
	}

	TextEntry *maxEntry() const
	{
		return _max;
	}
private:
	void showLimits();

	Rule &_rule;
	Metadata *_table = nullptr;
	ObjectData *_data = nullptr;
	TextEntry *_min = nullptr;
	TextEntry *_max = nullptr;
};

#endif
