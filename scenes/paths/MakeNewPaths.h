// The form on which the user sets up a new path of an entity: the "from"
// and the "to" structure (refined instances of the entity), two maximum
// distances and a maximum torsion flip trial for the route's scoring, and
// whether the route explorer saves and restarts after each refinement.
// "Next" builds the route and opens the route explorer on it.
// Main thread only.
#ifndef KELVO_SCENES_PATHS_MAKENEWPATHS_H
#define KELVO_SCENES_PATHS_MAKENEWPATHS_H

#include <map>
#include <string>

#include "toolkit/Responder.h"
#include "toolkit/Scene.h"

class ChooseHeader;
class Entity;
class Instance;
class TextButton;
class TextEntry;

class MakeNewPaths : public Scene, public Responder<ChooseHeader>
{
public:
	MakeNewPaths(Scene *parent, Entity *entity);
	~MakeNewPaths() override;

	void setup() override;
	void refresh() override;
	void buttonPressed(std::string tag, Button *button) override;
	void sendObject(std::string tag, void *object) override;

	void addFloatEntry(float y, const std::string &label, float *target);
	void addIntEntry(float y, const std::string &label, int *target);
	void getStructure(bool from);
	void setStructure(const std::string &id);
	void checkAndPrepare();
	void prepare();

	const std::string &from() const
	{
		return _from;
	}

	const std::string &to() const
	{
		return _to;
	}

	float momentumDistance() const
	{
		return _momentum;
	}

	float clashDistance() const
	{
		return _clash;
	}

	int flipTrial() const
	{
		return _flips;
	}

	bool autoRestart() const
	{
		return _autoRestart;
	}
private:
	// The entity's last instance of that id, or null.
	Instance *instanceFor(const std::string &id) const;
	// Reads a finished entry into its target and shows the value kept.
	void readEntry(TextEntry *entry);

	Entity *_entity = nullptr;
	bool _choosingFrom = true;
	std::string _from;
	std::string _to;
	float _momentum = 8;
	float _clash = 15;
	int _flips = 0;
	bool _autoRestart = true;
	TextButton *_fromButton = nullptr;
	TextButton *_toButton = nullptr;
	std::map<TextEntry *, float *> _floats;
	std::map<TextEntry *, int *> _ints;
};

#endif
