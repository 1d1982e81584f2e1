// The metadata keys and values of one model, as they stood when the view
// was opened; nothing here can be clicked but Back and the page arrows.
// Main thread only.
#ifndef KELVO_SCENES_MODELMETADATAVIEW_H
#define KELVO_SCENES_MODELMETADATAVIEW_H

#include "core/data/Value.h"
#include "toolkit/ListView.h"

class Model;

class ModelMetadataView : public ListView
{
public:
	ModelMetadataView(Scene *parent, Model &model);

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
private:
	Model &_model;
	KeyValues _row;
};

#endif
