/*
 * Summarises a metadata table and routes its buttons by tag. Counts come from distinct identifiers
 * in the rows, and the same counts decide which table views are on offer. Adding to the database
 * compares the table with the master, merges it, leaves the view and then reports conflicts on the
 * parent scene. For the master table the key list is opened in delete mode instead, and its
 * deletions come back through sendObject().
 */
#include "scenes/MetadataView.h"

#include <iostream>
#include <set>

#include "core/data/Metadata.h"
#include "core/files/Environment.h"
#include "core/data/TabulatedData.h"
#include "scenes/ChooseHeader.h"
#include "scenes/TableView.h"
#include "scenes/edition.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// Distinct non-empty texts under any of the keys.
	size_t ids_under(const Metadata &table,
	                 std::initializer_list<const char *> keys)
	{
		// One set serves all the keys, so a text found under both "molecule" and "instance" counts
		// once.
		std::set<std::string> ids;
		for (const char *key : keys)
		{
			for (const std::string &id : values_for(table.rows(), key))
			{
				if (!id.empty())
				{
					ids.insert(id);
				}
			}
		}
		return ids.size();
	}

	size_t molecule_rows(const Metadata &table)
	{
		return ids_under(table, {"molecule", "instance"});
	}

	size_t model_rows(const Metadata &table)
	{
		return ids_under(table, {"model"});
	}

	std::string text_of(const KeyValues &row, const char *key)
	{
		auto it = row.find(key);
		return it == row.end() ? "" : it->second.text;
	}
}

std::vector<std::string> metadata_conflicts(const Metadata &held,
                                            const Metadata &added)
{
	std::vector<std::string> found;
	for (const KeyValues &row : added.rows())
	{
		// A row is matched by molecule first, with "instance" standing in when "molecule" is
		// empty. Only if that finds nothing held are the model and file name tried.
		std::string molecule = text_of(row, "molecule");
		if (molecule.empty())
		{
			molecule = text_of(row, "instance");
		}
		const KeyValues *old = nullptr;
		std::string id = molecule;
		if (!molecule.empty())
		{
			old = held.valuesForInstance(molecule);
		}
		if (old == nullptr)
		{
			id = text_of(row, "model");
			old = held.values(id, text_of(row, "filename"));
			// The label follows the match: the model's name, or the file name when the row has no
			// model.
			id = id.empty() ? text_of(row, "filename") : id;
		}
		if (old == nullptr)
		{
			// A row with no counterpart is new to the held table and cannot conflict.
			continue;
		}
		for (const auto &cell : row)
		{
			auto it = old->find(cell.first);
			// A key that the held row lacks is no conflict. If m1 is held with resolution 1.8 and
			// added with 2.0, the entry is "m1: resolution"; a row yields one entry for each key
			// that differs.
			if (it != old->end() && it->second != cell.second)
			{
				found.push_back(id + ": " + cell.first);
			}
		}
	}
	return found;
}

void show_metadata(Scene *parent, Metadata *table)
{
	// An edition's hook replaces the standard view completely, so the table is handed over to the
	// hook and no MetadataView is made.
	if (edition_hooks().showMetadata)
	{
		edition_hooks().showMetadata(parent, table);
		return;
	}
	(new MetadataView(parent, table))->show();
}

MetadataView::MetadataView(Scene *parent, Metadata *table)
: Scene(parent), _table(table)
{
}

MetadataView::~MetadataView()
{
	// Detached first, so that a key list cannot report a deletion to a view that is being
	// destroyed.
	Responder<ChooseHeader>::detachFromSenders();
	// The master table is shared through the environment and must survive the view; another table
	// is freed here, so whoever passed it in must not delete it.
	if (_table != nullptr && !_table->isMaster())
	{
		delete _table;
	}
}

std::string MetadataView::tableName() const
{
	if (_table->isMaster())
	{
		return "master";
	}
	return _table->source().empty() ? "table" : _table->source();
}

void MetadataView::setup()
{
	addTitle("Metadata summary - " + tableName());
	addViewButton();

	Text *entries = new Text("Number of entries", Font::Thin);
	entries->setLeft(0.2, 0.3);
	addObject(entries);
	size_t count = molecule_rows(*_table) + model_rows(*_table) +
	               ids_under(*_table, {"filename"});
	Text *number = new Text(std::to_string(count), Font::Thin);
	number->setCentre(0.8, 0.3);
	addObject(number);

	Text *keys = new Text("View " + std::to_string(_table->keys().size()) +
	                      " categories", Font::Thin);
	keys->setLeft(0.2, 0.4);
	addObject(keys);
	ImageButton *arrow = ImageButton::arrow(-90, this);
	arrow->setReturnTag("headers");
	arrow->setCentre(0.8, 0.4);
	addObject(arrow);

	// The master table cannot be merged into itself, so it gets no such button; buttonPressed()
	// tests the same condition again.
	if (!_table->isMaster())
	{
		TextButton *add = new TextButton("Add to database", this, false,
		                                 Font::Thin);
		add->setReturnTag("add");
		add->setCentre(0.5, 0.8);
		addObject(add);
	}
}

void MetadataView::addViewButton()
{
	TextButton *view = new TextButton("View data", this, false, Font::Thin);
	view->setReturnTag("view");
	view->setRight(0.9, 0.1);
	addObject(view);
}

void MetadataView::addToMaster()
{
	Metadata *master = Environment::environment().metadata();
	// Compared before the merge, while the master still holds only what it had.
	std::vector<std::string> conflicts = metadata_conflicts(*master, *_table);
	*master += *_table;
	// The parent is fetched before back(0) leaves this view. From there on only local variables
	// are used, so the message does not depend on the view still existing.
	Scene *parent = previous();
	back(0);
	if (conflicts.empty() || parent == nullptr)
	{
		return;
	}
	// The merge keeps the values already held: the user is told which.
	std::string text = "Conflicting data for key " + conflicts[0];
	// The first conflict is named and the rest are counted: three conflicts read as the first "and
	// 2 more".
	if (conflicts.size() > 1)
	{
		text += " and " + std::to_string(conflicts.size() - 1) + " more";
	}
	text += ";\nthe values already held were kept.";
	parent->setModal(new BadChoice(parent, text));
}

void MetadataView::showViewMenu(Button *button)
{
	Menu *menu = new Menu(this, this, "view");
	// A table view is offered only when there are at least two distinct molecules, or models, to
	// list.
	if (molecule_rows(*_table) >= 2)
	{
		menu->addOption("Individual molecules", "instances");
	}
	if (model_rows(*_table) >= 2)
	{
		menu->addOption("Whole models", "models");
	}
	// Button need not be a Renderable, hence the cast. The fallback is the spot where
	// addViewButton() puts "View data".
	Renderable *at = dynamic_cast<Renderable *>(button);
	if (at != nullptr)
	{
		menu->setup(at, 1);
	}
	else
	{
		menu->setup(0.9, 0.1, 1);
	}
	setModal(menu);
}

void MetadataView::showTable(bool instances)
{
	TabulatedData *rows = instances ? _table->asInstanceData()
	                                : _table->asModelData();
	// Stored before the TableView gets its raw pointer. Each opening adds another set of rows, and
	// they are freed only with this view.
	_tables.emplace_back(rows);
	(new TableView(this, rows, "Metadata table - " + tableName()))->show();
}

void MetadataView::buttonPressed(std::string tag, Button *button)
{
	// Returns without reaching Scene::buttonPressed(), since addToMaster() has already left this
	// view.
	if (tag == "add" && !_table->isMaster())
	{
		addToMaster();
		return;
	}
	else if (tag == "headers")
	{
		ChooseHeader *list = new ChooseHeader(this, false);
		list->setHeaders(_table->keys());
		if (_table->isMaster())
		{
			list->setDeleteMode(true);
			list->setResponder(this);
		}
		list->show();
	}
	else if (tag == "view")
	{
		showViewMenu(button);
	}
	else if (tag == "view_instances")
	{
		showTable(true);
	}
	else if (tag == "view_models")
	{
		showTable(false);
	}
	Scene::buttonPressed(tag, button);
}

void MetadataView::sendObject(std::string tag, void *object)
{
	std::cout << "Sent: " << tag << std::endl;
	// The prefix has six characters, so "__del_resolution" gives "resolution". A tag without the
	// prefix, or with nothing after it, gives an empty key and deletes nothing.
	std::string key = tag.rfind("__del_", 0) == 0 ? tag.substr(6) : "";
	std::cout << "Key: " << key << std::endl;
	if (key.empty())
	{
		return;
	}
	_table->purgeKey(key);
	// The cast is unchecked: the sender must pass a ChooseHeader pointer or null. With a list, its
	// keys are read again after the purge so that the deleted one disappears.
	ChooseHeader *list = static_cast<ChooseHeader *>(object);
	if (list != nullptr)
	{
		list->setHeaders(_table->keys());
		list->refresh();
	}
}
