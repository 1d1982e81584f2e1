/*
 * Edits an entity's visual preferences in place: one switch for the C-alpha trace, one for showing
 * everything as ball-and-stick, and a way to the finer ball-and-stick options. setup builds the
 * switches either from the edition hooks or as tick boxes, and buttonPressed writes each change
 * straight to _prefs. The way to the finer options is open only while the ball-and-stick switch is
 * off.
 */
#include "scenes/DisplayOptions.h"

#include <iostream>

#include "core/entities/Entity.h"
#include "scenes/BallAndStickOptions.h"
#include "scenes/edition.h"
#include "toolkit/ImageButton.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

// _prefs points into the entity, so the entity must outlive this scene.
DisplayOptions::DisplayOptions(Scene *parent, Entity *entity)
: Scene(parent), _entity(entity), _prefs(&entity->visualPreferences())
{
}

void DisplayOptions::setup()
{
	addTitle("Display options");

	if (edition_hooks().loneChoice)
	{
		Renderable *calpha = edition_hooks().loneChoice(this, "C-alpha trace",
		    "calpha_trace", _prefs->showsCAlpha());
		calpha->setLeft(0.2, 0.3);
		addObject(calpha);
		Renderable *all = edition_hooks().loneChoice(this,
		    "Display all ball-and-stick", "all_ball_and_stick",
		    _prefs->ballAndStick());
		all->setLeft(0.2, 0.4);
		addObject(all);
		addBallAndStickButtons();
		return;
	}

	_ticks = new TickBoxes(this, this, "");
	// The two settings are independent, so ticking one must not untick the other.
	_ticks->_oneChoice = false;
	_ticks->_vertical = true;
	_ticks->addOption("C-alpha trace", "calpha_trace", _prefs->showsCAlpha());
	_ticks->addOption("Display all ball-and-stick", "all_ball_and_stick",
	                  _prefs->ballAndStick());
	_ticks->arrange(0.2, 0.3, 1.0, 0.5);
	addObject(_ticks);
	addBallAndStickButtons();
}

void DisplayOptions::addBallAndStickButtons()
{
	TextButton *text = new TextButton("or ball-and-stick options", this);
	text->setReturnTag("ball_and_stick_options");
	text->setLeft(0.24, 0.5);
	addObject(text);

	ImageButton *arrow = ImageButton::arrow(-90, this);
	arrow->setReturnTag("ball_and_stick_options");
	arrow->setLeft(0.8, 0.5);
	addObject(arrow);

	// Text and arrow share one tag and are disabled together; they must be listed before refresh,
	// which walks this list.
	_dependents = {text, arrow};
	refresh();
}

void DisplayOptions::refresh()
{
	bool all = _prefs->ballAndStick();
	for (Renderable *r : _dependents)
	{
		if (Button *b = dynamic_cast<Button *>(r))
		{
			b->setInert(all);
		}
		r->setAlpha(all ? -0.5 : 0);
	}

}

void DisplayOptions::buttonPressed(std::string tag, Button *button)
{
	// A choice flips after its press is handled: the new state is the
	// inverse of the one it still shows.
	auto &was = edition_hooks().wasChosen;
	if (tag == "calpha_trace")
	{
		// A hook's choice still shows the old state, so a switch shown as on is stored as off; a
		// tick box is read as it stands. _ticks is made only without the loneChoice hook, so
		// wasChosen has to be set along with it.
		_prefs->setShowsCAlpha(was ? !was(button) : _ticks->isTicked(tag));
	}
	else if (tag == "all_ball_and_stick")
	{
		_prefs->setBallAndStick(was ? !was(button) : _ticks->isTicked(tag));
		// Brings the dependent buttons into line with the new setting.
		refresh();
	}
	else if (tag == "ball_and_stick_options" && !_prefs->ballAndStick())
	{
		if (edition_hooks().earlierScenes)
		{
			std::cout << "ball and stick" << std::endl;
		}
		(new BallAndStickOptions(this, _entity))->show();
	}

	Scene::buttonPressed(tag, button);
}
