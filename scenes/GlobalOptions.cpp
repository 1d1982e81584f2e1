/*
 * Offers two sets of matching images and writes the chosen set into the settings shared by the
 * scenes and the environment. The current choice is not stored separately: setup() finds it by
 * comparing the default background with each row of the table.
 */
#include "scenes/GlobalOptions.h"

#include "core/files/Environment.h"
#include "scenes/edition.h"
#include "toolkit/Text.h"
#include "toolkit/TickBoxes.h"

namespace
{
	struct Look
	{
		const char *tag, *background, *shading, *scheme;
	};

	const Look looks[] = {
		{"bg_paper", "assets/images/paper.jpg",
		 "assets/images/pencil_shading.png", "assets/images/colour_scheme.png"},
		{"bg_white", "assets/images/blank.png", "assets/images/black.png",
		 "assets/images/black.png"},
	};
}

GlobalOptions::GlobalOptions(Scene *parent) : Scene(parent)
{
}

void GlobalOptions::setup()
{
	addTitle("Kelvo options");

	Text *label = new Text("Choose background type:", Font::Thin);
	label->setLeft(0.1, 0.2);
	addObject(label);

	if (edition_hooks().choiceGroup)
	{
		// Stays empty if the background in use belongs to neither row, and then no choice is
		// passed as the current one.
		std::string chosen;
		for (const Look &look : looks)
		{
			if (Scene::_defaultBg == look.background)
			{
				chosen = look.tag;
			}
		}
		addObject(edition_hooks().choiceGroup(this, {{"Paper", "bg_paper"},
		    {"White", "bg_white"}}, chosen, {1, 0.5, 0.3, 0.8, 0}));
		return;
	}

	_choices = new TickBoxes(this, this, "");
	_choices->addOption("Paper", "bg_paper", false);
	_choices->addOption("White", "bg_white", false);
	for (const Look &look : looks)
	{
		if (Scene::_defaultBg == look.background)
		{
			_choices->tick(look.tag, true);
		}
	}
	_choices->arrange(0.3, 0.3, 0.9, 1.0);
	addObject(_choices);
}

void GlobalOptions::buttonPressed(std::string tag, Button *button)
{
	// A tag outside the table, such as "back", changes nothing and goes on to the base handler.
	// "bg_white" sets blank.png as background and black.png for both shading and colour scheme.
	for (const Look &look : looks)
	{
		if (tag != look.tag)
		{
			continue;
		}
		Environment &env = Environment::environment();
		Scene::_defaultBg = look.background;
		env.shadingImage = look.shading;
		env.colourSchemeImage = look.scheme;
		reloadBackground();
	}
	Scene::buttonPressed(tag, button);
}
