#include "app/Toolkit.h"

#include "app/DrovWindow.h"
#include "toolkit/Menu.h"
#include "toolkit/Scene.h"
#include "toolkit/TextButton.h"

Toolkit::Toolkit(Scene *scene, Counts *counts)
: ImageButton("assets/images/tools.png", scene), _scene(scene),
  _counts(counts)
{
	resize(0.12, false, false, true);
	setCentre(0.92, 0.12);
	addAltTag("tools");
}

void Toolkit::click(bool left)
{
	Menu *m = new Menu(_scene, this, "");
	m->setReturnTag("tools");
	TextButton *automodel = m->addOption("automodel", "");
	TextButton *rescan = m->addOption("rescan", "");
	m->setup(this, 1);
	automodel->addAltTag("automatic models from PDBs\nscan for defined entities");
	rescan->addAltTag("rescan for entities\nonly in existing models");
	_scene->setModal(m);

	Button::click(left);
}

void Toolkit::prepareProgress(int ticks, std::string text)
{
	// One tick more than the command sends: the bar stays until its "done",
	// which comes once the entities have taken in the models. A tick comes
	// as each file starts, so a full bar would go while the last one is
	// still being modelled.
	DrovWindow::requestProgressBar(ticks + 1, text);
}

void Toolkit::queueAfterBar(std::string command)
{
	// Window jobs run in order: the bar exists before the command can
	// tick it, so a quick command cannot finish before its bar is shown.
	Window *w = Window::_myWindow;
	if (w == nullptr)
	{
		DrovWindow::addJob(command);
		return;
	}
	w->addMainThreadJob([command] { DrovWindow::addJob(command); });
}

void Toolkit::buttonPressed(std::string tag, Button *)
{
	if (tag == "automodel")
	{
		prepareProgress(_counts ? _counts->coordinateFiles() : 0,
		                "Automodelling...");
		queueAfterBar("automodel");
	}
	else if (tag == "rescan")
	{
		prepareProgress(_counts ? _counts->models() : 0, "Rescanning models...");
		queueAfterBar("rescan");
	}
}
