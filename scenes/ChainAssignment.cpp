/*
 * Lists the chains of a model and lets the user give each one an entity. The tags of a line carry
 * the chain id, which leads to a sequence view or to ChooseEntity. Both ways of choosing, an
 * existing entity or a new one made from the chain, end in setEntity(), which changes the model
 * and refreshes the calling list. The chain pointers handed along belong to atoms that
 * ChainAssignment keeps loaded from its constructor to its destructor, so the scenes opened from
 * it must not use them after it is gone.
 */
#include "scenes/ChainAssignment.h"

#include <iterator>
#include <stdexcept>

#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"
#include "core/files/Environment.h"
#include "core/utils/FileReader.h"
#include "scenes/AddEntity.h"
#include "scenes/SequenceView.h"
#include "toolkit/Box.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

namespace
{
	// The hub of a new entity made from a chain: once the entity is
	// stored, the chooser gives it the chain.
	class ChainEntityHub : public AddEntity
	{
	public:
		ChainEntityHub(Scene *parent, Chain *chain, ChooseEntity *chooser)
		: Scene(parent), AddEntity(parent, chain), _chooser(chooser) {}

		virtual void buttonPressed(std::string tag, Button *button)
		{
			// The base must run first, since it stores the entity and leaves. If the entity was
			// refused, this scene is not leaving and the chain keeps its old assignment.
			AddEntity::buttonPressed(tag, button);
			if (tag == "create" && leaving())
			{
				// Only the name is passed on, because object() is this form's own entity and is
				// freed with it.
				_chooser->setEntity(object()->name());
			}
		}
	private:
		ChooseEntity *_chooser = nullptr;
	};
}

ChainAssignment::ChainAssignment(Scene *parent, Model &model,
                                 bool const &existing)
: ListView(parent), _model(model), _existing(existing)
{
	// Checked before the load: when a constructor throws, its destructor does not run, so the load
	// would not be released.
	if (model.filename().empty())
	{
		throw std::runtime_error("File not yet specified");
	}
	// A stored model gets its new polymers while this load is held, and
	// they take their torsions from it: a stored model is loaded whole.
	model.load(existing ? Model::Full : Model::BondLengthsOnly);
	_atoms = model.currentAtoms();
}

ChainAssignment::~ChainAssignment()
{
	// Matches the load in the constructor; chains taken from _atoms must not be used after this.
	_model.unload();
}

Chain *ChainAssignment::chain(const std::string &id)
{
	return _atoms ? _atoms->chain(id) : nullptr;
}

void ChainAssignment::setup()
{
	addTitle("Model menu - Chain assignment");
	struct Header
	{
		const char *text;
		double x;
		bool right;
	} headers[] = {{"Chain", 0.3, true}, {"Entity", 0.35, false},
	               {"Sequence", 0.7, false}};
	for (const Header &h : headers)
	{
		Text *t = new Text(h.text, Font::Thin);
		if (h.right)
		{
			t->setRight(h.x, 0.2);
		}
		else
		{
			t->setLeft(h.x, 0.2);
		}
		addObject(t);
	}

	TextButton *ok = new TextButton("OK", this, false, Font::Thin);
	// Sends the same tag as going back, because each choice already took effect in setEntity() and
	// there is nothing left to confirm.
	ok->setReturnTag("back");
	ok->setRight(0.8, 0.8);
	addObject(ok);
	ListView::setup();
}

size_t ChainAssignment::lineCount()
{
	return _atoms ? _atoms->chains().size() : 0;
}

Renderable *ChainAssignment::getLine(int i)
{
	Chain *c = _atoms->chains()[i];
	// The headers use scene positions, but a line starts at the left margin. With a margin of 0.2,
	// the chain id's right edge at 0.3 becomes 0.1 within the line.
	const double margin = leftMargin();
	Box *line = new Box();

	Text *id = new Text(c->chainId(), Font::Thin);
	id->setRight(0.3 - margin, 0);
	line->addObject(id);

	std::string entity = _model.entityForChain(c->chainId());
	TextButton *e = new TextButton(entity.empty() ? "(not assigned)" : entity,
	                               this, false, Font::Thin);
	e->setReturnTag("entity_" + c->chainId());
	e->setLeft(0.35 - margin, 0);
	line->addObject(e);

	TextButton *seq = SequenceView::button(c->fullSequence(), this);
	seq->setReturnTag("sequence_" + c->chainId());
	seq->setLeft(0.7 - margin, 0);
	line->addObject(seq);
	return line;
}

void ChainAssignment::refreshInfo()
{
	// Only a stored model is in the manager's list. A new one gets its polymers and this check
	// when its form creates it.
	if (_existing)
	{
		std::vector<Model *> models;
		for (Model &m : ModelManager::manager()->models())
		{
			models.push_back(&m);
		}
		EntityManager::manager()->checkModelsForReferences(models);
	}
	refresh();
}

void ChainAssignment::buttonPressed(std::string tag, Button *button)
{
	ListView::buttonPressed(tag, button);

	if (tag.rfind("sequence_", 0) == 0)
	{
		Chain *c = chain(Button::tagEnd(tag, "sequence_"));
		if (c != nullptr)
		{
			(new SequenceView(this, c->fullSequence()))->show();
		}
	}
	else if (tag.rfind("entity_", 0) == 0)
	{
		Chain *c = chain(Button::tagEnd(tag, "entity_"));
		if (c != nullptr)
		{
			ChooseEntity *chooser = new ChooseEntity(this, _model, c);
			// Set before showing, since setEntity() needs the caller both to refresh this list and
			// to learn whether the model is stored.
			chooser->setCaller(this);
			chooser->show();
		}
	}
}

ChooseEntity::ChooseEntity(Scene *parent, Model &model, Chain *chain)
: ListView(parent), _chain(chain), _model(model)
{
	_manager = &EntityManager::manager()->polymerEntityManager();
}

ChooseEntity::~ChooseEntity()
{
}

Entity *ChooseEntity::entityAt(int i)
{
	// Walks the entities from the start, so i must be below their number; getLine() handles the
	// extra last line before it calls this.
	auto it = _manager->objects().begin();
	std::advance(it, i);
	return &*it;
}

void ChooseEntity::findAlignments()
{
	_comparisons.clear();
	for (PolymerEntity &e : _manager->objects())
	{
		// An entity or chain without a sequence gets no comparison, and its line then shows no
		// match button.
		if (e.sequence() != nullptr && _chain->fullSequence() != nullptr)
		{
			_comparisons[&e].reset(new SequenceComparison(e.sequence(),
			                                              _chain->fullSequence()));
		}
	}
}

SequenceComparison *ChooseEntity::comparison(Entity *entity)
{
	auto it = _comparisons.find(entity);
	return it == _comparisons.end() ? nullptr : it->second.get();
}

void ChooseEntity::setup()
{
	// Comes before the list is set up, because the lines look up their comparisons.
	findAlignments();
	addTitle("Model menu - Add model - Choose entity");
	ListView::setup();
}

size_t ChooseEntity::lineCount()
{
	return _manager->objects().size() + 1;
}

Renderable *ChooseEntity::getLine(int i)
{
	if (i >= (int)_manager->objects().size())
	{
		TextButton *make = new TextButton("New entity from sequence...", this,
		                                  false, Font::Thin);
		make->setReturnTag("make_entity");
		return make;
	}

	Entity *entity = entityAt(i);
	Box *line = new Box();
	TextButton *name = new TextButton(entity->name(), this, false, Font::Thin);
	name->setReturnTag("entity_" + entity->name());
	name->setLeft(0, 0);
	line->addObject(name);

	SequenceComparison *sc = comparison(entity);
	if (sc != nullptr)
	{
		// The match is a fraction: 0.953 shows as "95.3% match".
		TextButton *match = new TextButton(f_to_str(sc->match() * 100, 1) +
		                                   "% match", this, false, Font::Thin);
		match->setReturnTag("sc_" + entity->name());
		// The button gets a bare pointer; _comparisons still owns the comparison, so clearing the
		// map makes it invalid.
		match->setReturnObject(sc);
		match->setRight(0.6, 0);
		line->addObject(match);
	}
	return line;
}

void ChooseEntity::setEntity(std::string name)
{
	const std::string &id = _chain->chainId();
	Polymer *old = _model.polymerForChain(id);
	// Choosing the same entity again keeps the polymer as it is.
	if (old != nullptr && old->entityId() != name)
	{
		// The chain's polymer belongs to its old entity: it goes, and the
		// chain gets a new one of its new entity.
		if (_caller != nullptr && _caller->existing())
		{
			Environment::purgeInstance(old);
		}
		else
		{
			// A new model is not stored yet, so its polymer is taken out of the model alone.
			_model.throwOutInstance(old);
		}
	}
	// Must come before the refresh, which reads the chain's entity from the model and, for a
	// stored model, runs the check for missing references.
	_model.setEntityForChain(id, name);
	if (_caller != nullptr)
	{
		_caller->refreshInfo();
	}
	back(0);
}

void ChooseEntity::buttonPressed(std::string tag, Button *button)
{
	if (tag == "make_entity")
	{
		(new ChainEntityHub(this, _chain, this))->show();
	}
	else if (tag.rfind("entity_", 0) == 0)
	{
		setEntity(Button::tagEnd(tag, "entity_"));
	}
	else if (tag.rfind("sc_", 0) == 0 && button != nullptr &&
	         button->returnObject() != nullptr)
	{
		// The cast relies on the "sc_" tag: getLine() gives such buttons a SequenceComparison and
		// nothing else.
		SequenceComparison *sc =
		static_cast<SequenceComparison *>(button->returnObject());
		(new SequenceView(this, sc))->show();
	}
	ListView::buttonPressed(tag, button);
}
