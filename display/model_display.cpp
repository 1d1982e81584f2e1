/*
 * Loads the model into a fresh unit before the display receives it, so a failed load can delete
 * both and rethrow.
 */
#include "display/model_display.h"

#include "display/Display.h"
#include "display/DisplayUnit.h"

Display *show_model(Scene *parent, Model *model)
{
	Display *display = new Display(parent);
	DisplayUnit *unit = new DisplayUnit();
	unit->display = display;
	try
	{
		unit->loadModel(model);
	}
	catch (...)
	{
		delete unit;
		delete display;
		throw;
	}
	display->tieButton();
	display->addDisplayUnit(unit);
	display->show();
	return display;
}
