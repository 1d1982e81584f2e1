// The form that prepares a warp map of an entity: a metadata rule may limit
// the molecules to a subset, a reference structure is chosen among them,
// and "Start" opens the warp map view on them. Main thread only.
#ifndef KELVO_SCENES_PATHFINDING_H
#define KELVO_SCENES_PATHFINDING_H

#include <memory>
#include <string>
#include <vector>

#include "scenes/ChooseHeader.h"
#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class Entity;
class Instance;
class Rule;
class TextButton;
class TorsionData;

class PathFinding : public Scene, public Responder<ChooseHeader>
{
public:
	PathFinding(Scene *parent, Entity *entity);
	~PathFinding() override;

	void setup() override;
	void refresh() override;
	void buttonPressed(std::string tag, Button *button) override;
	void sendObject(std::string tag, void *object) override;

	void makeRule();
	void deleteRule();
	void getStructure();
	void setStructureIfValid(const std::string &id);
	void start();

	std::vector<Instance *> activeInstances() const;

	Instance *reference() const { return _reference; }
	Rule *rule() const { return _rule.get(); }
	TextButton *startButton() const { return _start; }

private:
	void enableStart();

	Entity *_entity = nullptr;
	std::unique_ptr<TorsionData> _data;
	std::unique_ptr<Rule> _rule;
	Instance *_reference = nullptr;
	TextButton *_choose = nullptr;
	TextButton *_start = nullptr;
};

#endif
