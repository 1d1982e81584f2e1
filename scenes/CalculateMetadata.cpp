/*
 * Gathers a metadata table by one of two routes and hands it to the metadata view. The bound
 * entity route counts instances in the models and shows its table at once. The database route only
 * starts a load; doThings() then calls deliver() repeatedly, so that the reply is handled on the
 * main thread, ending in a table or an error message.
 */
#include "scenes/CalculateMetadata.h"

#include <memory>

#include "core/data/Metadata.h"
#include "core/entities/Entity.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/files/web_fetch.h"
#include "core/files/web_replies.h"
#include "core/files/web_settings.h"
#include "scenes/MetadataView.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

CalculateMetadata::CalculateMetadata(Scene *parent, Entity *entity)
: Scene(parent)
{
	EntityManager *entities = EntityManager::manager();
	if (entity != nullptr && entities != nullptr)
	{
		// Looked up by name, so the pointer is the manager's own. It stays null without an entity
		// or a manager, and both routes allow for that.
		_entity = entities->entity(entity->name());
	}
}

void CalculateMetadata::setup()
{
	addTitle("Add to metadata...");
	Text *ask = new Text("Calculate metadata from what source...", Font::Thin);
	ask->setLeft(0.2, 0.2);
	addObject(ask);

	struct Row
	{
		const char *text, *tag;
		double y;
	} rows[] = {
		{"Other bound entities", "bound_entities", 0.3},
		{"Protein data bank", "protein_data_bank", 0.4},
	};
	for (const Row &r : rows)
	{
		TextButton *b = new TextButton(r.text, this, false, Font::Thin);
		b->setReturnTag(r.tag);
		b->setLeft(0.25, r.y);
		addObject(b);
	}
}

void CalculateMetadata::doThings()
{
	deliver();
	Scene::doThings();
}

void CalculateMetadata::showTable(Metadata *table)
{
	// The view owns a table that is not the master table.
	show_metadata(this, table);
}

void CalculateMetadata::populateBoundEntities()
{
	if (_entity == nullptr)
	{
		return;
	}
	Metadata *table = new Metadata();
	std::vector<Entity *> others = EntityManager::manager()->entities();
	for (Model *model : _entity->models())
	{
		KeyValues row;
		row["model"] = Value(model->id());
		bool other = false;
		for (Entity *e : others)
		{
			// Comparing pointers is enough, because _entity came from the same manager as this
			// list.
			if (e == _entity || !model->hasEntity(e->name()))
			{
				continue;
			}
			size_t n = model->instanceCountForEntity(e->name());
			// A model with two instances of an entity B gets has_B = 2 and has_other_entity =
			// true.
			row["has_" + e->name()] = Value(std::to_string(n));
			row["has_other_entity"] = Value("true");
			other = true;
		}
		// A model that holds no other entity gets no row.
		if (other)
		{
			table->addKeyValues(row, true);
		}
	}
	showTable(table);
}

std::string CalculateMetadata::prepareQuery()
{
	std::vector<std::string> names;
	if (_entity != nullptr)
	{
		for (Model *model : _entity->models())
		{
			names.push_back(model->name());
		}
	}
	return metadata_query(names);
}

void CalculateMetadata::fetchFromPDB()
{
	// One load at a time: a second press gets a message and leaves the running query alone.
	if (fetching())
	{
		setModal(new BadChoice(this, "Still fetching the last metadata"));
		return;
	}
	load(prepareQuery());
}

std::string CalculateMetadata::toURL(std::string query)
{
	// Encodes the query in place before it is joined on, so the address's own "?" and "=" stay as
	// they are.
	urlencode(query);
	return web_host(WebService::StructureMetadata) + "/graphql?query=" + query;
}

void CalculateMetadata::processResult(std::string reply)
{
	// Frees the table if the reply cannot be read; on success release() passes it on to the view.
	std::unique_ptr<Metadata> table(new Metadata());
	if (!metadata_from_reply(reply, *table))
	{
		handleError();
		return;
	}
	showTable(table.release());
}

void CalculateMetadata::handleError()
{
	setModal(new BadChoice(this, "Error getting PDB metadata"));
}

void CalculateMetadata::buttonPressed(std::string tag, Button *button)
{
	if (tag == "bound_entities")
	{
		populateBoundEntities();
	}
	else if (tag == "protein_data_bank")
	{
		fetchFromPDB();
	}
	Scene::buttonPressed(tag, button);
}
