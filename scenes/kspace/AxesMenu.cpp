/*
 * Lists the decomposition's axes and turns clicks into a change of displayed axis or a CSV text.
 * Each line puts its axis number into its controls' tags, and buttonPressed reads the number back,
 * changes the decomposition and has both this list and the previous scene refresh. Exports go
 * through supplyCSV, which leaves its text in _csv.
 */
#include "scenes/kspace/AxesMenu.h"

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "core/data/HasMetadata.h"
#include "core/data/ObjectData.h"
#include "core/utils/ClusterSVD.h"
#include "core/utils/FileReader.h"
#include "scenes/edition.h"
#include "toolkit/Box.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

AxesMenu::AxesMenu(Scene *parent) : ListView(parent)
{
}

void AxesMenu::setup()
{
	addTitle("SVD axes");

	TextButton *exportButton = new TextButton("Export", this, false,
	                                          Font::Thin);
	exportButton->setReturnTag("export");
	exportButton->setRight(0.9, 0.1);
	addObject(exportButton);

	Text *display = new Text("Display", Font::Thin);
	display->setRight(0.2, 0.2);
	addObject(display);
	Text *number = new Text("Number", Font::Thin);
	number->setLeft(0.21, 0.2);
	addObject(number);
	Text *weight = new Text("Weight", Font::Thin);
	weight->setRight(0.85, 0.2);
	addObject(weight);

	setCSVScene(this);
	ListView::setup();
}

// Zero without a decomposition; getLine reads _cluster unchecked and relies on an index below this
// count.
size_t AxesMenu::lineCount()
{
	return _cluster ? _cluster->rows() : 0;
}

Renderable *AxesMenu::getLine(int i)
{
	Box *line = new Box();

	bool shown = false;
	for (int k = 0; k < 3; k++)
	{
		// The line starts ticked when its axis fills one of the three displayed slots.
		shown = shown || _cluster->axis(k) == (size_t)i;
	}
	std::string number = std::to_string(i);
	if (edition_hooks().loneChoice)
	{
		Renderable *choice = edition_hooks().loneChoice(this, "axis " + number,
		                                                "axis_" + number, shown);
		choice->setLeft(0, 0);
		line->addObject(choice);
	}
	else
	{
		TickBoxes *tick = new TickBoxes(this, this, "axis_" + number);
		tick->addOption("axis " + number, "tick", shown);
		tick->arrange(0, 0, 1, 0.1);
		line->addObject(tick);
	}

	Text *weight = new Text(f_to_str(_cluster->weight(i), 2), Font::Thin);
	weight->setRight(0.65, 0);
	line->addObject(weight);

	ImageButton *arrow = ImageButton::arrow(-90, this);
	arrow->setReturnTag("export_" + number);
	arrow->setLeft(0.7, 0);
	line->addObject(arrow);
	return line;
}

void AxesMenu::buttonPressed(std::string tag, Button *button)
{
	const std::string prefix = "axis_";
	if (tag.rfind(prefix, 0) == 0 && _cluster != nullptr)
	{
		// atoi stops at the first non-digit, so "axis_12" and "axis_12_tick" both give 12.
		int n = std::atoi(tag.c_str() + prefix.size());
		_cluster->changeLastAxis(n);
		// The axis that gave up its slot must lose its tick too, so the lines are rebuilt.
		refresh();
		// The space redraws its points on the new axes when shown again.
		if (_previous != nullptr)
		{
			_previous->requestRefresh();
		}
	}

	// Both bases see every tag, axis choices included, because list handling and exporting come
	// from separate classes.
	ListView::buttonPressed(tag, button);
	ExportsCSV::buttonPressed(tag, button);
}

void AxesMenu::supplyCSV(std::string which)
{
	_csv.clear();
	if (_cluster == nullptr || _data == nullptr)
	{
		return;
	}

	std::ostringstream out;
	if (which.empty())
	{
		size_t axes = _cluster->rows();
		std::vector<std::vector<float> > coordinates;
		for (size_t a = 0; a < axes; a++)
		{
			// Coordinates arrive per axis but are written per molecule, so they are all gathered
			// before the first row.
			coordinates.push_back(_cluster->weights((int)a));
		}
		const std::vector<HasMetadata *> &molecules = _data->objects();
		out << std::fixed << std::setprecision(6);
		for (size_t i = 0; i < molecules.size(); i++)
		{
			out << molecules[i]->id();
			for (size_t a = 0; a < axes; a++)
			{
				out << ",";
				// The comma is written even when a coordinate is absent, which keeps later columns
				// aligned: "id,0.100000,,0.300000".
				if (i < coordinates[a].size())
				{
					out << coordinates[a][i];
				}
			}
			out << "\n";
		}
	}
	else
	{
		int axis = std::atoi(which.c_str());
		out << _data->csvFirstLine() << "\n";
		_data->rawVectorToCSV(_cluster, axis, out);
	}
	_csv = out.str();
}

void AxesMenu::supplyModal(Modal *modal)
{
	setModal(modal);
}
