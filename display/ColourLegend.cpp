/*
 * Lays a title button and two limit values over the colour bar built by the base class. Setting
 * the title or the limits again first removes and deletes the old objects if they are still held.
 * A press on the title opens a menu of two options, provided the menu is on and there is a scene.
 */
#include "display/ColourLegend.h"

#include "core/utils/FileReader.h"
#include "toolkit/Menu.h"
#include "toolkit/Scene.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

ColourLegend::ColourLegend(Scheme scheme, bool vertical, Scene *scene)
: ColourScheme(scheme, vertical), _scene(scene)
{
	setName("Colour legend");
	resize(0.25);
	setCentre(0, 0);
}

void ColourLegend::dropObject(Renderable *r)
{
	// Gone already when deleteTemps took it.
	if (r == nullptr || !hasObject(r))
	{
		return;
	}
	removeObject(r);
	delete r;
}

void ColourLegend::setTitle(std::string title)
{
	dropObject(_title);
	_title = new TextButton(title, this);
	_title->setReturnTag("title");
	// The flag is read at this moment only, so a later setTitleMenu does not change an existing
	// button.
	_title->setInert(!_titleMenu);
	_title->resize(0.6);
	if (isVertical())
	{
		_title->setCentre(0, -0.2);
	}
	else
	{
		_title->setCentre(0.5, 0.05);
	}
	addObject(_title);
}

void ColourLegend::setLimits(float low, float high)
{
	dropObject(_low);
	dropObject(_high);
	// Cleared before the new texts are made, so a throw there leaves no pointer to a deleted
	// object.
	_low = nullptr;
	_high = nullptr;

	_low = new Text(f_to_str(low, 2));
	_high = new Text(f_to_str(high, 2));
	_low->resize(0.6);
	_high->resize(0.6);
	if (isVertical())
	{
		_low->setCentre(0.04, 0.1);
		_high->setCentre(0.04, -0.1);
	}
	else
	{
		_low->setCentre(0.375, 0.15);
		_high->setCentre(0.625, 0.15);
	}
	addTempObject(_low);
	addTempObject(_high);
}

void ColourLegend::buttonPressed(std::string tag, Button *)
{
	if (tag != "title" || !_titleMenu || _scene == nullptr)
	{
		return;
	}

	Menu *menu = new Menu(_scene, _scene, "");
	menu->addOption("prioritise axes", "align_axes");
	menu->addOption("choose subset", "choose_subset");
	menu->setup(_title, 1);
	_scene->setModal(menu);
}
