// Metadata about the models of one entity, gathered from the project (the
// other protein entities each model holds) or from the structure
// database's metadata service (one query for all models), shown as a new
// table in the metadata view, from which it can join the master table.
// Main thread only; the query runs on the Fetcher's worker.
#ifndef KELVO_SCENES_CALCULATEMETADATA_H
#define KELVO_SCENES_CALCULATEMETADATA_H

#include <string>

#include "core/files/Fetcher.h"
#include "toolkit/Scene.h"

class Entity;
class Metadata;

class CalculateMetadata : public Scene, public Fetcher
{
public:
	CalculateMetadata(Scene *parent, Entity *entity);

	virtual void setup();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);

	void populateBoundEntities();
	// The metadata query for every model of the entity, by name.
	std::string prepareQuery();
	void fetchFromPDB();
protected:
	virtual std::string toURL(std::string query);
	virtual void processResult(std::string reply);
	virtual void handleError();
private:
	void showTable(Metadata *table);

	Entity *_entity = nullptr;
};

#endif
