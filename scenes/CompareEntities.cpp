/*
 * Collects two or three entity and atom choices, measures between them on a worker thread and
 * opens the table that results. Each press or chooser answer changes _kind, _target or an entry,
 * and refresh rebuilds the temporary controls from that state, revealing the next step once the
 * earlier ones are complete. calculate starts the worker, which hands back _result and then raises
 * _done; doThings notices this on the main thread and calls finishMeasuring. A joinable _worker is
 * what marks a measurement as running.
 */
#include "scenes/CompareEntities.h"

#include <iostream>

#include "core/data/Metadata.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/EntityManager.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "scenes/ChooseHeader.h"
#include "scenes/MetadataView.h"
#include "scenes/PickAtomFromSequence.h"
#include "scenes/atom_measures.h"
#include "scenes/edition.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TickBoxes.h"

namespace
{
const std::string differentPrefix = "different ";

// Null stands for an empty name or a missing manager as well, so callers need one check. Entities
// are looked up by name each time instead of being kept as pointers.
Entity *entity_named(const std::string &name)
{
	EntityManager *manager = EntityManager::manager();
	return manager && !name.empty() ? manager->entity(name) : nullptr;
}
}

std::string CompareEntities::Entry::atom_desc() const
{
	return (residue ? residue->desc() : "") + ":" + atomName;
}

// choice and entityName are equal for a plain pick and differ for a "different ..." pick. With
// choice "different actin" and entityName "actin" the search is for another instance of actin;
// with "actin" in both, any instance will do.
Entity::Finder CompareEntities::Entry::as_find_function() const
{
	Atom3DPosition position(residue, atomName);
	Entity *entity = entity_named(entityName);
	if (choice == entityName)
	{
		return search_models_any_instance(entity, position);
	}
	return search_models_different_instance(entity, position);
}

CompareEntities::CompareEntities(Scene *parent) : Scene(parent)
{
}

CompareEntities::~CompareEntities()
{
	// Detaching comes first, so that an open chooser can't answer a scene that is going away.
	Responder<ChooseHeader>::detachFromSenders();
	Responder<PickAtomFromSequence>::detachFromSenders();
	if (_worker.joinable())
	{
		// The flag must be raised before the join, or the join would wait for the whole
		// measurement. Only after the join is _result settled; it is non-null here if a finished
		// table was never collected.
		_stopping = true;
		_worker.join();
	}
	delete _result;
}

void CompareEntities::setup()
{
	addTitle("Entity metrics");

	Text *measure = new Text("Measure", Font::Thin);
	measure->setLeft(0.15, 0.22);
	addObject(measure);

	if (edition_hooks().choiceGroup)
	{
		// A distance until "angle" is pressed: there is no measure-less state.
		_kind = 0;
		addObject(edition_hooks().choiceGroup(this, {{"distance", "distance"},
		    {"angle", "angle"}}, "", {1, 0.65, 0.22, 0.5, 0}));
		refresh();
		return;
	}

	TickBoxes *kinds = new TickBoxes(this, this, "");
	kinds->addOption("distance", "distance");
	kinds->addOption("angle", "angle");
	kinds->arrange(0.4, 0.22, 0.9, 0.5);
	addObject(kinds);

	refresh();
}

int CompareEntities::requiredCount() const
{
	// Kind 0 is a distance, 1 an angle, and 2 no measure yet. The result never exceeds 3, the size
	// of _entries, which the loops over entries rely on.
	return _kind == 0 ? 2 : (_kind == 1 ? 3 : 0);
}

std::set<std::string> CompareEntities::acceptableEntityList() const
{
	std::set<std::string> names;
	if (EntityManager *manager = EntityManager::manager())
	{
		for (Entity *e : manager->entities())
		{
			if (dynamic_cast<PolymerEntity *>(e))
			{
				names.insert(e->name());
			}
		}
	}
	// If the first choice is "actin", "different actin" is offered too. When the first choice
	// changes, that name drops out of the list and proofAndShowEntity clears the entries that
	// still use it.
	if (!_entries[0].choice.empty())
	{
		names.insert(differentPrefix + _entries[0].choice);
	}
	return names;
}

// Checks a stored choice against the current list and puts it on the button. label is the entry's
// own string, so clearing it here makes the user choose again.
bool CompareEntities::proofAndShowEntity(Button *button, std::string &label,
                                         int i)
{
	if (label.empty())
	{
		return false;
	}
	std::set<std::string> names = acceptableEntityList();
	for (const std::string &n : names)
	{
		std::cout << n << ", ";
	}
	std::cout << std::endl;

	bool different = label.rfind(differentPrefix, 0) == 0 &&
	                 label.size() > differentPrefix.size();
	// The first entry has nothing before it to differ from, so a "different ..." choice is refused
	// there even though the list contains it.
	if ((different && i == 0) || names.count(label) == 0)
	{
		label.clear();
		return false;
	}
	if (TextButton *tb = dynamic_cast<TextButton *>(button))
	{
		tb->setText(label);
	}
	return true;
}

bool CompareEntities::showEntityOptions()
{
	std::cout << "Max: " << requiredCount() << std::endl;
	// With no measure chosen the loop doesn't run and this stays true, so Calculate is still
	// offered; calculate answers that case with a message.
	bool complete = true;
	for (int i = 0; i < requiredCount(); i++)
	{
		float y = 0.35 + 0.06 * i;
		Entry &e = _entries[i];

		Text *label = new Text("Entity " + std::to_string(i + 1), Font::Thin);
		label->setLeft(0.15, y);
		addTempObject(label);

		TextButton *choose = new TextButton("choose...", this);
		choose->setReturnTag("choose_" + std::to_string(i));
		choose->setLeft(0.35, y);
		addTempObject(choose);
		if (!proofAndShowEntity(choose, e.choice, i) ||
		    entity_named(e.entityName) == nullptr)
		{
			complete = false;
			continue;
		}

		Text *atom = new Text("Atom:", Font::Thin);
		atom->setLeft(0.6, y);
		addTempObject(atom);

		TextButton *pick = new TextButton("choose...", this);
		pick->setReturnTag("atom_" + std::to_string(i));
		if (e.residue != nullptr && !e.atomName.empty())
		{
			pick->setText(e.atom_desc());
		}
		else
		{
			complete = false;
		}
		pick->setRight(0.9, y);
		addTempObject(pick);
	}
	return complete;
}

void CompareEntities::showScoreOptions()
{
	// Several results to choose between are expected only when the choices differ; "actin" and
	// "different actin" count as unequal here.
	bool same = true;
	for (int i = 1; i < requiredCount(); i++)
	{
		same = same && _entries[i].choice == _entries[0].choice;
	}

	if (same)
	{
		Text *t = new Text("These settings should produce no duplicate "
		                   "metrics.", Font::Thin);
		t->setLeft(0.15, 0.6);
		addTempObject(t);
	}
	else
	{
		Text *t = new Text("In the event of multiple results, how shall "
		                   "Kelvo choose?", Font::Thin);
		t->setLeft(0.15, 0.6);
		addTempObject(t);
		std::cout << "Adding score options here" << std::endl;

		if (edition_hooks().choiceGroup)
		{
			addTempObject(edition_hooks().choiceGroup(this,
			    {{"smallest value", "smallest"}, {"closest to:", "closest"}},
			    _target < 0 ? "smallest" : "closest", {1, 0.4, 0.72, 0, 0.16}));
		}
		else
		{
			TickBoxes *score = new TickBoxes(this, this, "");
			score->_vertical = true;
			score->addOption("smallest value", "smallest", _target < 0);
			score->addOption("closest to:", "closest", _target >= 0);
			score->arrange(0.4, 0.67, 0.9, 0.85);
			addTempObject(score);
		}

		char shown[32];
		snprintf(shown, sizeof(shown), "%.2f", _target);
		TextEntry *target = new TextEntry(_target < 0 ? "enter..." : shown,
		                                  this);
		target->setReturnTag("target");
		target->setRight(0.65, 0.76);
		addTempObject(target);
	}

	TextButton *calc = new TextButton("Calculate", this);
	calc->setReturnTag("calculate");
	calc->setRight(0.9, 0.9);
	addTempObject(calc);
}

// While the worker runs, just the busy text is shown, so the controls that change the entries are
// gone until finishMeasuring has joined it.
void CompareEntities::refresh()
{
	deleteTemps();
	if (measuring())
	{
		Text *busy = new Text("Measuring...", Font::Thin);
		busy->setLeft(0.15, 0.6);
		addTempObject(busy);
		return;
	}
	if (showEntityOptions())
	{
		showScoreOptions();
	}
}

void CompareEntities::chooseHeaders(int i)
{
	// _mode and _index tell sendObject what the answer is for: 0 is an entity, 1 an atom, and
	// _index the entry that receives it.
	_mode = 0;
	_index = i;
	ChooseHeader *chooser = new ChooseHeader(this, true);
	chooser->setHeaders(acceptableEntityList());
	chooser->setTitle("Choose entity " + std::to_string(i + 1));
	chooser->setResponder(this);
	chooser->show();
}

void CompareEntities::chooseAtom(int i)
{
	_mode = 1;
	_index = i;
	Entity *entity = entity_named(_entries[i].entityName);
	if (entity == nullptr || entity->sequence() == nullptr)
	{
		// An entity that has gone or has no sequence offers no atoms; clearing the choice turns
		// the row back to "choose...".
		_entries[i].choice.clear();
		refresh();
		return;
	}
	PickAtomFromSequence *pick = new PickAtomFromSequence(this,
	                                                      entity->sequence());
	pick->setResponder(this);
	pick->show();
}

void CompareEntities::sendObject(std::string tag, void *object)
{
	if (_index < 0 || _index > 2)
	{
		return;
	}
	Entry &e = _entries[_index];
	if (_mode == 0)
	{
		// A new choice resets the whole entry, because its residue belongs to the former entity's
		// sequence. Choosing the same name again keeps the atom.
		if (tag != e.choice)
		{
			e = Entry();
			e.choice = tag;
			e.entityName = tag;
			if (tag.rfind(differentPrefix, 0) == 0)
			{
				e.entityName = tag.substr(differentPrefix.size());
			}
		}
	}
	else if (tag == "picked_atom" && object != nullptr)
	{
		PickedAtom *picked = static_cast<PickedAtom *>(object);
		e.residue = picked->residue;
		e.atomName = picked->atomName;
	}
	// No request is open any more, so a further answer is dropped by the range check above.
	_index = -1;
	requestRefresh();
}

// Names the result after its atoms: with parts P, Q and R a distance gives "P to Q" and an angle
// "P through Q to R".
std::string CompareEntities::makeHeader() const
{
	auto part = [this](int i)
	{ return _entries[i].atom_desc() + " in " + _entries[i].entityName; };
	std::string header = part(0) + (_kind == 1 ? " through " : " to ") +
	                     part(1);
	if (_kind == 1)
	{
		header += " to " + part(2);
	}
	return header;
}

void CompareEntities::calculate()
{
	Entity *entity = entity_named(_entries[0].entityName);
	// Offered before anything is chosen: there is nothing to measure yet.
	if (requiredCount() == 0 || entity == nullptr)
	{
		setModal(new BadChoice(this, "Choose a measure and its entities "
		                       "and atoms first."));
		return;
	}
	if (measuring())
	{
		return;
	}

	std::vector<Entity::Finder> finders;
	for (int i = 0; i < requiredCount(); i++)
	{
		finders.push_back(_entries[i].as_find_function());
	}
	// The first finder carries the stop flag; the MeasureStopped it can raise is caught in the
	// worker and leaves no result.
	finders[0] = stoppable(finders[0], &_stopping);
	std::string header = makeHeader();
	std::function<float(const std::vector<Atom *> &)> metric =
	    _kind == 1 ? angle_between : distance_between;
	// Both score choices use this one chooser. The -1 of "smallest" lies below any distance, so
	// the nearest value to it is the smallest: 2.5 is 3.5 away, 4.0 is 5.0 away.
	auto chooser = closest_to(_target);

	// Models load on the worker, so the window keeps drawing.
	_done = false;
	_worker = std::thread([this, entity, finders, header, metric, chooser]()
	{
		Metadata *result = nullptr;
		// An exception that left the thread function would end the program, so a failure is logged
		// and becomes a null result.
		try
		{
			result = entity->funcBetweenAtoms(finders, header, metric, chooser);
		}
		catch (const MeasureStopped &)
		{
		}
		catch (const std::exception &err)
		{
			std::cout << "Measuring failed: " << err.what() << std::endl;
		}
		// The result must be stored before _done is set: the main thread reads _result only after
		// seeing the atomic flag.
		_result = result;
		_done = true;
	});
}

void CompareEntities::finishMeasuring()
{
	// The join makes measuring() false, so it has to precede refresh, which would otherwise show
	// the busy text again.
	_worker.join();
	Metadata *result = _result;
	// Cleared so that the destructor doesn't delete a table that has been handed on.
	_result = nullptr;
	refresh();
	if (result == nullptr)
	{
		setModal(new BadChoice(this, "Nothing could be measured."));
		return;
	}
	// The view owns the table from here.
	show_metadata(this, result);
}

void CompareEntities::doThings()
{
	// _done stays true after a finished run; the joinable test keeps that run from being collected
	// twice.
	if (_worker.joinable() && _done)
	{
		finishMeasuring();
	}
	Scene::doThings();
}

void CompareEntities::buttonPressed(std::string tag, Button *button)
{
	std::cout << "tag: " << tag << std::endl;
	TickBoxes *group = dynamic_cast<TickBoxes *>(button);

	if (tag == "distance" || tag == "angle")
	{
		if (edition_hooks().choiceGroup)
		{
			_kind = tag == "angle" ? 1 : 0;
		}
		else
		{
			// Unticking the chosen box leads to kind 2, which takes the entity rows away.
			bool on = group && group->isTicked(tag);
			_kind = on ? (tag == "distance" ? 0 : 1) : 2;
		}
	}
	else if (tag.rfind("choose_", 0) == 0)
	{
		chooseHeaders(atoi(Button::tagEnd(tag, "choose_").c_str()));
	}
	else if (tag.rfind("atom_", 0) == 0)
	{
		chooseAtom(atoi(Button::tagEnd(tag, "atom_").c_str()));
	}
	else if (tag == "smallest")
	{
		_target = -1;
	}
	else if (tag == "closest")
	{
		_target = 10;
	}
	else if (tag == "target")
	{
		if (TextEntry *entry = dynamic_cast<TextEntry *>(button))
		{
			// Text that isn't a number reads as 0, and a negative number switches back to the
			// smallest value.
			_target = atof(entry->_scratch.c_str());
		}
	}
	else if (tag == "calculate")
	{
		calculate();
	}

	refresh();
	Scene::buttonPressed(tag, button);
}
