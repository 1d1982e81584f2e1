/*
 * Lists a model's metadata one key to a line, from a row fetched once in the constructor, so the
 * line count and the line contents agree while paging.
 */
#include "scenes/ModelMetadataView.h"

#include <iterator>

#include "core/entities/Model.h"
#include "toolkit/Box.h"
#include "toolkit/Text.h"

ModelMetadataView::ModelMetadataView(Scene *parent, Model &model)
: ListView(parent), _model(model), _row(model.metadata(nullptr))
{
}

void ModelMetadataView::setup()
{
	addTitle("Metadata for " + _model.name());
	ListView::setup();
}

size_t ModelMetadataView::lineCount()
{
	return _row.size();
}

Renderable *ModelMetadataView::getLine(int i)
{
	auto it = _row.begin();
	// Steps from the first entry, so i must be below lineCount().
	std::advance(it, i);
	Box *line = new Box();
	std::string key = it->first + (it->second.isNumber ? " (#)" : "");
	Text *k = new Text(key, Font::Thin);
	k->setLeft(0, 0);
	line->addObject(k);
	Text *v = new Text(it->second.text, Font::Thin);
	v->setRight(0.6, 0);
	line->addObject(v);
	return line;
}
