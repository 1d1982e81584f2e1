/*
 * Handles presses on tickable buttons, alone or in a group. A press is reported first and the
 * choice flips its own state afterwards; a group answers the report by unticking every member, so
 * the pressed one then flips from unchosen to chosen. The tick image is made on first need and
 * afterwards only shown or hidden.
 */
#include "earlier/Choice.h"

#include "toolkit/Scene.h"

namespace earlier
{

Choice::Choice(Scene *scene, ButtonResponder *responder)
: Button(responder), _scene(scene)
{
	setName("Choice");
}

void Choice::click(bool left)
{
	if (isInert())
	{
		return;
	}
	ButtonResponder *to = (_owner != nullptr) ? _owner : responder();
	if (_chosen || _owner != nullptr)
	{
		if (to != nullptr)
		{
			to->buttonPressed(returnTag(), this);
		}
	}
	else
	{
		Button::click(left);
	}
	if (!_tickable)
	{
		return;
	}
	makeTick();
	// Flipping must follow the report: pressing a group's chosen member again first clears it
	// through the group, and this turns it back on. A lone choice that nothing clears goes off
	// instead.
	_chosen = !_chosen;
	showTick(_chosen);
}

void Choice::tick()
{
	if (!_tickable)
	{
		return;
	}
	makeTick();
	_chosen = true;
	showTick(true);
}

void Choice::untick()
{
	_chosen = false;
	showTick(false);
}

void Choice::unclick()
{
	untick();
}

void Choice::showTick(bool shown)
{
	if (_tick != nullptr)
	{
		_tick->setDisabled(!shown);
	}
}

void Choice::makeTick()
{
	if (_tick != nullptr)
	{
		return;
	}
	_tick = new Image("assets/images/tick.png");
	_tick->resize(0.05);
	_tick->setRight(anchor().x, anchor().y);
	_tick->setDisabled(true);
	addObject(_tick);
}

ChoiceText::ChoiceText(std::string text, Scene *scene,
                       ButtonResponder *responder)
: Text(text), Choice(scene, responder)
{
	setName("Choice");
}

ChoiceImage::ChoiceImage(std::string file, Scene *scene,
                         ButtonResponder *responder)
: Image(file), Choice(scene, responder)
{
	setName("Choice");
}

ChoiceGroup::ChoiceGroup(Scene *scene, ButtonResponder *responder)
: _scene(scene), _responder(responder)
{
	setName(_groupName);
}

Choice *ChoiceGroup::addText(std::string text, std::string tag)
{
	ChoiceText *choice = new ChoiceText(text, _scene, this);
	choice->setReturnTag(tag.empty() ? text : tag);
	addChoice(choice);
	_groupName += " " + text;
	setName(_groupName);
	return choice;
}

Choice *ChoiceGroup::addImage(std::string file, std::string tag)
{
	ChoiceImage *choice = new ChoiceImage(file, _scene, this);
	choice->setReturnTag(tag.empty() ? file : tag);
	addChoice(choice);
	return choice;
}

void ChoiceGroup::addChoice(Choice *choice)
{
	_choices.push_back(choice);
	addObject(choice);
}

void ChoiceGroup::takeChoice(Choice *choice)
{
	choice->setOwner(this);
	addChoice(choice);
}

void ChoiceGroup::arrange(double size, double x, double y, double w, double h)
{
	// With x 0.5, w 0.8 and four choices the centres fall at 0.2, 0.4, 0.6 and 0.8; a zero h keeps
	// them all at y. An empty group never reaches the division.
	const double n = _choices.size();
	for (size_t i = 0; i < _choices.size(); i++)
	{
		Choice *choice = _choices[i];
		choice->resize(size);
		choice->setCentre(x + (i + 0.5) * w / n - w / 2,
		                  y + (i + 0.5) * h / n - h / 2);
	}
}

void ChoiceGroup::setInert(bool inert)
{
	for (Choice *choice : _choices)
	{
		choice->setInert(inert);
	}
}

void ChoiceGroup::buttonPressed(std::string tag, Button *button)
{
	for (Choice *choice : _choices)
	{
		choice->unclick();
	}
	// Stored before the tag is passed on, so the responder can already read it; the pressed choice
	// is still unticked then.
	_lastTag = tag;
	if (_responder != nullptr)
	{
		_responder->buttonPressed(tag, button);
	}
}

}
