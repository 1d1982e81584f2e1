// A paged list of the values one display rule's key takes among a group's
// objects, each with the number of objects that hold it; a click writes
// the value into the rule and leaves. Main thread only.
#ifndef KELVO_SCENES_CHOOSEHEADERVALUE_H
#define KELVO_SCENES_CHOOSEHEADERVALUE_H

#include <string>
#include <vector>

#include "toolkit/ListView.h"

class Metadata;
class ObjectData;
class Rule;

class ChooseHeaderValue : public ListView
{
public:
	ChooseHeaderValue(Scene *parent, Rule &rule);

	// Lists, in sorted order, the texts the group's rows hold under the
	// rule's header (from the table, or the master table for null).
	void setData(Metadata *table, ObjectData *group);

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	const std::vector<std::string> &values() const
	{
		return _values;
	}

	const std::vector<std::string> &counts() const
	{
		return _counts;
	}
protected:
	Rule &_rule;
	std::vector<std::string> _values;
	std::vector<std::string> _counts;
};

#endif
