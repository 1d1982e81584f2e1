// The editor of one display rule: its kind, its metadata key and, through
// the kind's option scene, the rest. A new rule belongs to the editor until
// "create" appends a copy to the table's ruler; an existing rule is the
// ruler's own and is changed in place. Picking a key computes the rule's
// range from the molecules of the editor's data set. Main thread only.
#ifndef KELVO_SCENES_KSPACE_ADDRULE_H
#define KELVO_SCENES_KSPACE_ADDRULE_H

#include <string>

#include "core/data/Rule.h"
#include "scenes/AddObject.h"
#include "scenes/ChooseHeader.h"

class Metadata;
class ObjectData;
class RulesMenu;
class TextButton;
class TickBoxes;

class AddRule : public AddObject<Rule>, public Responder<ChooseHeader>
{
public:
	// Edits the ruler's own rule.
	AddRule(Scene *previous, Rule *existing, Metadata *table);
	// Makes a new line-series rule.
	AddRule(Scene *previous, Metadata *table);
	virtual ~AddRule() {}

	void setMenu(RulesMenu *menu)
	{
		_menu = menu;
	}

	void setData(ObjectData *data)
	{
		_data = data;
	}

	virtual void setup();
	virtual void refresh();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void sendObject(std::string tag, void *object);

	void addTypeButtons();
	void addHeaderButtons();
	void recalculateLimits();
	void openOptions();

	TextButton *headerButton() const
	{
		return _header;
	}
private:
	Metadata *table() const;

	TextButton *_header = nullptr;
	TickBoxes *_types = nullptr;
	RulesMenu *_menu = nullptr;
	ObjectData *_data = nullptr;
	Metadata *_table = nullptr;
};

#endif
