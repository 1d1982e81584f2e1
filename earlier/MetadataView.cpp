/*
 * Routes button tags between the summary's own handler and the CSV export, and supplies the
 * table's text for the latter.
 */
#include "earlier/MetadataView.h"

#include "core/data/Metadata.h"
#include "toolkit/TextButton.h"

namespace earlier
{

MetadataView::MetadataView(Scene *parent, Metadata *table)
: ::MetadataView(parent, table)
{
	setCSVScene(this);
}

void MetadataView::addViewButton()
{
	TextButton *exportButton = new TextButton("Export", this, false, Font::Thin);
	exportButton->setReturnTag("export");
	exportButton->setRight(0.9, 0.1);
	addObject(exportButton);
}

void MetadataView::supplyCSV(std::string)
{
	_csv = table()->asCSV();
}

void MetadataView::buttonPressed(std::string tag, Button *button)
{
	// Only these two reach the current summary's handler; other tags go to the export code and
	// then to Scene, except copy_csv, which goes to Scene alone.
	if (tag == "add" || tag == "headers")
	{
		::MetadataView::buttonPressed(tag, button);
		return;
	}
	if (tag != "copy_csv")
	{
		ExportsCSV::buttonPressed(tag, button);
	}
	Scene::buttonPressed(tag, button);
}

}
