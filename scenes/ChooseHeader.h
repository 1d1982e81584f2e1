// A paged list of keys to pick one from. A click on a key sends it to the
// responders and leaves; in delete mode each key also has a cross, and a
// confirmed deletion sends "__del_" and the key while the list stays open
// for the opener to give it its new keys. Main thread only.
#ifndef KELVO_SCENES_CHOOSEHEADER_H
#define KELVO_SCENES_CHOOSEHEADER_H

#include <set>
#include <string>
#include <vector>

#include "toolkit/ListView.h"
#include "toolkit/Responder.h"

class ChooseHeader : public ListView,
                     public HasResponder<Responder<ChooseHeader> >
{
public:
	ChooseHeader(Scene *parent, bool choosable);

	// Replaces the keys by the set, in its order.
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
private:
	std::vector<std::string> _keys;
	bool _choosable = true;
	bool _deleteMode = false;
	std::string _title;
};

#endif
