#include "app/MainMenu.h"

#include <stdexcept>

#include "app/CommandHost.h"
#include "app/DrovWindow.h"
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
}

void MainMenu::notYet(std::string what)
{
	setModal(new BadChoice(this, what + " not available yet"));
}

void MainMenu::save()
{
	try
	{
		CommandHost *host = DrovWindow::commandHost();
		if (host == nullptr)
		{
			throw std::runtime_error("There is no environment to save");
		}
		host->saveState();
	}
	catch (const std::exception &e)
	{
		setModal(new BadChoice(this, e.what()));
	}
}

void MainMenu::buttonPressed(std::string tag, Button *button)
{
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
		save();
	}
	else if (tag == "file_options")
	{
		notYet("Options are");
	}
	else if (tag == "files")
	{
		notYet("The file view is");
	}
	else if (tag == "entities" && button != nullptr && !button->left())
	{
		Menu *m = new Menu(this, this, "entities");
		m->addOption("entity menu", "menu");
		m->addOption("calculate metrics", "metrics");
		m->setup(button, 1);
		setModal(m);
	}
	else if (tag == "entities" || tag == "entities_menu")
	{
		notYet("The entity menu is");
	}
	else if (tag == "entities_metrics")
	{
		notYet("Entity metrics are");
	}
	else if (tag == "models")
	{
		notYet("The model menu is");
	}
	else if (tag == "metadata")
	{
		notYet("The metadata view is");
	}

	Scene::buttonPressed(tag, button);
}
