// Which entity each chain of a model belongs to: the chains of the
// model's file with their entity and sequence. A chain's entity opens the
// entity chooser, which lists every protein entity with how well the
// chain matches its sequence, or makes a new entity from the chain.
//
// Both keep a reference to the model and to the model scene's flag of
// whether the model is stored; the model scene is their parent and
// outlives them. Main thread only.
#ifndef KELVO_SCENES_CHAINASSIGNMENT_H
#define KELVO_SCENES_CHAINASSIGNMENT_H

#include <map>
#include <memory>
#include <string>

#include "toolkit/ListView.h"

class AtomContent;
class Chain;
class Entity;
class Model;
class PolymerEntityManager;
class SequenceComparison;

class ChainAssignment : public ListView
{
public:
	// Throws std::runtime_error "File not yet specified" for a model
	// without a file; the model is loaded for the scene's life.
	ChainAssignment(Scene *parent, Model &model, bool const &existing);
	virtual ~ChainAssignment();

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	// After an assignment: a stored model's polymers and the entities'
	// references are brought up to date at once; then the list.
	void refreshInfo();

	Model &model()
	{
		return _model;
	}

	bool existing() const
	{
		return _existing;
	}
private:
	Chain *chain(const std::string &id);

	AtomContent *_atoms = nullptr;
	Model &_model;
	bool const &_existing;
};

class ChooseEntity : public ListView
{
public:
	ChooseEntity(Scene *parent, Model &model, Chain *chain);
	virtual ~ChooseEntity();

	virtual void setup();
	virtual size_t lineCount();
	virtual Renderable *getLine(int i);
	virtual void buttonPressed(std::string tag, Button *button);

	void findAlignments();
	// Gives the chain to the entity, tells the chain assignment and leaves.
	void setEntity(std::string name);

	void setCaller(ChainAssignment *caller)
	{
		_caller = caller;
	}

	SequenceComparison *comparison(Entity *entity);
private:
	Entity *entityAt(int i);

	PolymerEntityManager *_manager = nullptr;
	Chain *_chain = nullptr;
	Model &_model;
	ChainAssignment *_caller = nullptr;
	std::map<Entity *, std::unique_ptr<SequenceComparison> > _comparisons;
};

#endif
