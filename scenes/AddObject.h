// The base of every scene that creates a new object or edits a stored
// one. A new object (_existing false) was made by the scene with new and
// is freed with it; "create" hands the owner a copy. A stored object
// belongs to its owner. The bottom buttons are "Cancel" and "Create" for
// a new object and "Delete" for a stored, deletable one; "delete" asks
// first and the derived scene removes the object on "yes_delete".
// Main thread only.
#ifndef KELVO_SCENES_ADDOBJECT_H
#define KELVO_SCENES_ADDOBJECT_H

#include <string>

#include "toolkit/AskYesNo.h"
#include "toolkit/Scene.h"
#include "toolkit/TextButton.h"

template <class T>
class AddObject : public virtual Scene
{
public:
	// Only the virtual base is given its parent here; the most derived
	// scene passes the same parent and fills the three fields.
	AddObject(Scene *parent) : Scene(parent) {}

	virtual ~AddObject()
	{
		if (!_existing)
		{
			delete _obj;
		}
	}

	virtual void setup()
	{
		if (_existing && _deletable)
		{
			TextButton *del = new TextButton("Delete", this, false, Font::Thin);
			del->setReturnTag("delete");
			del->setRight(0.9, 0.1);
			addObject(del);
		}
		else if (!_existing)
		{
			TextButton *cancel = new TextButton("Cancel", this, false,
			                                    Font::Thin);
			cancel->setReturnTag("cancel");
			cancel->setLeft(0.2, 0.8);
			addObject(cancel);

			TextButton *create = new TextButton("Create", this, false,
			                                    Font::Thin);
			create->setReturnTag("create");
			create->setRight(0.8, 0.8);
			addObject(create);
		}
	}

	virtual void buttonPressed(std::string tag, Button *button)
	{
		if (tag == "cancel")
		{
			back(0);
		}
		else if (tag == "delete" && _existing && _deletable)
		{
			// One click must not purge a stored object: ask first.
			setModal(new AskYesNo(this, deleteQuestion(), "delete", this));
		}
		Scene::buttonPressed(tag, button);
	}

	T *object() const
	{
		return _obj;
	}

	bool existing() const
	{
		return _existing;
	}

	void setDeletable(bool deletable)
	{
		_deletable = deletable;
	}
protected:
	virtual std::string deleteQuestion()
	{
		return "Are you sure you want to delete this?";
	}

	T *_obj = nullptr;
	bool _existing = false;
	bool _deletable = true;
};

#endif
