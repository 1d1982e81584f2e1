// The list of one metadata table's display rules: a line to make a new
// rule and one per rule, each opening the rule editor. It follows the
// ruler's changes while it lives. Main thread only.
#ifndef KELVO_SCENES_KSPACE_RULESMENU_H
#define KELVO_SCENES_KSPACE_RULESMENU_H

#include "core/data/RulerResponder.h"
#include "toolkit/ListView.h"

class AddRule;
class Metadata;
class ObjectData;
class Rule;

class RulesMenu : public ListView, public RulerResponder
{
public:
	// A null table lists the master table's rules.
	RulesMenu(Scene *previous, Metadata *table);
	virtual ~RulesMenu();

	void setData(ObjectData *data)
	{
		_data = data;
	}

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void objectsChanged();

	void presentAddRule(AddRule *editor);
	// Copies the rule onto the one being edited, then forgets that one.
	void replaceRule(Rule &rule);

	Metadata *table() const
	{
		return _table;
	}
private:
	Metadata *_table = nullptr;
	Rule *_editing = nullptr;
	ObjectData *_data = nullptr;
};

#endif
