// One measure between atoms of chosen entities (a distance through two,
// an angle through three), measured in every model of the first entity
// on a worker thread and shown as a metadata table, one row an instance.
// Main thread only, but for the worker, which owns nothing of the scene
// and is joined before the scene goes.
#ifndef KELVO_SCENES_COMPAREENTITIES_H
#define KELVO_SCENES_COMPAREENTITIES_H

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "core/entities/Entity.h"
#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class ChooseHeader;
class Metadata;
class PickAtomFromSequence;
class Residue;
class TickBoxes;

class CompareEntities : public Scene, public Responder<ChooseHeader>,
                        public Responder<PickAtomFromSequence>
{
public:
	struct Entry
	{
		std::string atomName;
		Residue *residue = nullptr;
		std::string choice;
		std::string entityName;

		std::string atom_desc() const;
		Entity::Finder as_find_function() const;
	};

	CompareEntities(Scene *parent);
	virtual ~CompareEntities();

	virtual void setup();
	virtual void refresh();
	virtual void doThings();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void sendObject(std::string tag, void *object);

	int requiredCount() const;
	std::set<std::string> acceptableEntityList() const;
	std::string makeHeader() const;
	Entry &entry(int i)
	{
		return _entries[i];
	}
	bool measuring() const
	{
		return _worker.joinable();
	}
private:
	bool showEntityOptions();
	bool proofAndShowEntity(Button *button, std::string &label, int i);
	void showScoreOptions();
	void chooseHeaders(int i);
	void chooseAtom(int i);
	void calculate();
	void finishMeasuring();

	int _kind = 2;
	int _mode = 0;
	int _index = -1;
	float _target = -1;
	Entry _entries[3];

	std::thread _worker;
	std::atomic<bool> _done{false};
	// Set when the scene goes: the worker gives up at its next model.
	std::atomic<bool> _stopping{false};
	Metadata *_result = nullptr;
};

#endif
