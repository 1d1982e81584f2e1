// The list of datasets: for now one line, "Add new dataset...", which
// does nothing. Main thread only.
#ifndef KELVO_SCENES_DATASETMENU_H
#define KELVO_SCENES_DATASETMENU_H

#include "toolkit/ListView.h"

class DatasetMenu : public ListView
{
public:
	DatasetMenu(Scene *parent) : ListView(parent) {}

	virtual void setup();
	virtual size_t lineCount()
	{
		return 1;
	}
	virtual Renderable *getLine(int i);
};

#endif
