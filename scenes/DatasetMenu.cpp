/*
 * Draws a titled list whose last line is the add button; getLine gives null for any other index.
 */
#include "scenes/DatasetMenu.h"

#include "toolkit/TextButton.h"

void DatasetMenu::setup()
{
	addTitle("Dataset menu");
	ListView::setup();
}

Renderable *DatasetMenu::getLine(int i)
{
	if (i != (int)lineCount() - 1)
	{
		return nullptr;
	}
	TextButton *add = new TextButton("Add new dataset...", this, false,
	                                 Font::Thin);
	add->setReturnTag("");
	return add;
}
