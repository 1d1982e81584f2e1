/*
 * Switches the shared scenes and the engine to the forms in namespace earlier by filling two hook
 * tables and setting two flags outside them. The lambdas capture nothing: they take the parent
 * scene and the data as arguments, and either show a new scene themselves or hand back an object
 * typed as the shared base. Removal assigns default-constructed tables, so a hook added to a table
 * needs no line there, while a further flag outside them does.
 */
#include "earlier/edition.h"

#include "core/atoms/AtomContent.h"
#include "core/engine/engine_edition.h"
#include "core/entities/Entity.h"
#include "core/utils/edition.h"
#include "display/GuiRibbon.h"
#include "earlier/Choice.h"
#include "earlier/ClusterView.h"
#include "earlier/Display.h"
#include "earlier/HeaderChoosers.h"
#include "earlier/MetadataView.h"
#include "earlier/WatchRefinement.h"
#include "earlier/engine_pieces.h"
#include "earlier/space_items.h"
#include "maps/Diffraction.h"
#include "scenes/edition.h"
#include "toolkit/TextButton.h"

void install_earlier_edition()
{
	set_earlier_edition(true);
	EngineEditionHooks &engine = engine_edition_hooks();
	engine.movingTargets = earlier::prepareMovingTargets;
	engine.routeTorsionChange = earlier::routeTorsionChange;
	EditionHooks &hooks = edition_hooks();
	hooks.earlierScenes = true;
	hooks.fileListTitle = "Drovenel file system";
	GuiRibbon::_reportersByName = true;
	hooks.spaceItemClustered = earlier::clusterSpaceItem;
	hooks.arrowMenu = earlier::fillArrowMenu;
	hooks.clusterView = []() -> ::ClusterView * { return new earlier::ClusterView(); };
	hooks.showAtoms = [](Scene *parent, AtomContent *atoms)
	{
		earlier::Display *display = new earlier::Display(parent);
		display->keep(atoms);
		display->show();
	};
	hooks.showReflections = [](Scene *parent, Diffraction *data)
	{
		earlier::Display *display = new earlier::Display(parent);
		display->keep(data);
		display->loadDiffraction(data);
		display->show();
	};
	hooks.addMenuButtons = [](Scene *menu)
	{
		TextButton *sandbox = new TextButton("Sandbox", menu, false, Font::Thin);
		// The same tag is what menuPressed below compares against, so the two strings must change
		// together.
		sandbox->setReturnTag("sandbox");
		sandbox->setCentre(0.8, 0.65);
		menu->addObject(sandbox);
	};
	hooks.headerChooser = [](Scene *parent, Entity *entity)
	{
		earlier::ChooseHeader *chooser = new earlier::ChooseHeader(parent, true);
		// A null entity becomes an empty name instead of being dereferenced.
		chooser->setEntity(entity != nullptr ? entity->name() : "");
		return static_cast<::ChooseHeader *>(chooser);
	};
	hooks.valueChooser = [](Scene *parent, Rule &rule, Entity *entity)
	{
		earlier::ChooseHeaderValue *chooser =
		    new earlier::ChooseHeaderValue(parent, rule);
		chooser->setEntity(entity != nullptr ? entity->name() : "");
		return static_cast<::ChooseHeaderValue *>(chooser);
	};
	hooks.watchRefinement = [](Scene *parent, std::shared_ptr<Refinement> refinement,
	                           std::shared_ptr<std::atomic<bool> > running)
	{
		earlier::WatchRefinement *watch =
		    new earlier::WatchRefinement(parent, refinement, running);
		watch->show();
		// Returns at once, since the refinement runs on the scene's own thread; the running flag
		// is set before that thread is launched.
		watch->start();
	};
	hooks.showMetadata = [](Scene *parent, Metadata *table)
	{
		(new earlier::MetadataView(parent, table))->show();
	};
	hooks.choiceGroup = [](Scene *scene,
	    const std::vector<std::pair<std::string, std::string> > &options,
	    const std::string &chosen, std::array<float, 5> layout)
	{
		earlier::ChoiceGroup *group = new earlier::ChoiceGroup(scene, scene);
		std::vector<earlier::Choice *> made;
		for (const auto &option : options)
		{
			// Filled in the order of options, so made[i] and options[i] describe the same choice
			// in the loop below.
			made.push_back(group->addText(option.first, option.second));
		}
		group->arrange(layout[0], layout[1], layout[2], layout[3], layout[4]);
		// Ticked once placed: the tick sits at the choice's anchor.
		for (size_t i = 0; i < made.size(); i++)
		{
			// An empty chosen means no preselection, even if one of the options has an empty tag.
			if (!chosen.empty() && options[i].second == chosen)
			{
				made[i]->tick();
			}
		}
		// The cast fixes the lambda's return type to the shared base, which is also what the
		// choose hook later receives and casts back.
		return static_cast<Renderable *>(group);
	};
	hooks.loneChoice = [](Scene *scene, const std::string &text,
	                      const std::string &tag, bool chosen)
	{
		earlier::ChoiceText *choice = new earlier::ChoiceText(text, scene, scene);
		choice->setReturnTag(tag);
		if (chosen)
		{
			choice->tick();
		}
		return static_cast<Renderable *>(choice);
	};
	hooks.wasChosen = [](Button *pressed)
	{
		// Any button that is not one of the earlier choices gives null here and counts as not
		// chosen.
		earlier::Choice *choice = dynamic_cast<earlier::Choice *>(pressed);
		return choice != nullptr && choice->chosen();
	};
	hooks.choose = [](Renderable *group, const std::string &tag)
	{
		earlier::ChoiceGroup *choices = dynamic_cast<earlier::ChoiceGroup *>(group);
		// A renderable of another type makes choices null, and the loop then ends before its first
		// pass.
		for (size_t i = 0; choices != nullptr && i < choices->choices().size(); i++)
		{
			earlier::Choice *choice = choices->choices()[i];
			// Every choice is set one way or the other, so a tag that matches none leaves the
			// whole group unticked.
			if (choice->returnTag() == tag)
			{
				choice->tick();
			}
			else
			{
				choice->untick();
			}
		}
	};
	hooks.menuPressed = [](Scene *menu, const std::string &tag)
	{
		if (tag != "sandbox")
		{
			// False tells the caller that the tag was not handled here.
			return false;
		}
		(new earlier::SandboxView(menu))->show();
		return true;
	};
}

void remove_earlier_edition()
{
	edition_hooks() = EditionHooks();
	engine_edition_hooks() = EngineEditionHooks();
	GuiRibbon::_reportersByName = false;
	set_earlier_edition(false);
}
