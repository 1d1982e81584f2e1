// A paged list of keys to pick one from. A click on a key sends it to the
// responders and leaves; in delete mode each key also has a cross, and a
// confirmed deletion sends "__del_" and the key while the list stays open
// for the opener to give it its new keys. Keys taken from a data group
// show how many of its objects carry each. Main thread only.
#ifndef KELVO_SCENES_CHOOSEHEADER_H
#define KELVO_SCENES_CHOOSEHEADER_H

#include <set>
#include <string>
#include <vector>

#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class Metadata;
class ObjectData;

class ChooseHeader : public ListView,
                     public HasResponder<Responder<ChooseHeader> >
{
public:
	ChooseHeader(Scene *parent, bool choosable);

	// Appends, in sorted order, the keys the group's objects have in the
	// table (the master table for null), each with the number of objects
	// whose row holds it. Nothing is cleared first.
	void setData(Metadata *table, ObjectData *group);
	// Replaces the keys by the set, in its order; counts stay as they are.
	void setHeaders(const std::set<std::string> &keys);

	void setTitle(const std::string &title)
	{
		_title = title;
	}

	void setDeleteMode(bool on)
	{
		_deleteMode = on;
	}

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	const std::vector<std::string> &keys() const
	{
		return _keys;
	}

	const std::vector<std::string> &counts() const
	{
		return _counts;
	}
protected:
	std::vector<std::string> _keys;
	std::vector<std::string> _counts;
	bool _choosable = true;
	bool _deleteMode = false;
	std::string _title;
};

#endif
