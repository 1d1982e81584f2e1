/*
 * Builds the root scene and sends each press on by its text tag. A button returns its own tag,
 * while a menu choice arrives as the menu's tag, an underscore and the option's tag, so "file" and
 * "save" make "file_save". Saving may take two passes: save(false) can put a question instead of
 * writing, and the answer "yes_overwrite" leads to save(true).
 */
#include "app/MainMenu.h"

#include <stdexcept>

#include "app/CommandHost.h"
#include "app/DrovWindow.h"
#include "core/files/Environment.h"
#include "scenes/CompareEntities.h"
#include "scenes/DatasetMenu.h"
#include "scenes/EntityMenu.h"
#include "scenes/FileView.h"
#include "scenes/GlobalOptions.h"
#include "scenes/MetadataView.h"
#include "scenes/ModelMenu.h"
#include "scenes/edition.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

MainMenu::MainMenu() : Scene(nullptr)
{
}

void MainMenu::openPicture(std::string image, std::string tag, double size,
                           double x, double y, std::string caption)
{
	ImageButton *b = new ImageButton(image, this);
	b->setReturnTag(tag);
	b->resize(size, false, false, true);
	b->setCentre(x, y);
	addObject(b);

	Text *t = new Text(caption, Font::Thin, false);
	// The caption follows the picture at a fixed distance: a picture centred at 0.3 has its
	// caption at 0.45, one at 0.65 at 0.8.
	t->setCentre(x, y + 0.15);
	addObject(t);
}

void MainMenu::setup()
{
	addTitle("Kelvo");

	TextButton *menu = new TextButton("Menu", this, false, Font::Thin);
	menu->setReturnTag("file_menu");
	menu->setRight(0.9, 0.1);
	addObject(menu);

	openPicture("assets/images/files.png", "files", 0.2, 0.2, 0.3,
	            "View loaded files");
	openPicture("assets/images/cartoon.png", "entities", 0.25, 0.5, 0.3,
	            "Protein entities");
	openPicture("assets/images/model.png", "models", 0.25, 0.8, 0.3, "Models");
	openPicture("assets/images/misc_data.png", "metadata", 0.25, 0.2, 0.65,
	            "Metadata");

	TextButton *datasets = new TextButton("Datasets", this, false, Font::Thin);
	datasets->setReturnTag("datasets");
	datasets->setCentre(0.5, 0.65);
	addObject(datasets);

	// The hook is optional, so it is tested before the call. Its buttons come after the built-in
	// ones.
	if (edition_hooks().addMenuButtons)
	{
		edition_hooks().addMenuButtons(this);
	}
}

void MainMenu::save(bool overwrite)
{
	try
	{
		CommandHost *host = DrovWindow::commandHost();
		if (host == nullptr)
		{
			throw std::runtime_error("There is no environment to save");
		}
		// Not asked for once the user has agreed, or the same question would come back after each
		// "yes".
		std::string warning = overwrite ? "" : host->saveWarning();
		if (!warning.empty())
		{
			setModal(new AskYesNo(this, warning + " Replace it?",
			                      "overwrite", this));
			// Nothing has been written at this point; without a "yes" the state file stays as it
			// is.
			return;
		}
		// The host makes the same check itself, so a warning that arises after the test above ends
		// in an exception and a dialog, not in a lost file.
		host->saveState(overwrite);
	}
	catch (const std::exception &e)
	{
		setModal(new BadChoice(this, e.what()));
	}
}

void MainMenu::buttonPressed(std::string tag, Button *button)
{
	// The hook sees each press first. When it returns true the press is finished, and the base
	// class does not get it either.
	if (edition_hooks().menuPressed && edition_hooks().menuPressed(this, tag))
	{
		return;
	}
	if (tag == "file_menu")
	{
		Menu *m = new Menu(this, this, "file");
		m->addOption("Save", "save");
		m->addOption("Options", "options");
		m->setup(0.9, 0.1, 1);
		setModal(m);
	}
	else if (tag == "file_save")
	{
		save(false);
	}
	else if (tag == "yes_overwrite")
	{
		save(true);
	}
	else if (tag == "file_options")
	{
		(new GlobalOptions(this))->show();
	}
	else if (tag == "files")
	{
		(new FileView(this))->show();
	}
	else if (tag == "entities" && button != nullptr && !button->left())
	{
		// This branch has to stand before the plain "entities" one, which would otherwise take
		// these presses too. A call without a button goes straight to the entity menu.
		Menu *m = new Menu(this, this, "entities");
		m->addOption("entity menu", "menu");
		m->addOption("calculate metrics", "metrics");
		m->setup(button, 1);
		setModal(m);
	}
	else if (tag == "entities" || tag == "entities_menu")
	{
		(new EntityMenu(this))->show();
	}
	else if (tag == "entities_metrics")
	{
		(new CompareEntities(this))->show();
	}
	else if (tag == "models")
	{
		(new ModelMenu(this))->show();
	}
	else if (tag == "metadata")
	{
		show_metadata(this, Environment::environment().metadata());
	}
	else if (tag == "datasets")
	{
		(new DatasetMenu(this))->show();
	}

	// Reached by handled and unknown tags alike, so the base class can act on its own buttons.
	Scene::buttonPressed(tag, button);
}
