// The structure search of an entity: its reference sequence sent to the
// structure database's search service with an identity cutoff and a
// largest number of structures; the codes that come back open a list of
// candidates over this scene. Main thread only; the request runs on the
// Fetcher's worker.
#ifndef KELVO_SCENES_SEARCHPDB_H
#define KELVO_SCENES_SEARCHPDB_H

#include <string>

#include "core/files/Fetcher.h"
#include "toolkit/Scene.h"

class Entity;
class TextButton;
class TextEntry;

class SearchPDB : public Scene, public Fetcher
{
public:
	SearchPDB(Scene *parent, Entity *entity);

	virtual void setup();
	virtual void refresh();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);

	// The search request as compact JSON.
	std::string prepareQuery();

	int cutoff() const
	{
		return _cutoff;
	}
	int maximum() const
	{
		return _max;
	}
protected:
	virtual std::string toURL(std::string query);
	virtual void processResult(std::string reply);
	virtual void handleError();
private:
	void run();

	Entity *_entity = nullptr;
	int _max = 500;
	int _cutoff = 98;
	TextButton *_cutoffButton = nullptr;
	TextEntry *_maxEntry = nullptr;
};

#endif
