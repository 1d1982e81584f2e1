/*
 * Collects two structure ids and the route settings, then builds a route from them. getStructure
 * opens a chooser, its answer arrives in sendObject and is stored by setStructure, and refresh
 * shows the ids and offers "Next" once both are set. "Next" runs checkAndPrepare and then prepare,
 * which finds the instances, builds the route and gives it to a RouteExplorer. With
 * edition_hooks().earlierScenes set, the numbers and the auto-restart are neither offered, checked
 * nor passed on.
 */
#include "scenes/paths/MakeNewPaths.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/utils/FileReader.h"
#include "motion/NewPath.h"
#include "motion/PlausibleRoute.h"
#include "scenes/ChooseHeader.h"
#include "scenes/edition.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/TickBoxes.h"

MakeNewPaths::MakeNewPaths(Scene *parent, Entity *entity)
: Scene(parent), _entity(entity)
{
}

MakeNewPaths::~MakeNewPaths()
{
	// Ends the link to choosers that still have this form as their responder, so that none calls a
	// destroyed object.
	Responder<ChooseHeader>::detachFromSenders();
}

void MakeNewPaths::setup()
{
	addTitle("Make new path");

	Text *fromLabel = new Text("Choose \"from\" structure", Font::Thin);
	fromLabel->setLeft(0.2, 0.3);
	fromLabel->addAltTag("Path will start from atom configuration and\n"
	                     "torsion angles of this structure.");
	addObject(fromLabel);
	_fromButton = new TextButton("choose...", this);
	_fromButton->setReturnTag("get_from");
	_fromButton->setRight(0.8, 0.3);
	addObject(_fromButton);

	Text *toLabel = new Text("Choose \"to\" structure", Font::Thin);
	toLabel->setLeft(0.2, 0.38);
	toLabel->addAltTag("Path end point will aim to match the torsion angles "
	                   "of this structure.");
	addObject(toLabel);
	_toButton = new TextButton("choose...", this);
	_toButton->setReturnTag("get_to");
	_toButton->setRight(0.8, 0.38);
	addObject(_toButton);

	if (edition_hooks().earlierScenes)
	{
		// The earlier form has the two choosers only.
		refresh();
		return;
	}

	TickBoxes *restart = new TickBoxes(this, this, "");
	restart->_oneChoice = false;
	// buttonPressed merely flips _autoRestart, so the box has to start in the same state as the
	// member or the two would stay opposite.
	restart->addOption("After refinement, save and auto-restart", "auto_restart",
	                   _autoRestart);
	restart->arrange(0.2, 0.48, 0.5, 0.98);
	addObject(restart);

	addFloatEntry(0.54, "Maximum distance of interest (momentum)", &_momentum);
	addFloatEntry(0.6, "Maximum distance of interest (clash)", &_clash);
	addIntEntry(0.66, "Maximum torsion flip trial", &_flips);

	refresh();
}

void MakeNewPaths::addFloatEntry(float y, const std::string &label, float *target)
{
	// Checked before any widget is made, so a refused entry leaves nothing half built on the form.
	if (target == nullptr)
	{
		throw std::runtime_error("Target for float entry is nullptr");
	}
	Text *text = new Text(label, Font::Thin);
	text->setLeft(0.2, y);
	addObject(text);

	TextEntry *entry = new TextEntry(f_to_str(*target, 1), this, this);
	entry->_validation = TextEntry::Numeric;
	// Counting both maps keeps the tags distinct across the two kinds of entry: the three made in
	// setup become entry_0, entry_1 and entry_2. The entry is added to its map afterwards, so the
	// count does not include itself.
	entry->setReturnTag("entry_" + std::to_string(_floats.size() + _ints.size()));
	entry->setRight(0.8, y);
	addObject(entry);
	_floats[entry] = target;
}

void MakeNewPaths::addIntEntry(float y, const std::string &label, int *target)
{
	if (target == nullptr)
	{
		throw std::runtime_error("Target for int entry is nullptr");
	}
	Text *text = new Text(label, Font::Thin);
	text->setLeft(0.2, y);
	addObject(text);

	TextEntry *entry = new TextEntry(std::to_string(*target), this, this);
	entry->_validation = TextEntry::Numeric;
	entry->setReturnTag("entry_" + std::to_string(_floats.size() + _ints.size()));
	entry->setRight(0.8, y);
	addObject(entry);
	_ints[entry] = target;
}

void MakeNewPaths::readEntry(TextEntry *entry)
{
	// atof gives 0 for empty or non-numeric text. checkAndPrepare later refuses a 0 for either
	// distance, while 0 is accepted for the flip trial.
	const float value = (float)atof(entry->_scratch.c_str());
	auto f = _floats.find(entry);
	if (f != _floats.end())
	{
		*f->second = value;
		// The next edit starts afresh instead of extending the value.
		entry->_scratch.clear();
		entry->setText(f_to_str(value, 1));
		return;
	}
	auto i = _ints.find(entry);
	if (i != _ints.end())
	{
		*i->second = (int)value;
		entry->_scratch.clear();
		// Shows the stored number and not the typed one, since the cast drops the fraction: 2.7 is
		// kept and shown as 2.
		entry->setText(std::to_string(*i->second));
	}
}

void MakeNewPaths::getStructure(bool from)
{
	// The chooser's answer carries just an id, so the side it belongs to is remembered here until
	// setStructure reads it.
	_choosingFrom = from;
	// A set, so instances that share an id appear once in the chooser.
	std::set<std::string> ids;
	if (_entity != nullptr)
	{
		for (Instance *instance : _entity->instances())
		{
			if (instance->isRefined())
			{
				ids.insert(instance->id());
			}
		}
	}

	ChooseHeader *chooser = new ChooseHeader(this, true);
	chooser->setResponder(this);
	chooser->setHeaders(ids);
	chooser->setTitle(from ? "Set \"from\" structure" : "Set \"to\" structure");
	chooser->show();
}

void MakeNewPaths::sendObject(std::string tag, void *)
{
	// The tag itself is the chosen id; the object pointer is not used.
	setStructure(tag);
}

// Stores the id and nothing more. The button text and "Next" follow at the next refresh.
void MakeNewPaths::setStructure(const std::string &id)
{
	if (_choosingFrom)
	{
		_from = id;
	}
	else
	{
		_to = id;
	}
}

void MakeNewPaths::refresh()
{
	if (_fromButton != nullptr)
	{
		_fromButton->setText(_from.empty() ? "choose..." : _from);
		_fromButton->setRight(0.8, 0.3);
	}
	if (_toButton != nullptr)
	{
		_toButton->setText(_to.empty() ? "choose..." : _to);
		_toButton->setRight(0.8, 0.38);
	}
	// The previous "Next" is removed first; otherwise repeated refreshes would stack buttons on
	// top of each other.
	deleteTemps();
	if (!_from.empty() && !_to.empty())
	{
		TextButton *next = new TextButton("Next", this);
		next->setReturnTag("next");
		next->setRight(0.8, 0.8);
		addTempObject(next);
	}
}

void MakeNewPaths::buttonPressed(std::string tag, Button *button)
{
	// Number entries are recognised by their pointer in the maps, not by tag. For another kind of
	// button, or a null one, the cast gives null and the tags decide.
	TextEntry *entry = dynamic_cast<TextEntry *>(button);
	if (entry != nullptr && (_floats.count(entry) || _ints.count(entry)))
	{
		readEntry(entry);
	}
	else if (tag == "auto_restart")
	{
		_autoRestart = !_autoRestart;
	}
	else if (tag == "get_from")
	{
		getStructure(true);
	}
	else if (tag == "get_to")
	{
		getStructure(false);
	}
	else if (tag == "next")
	{
		checkAndPrepare();
	}
	Scene::buttonPressed(tag, button);
}

void MakeNewPaths::checkAndPrepare()
{
	// Two empty ids also compare equal, so a direct call before anything is chosen ends here as
	// well.
	if (_from == _to)
	{
		setModal(new BadChoice(this, "Please choose different \"from\" and "
		                       "\"to structures."));
		return;
	}
	// Written as a negated "greater than" so that NaN is refused along with zero and negative
	// numbers. The flip trial is not tested.
	if (!edition_hooks().earlierScenes && (!(_momentum > 0) || !(_clash > 0)))
	{
		setModal(new BadChoice(this, "Please choose a sensible (positive "
		                       "non-zero)\nset of  maximum distances."));
		return;
	}
	prepare();
}

Instance *MakeNewPaths::instanceFor(const std::string &id) const
{
	Instance *found = nullptr;
	if (_entity == nullptr)
	{
		return nullptr;
	}
	for (Instance *instance : _entity->instances())
	{
		if (instance->id() == id)
		{
			// The loop goes on after a match, so with duplicate ids the last instance wins.
			found = instance;
		}
	}
	return found;
}

void MakeNewPaths::prepare()
{
	// The form keeps ids instead of pointers and looks the instances up at this moment, because
	// they may have gone since they were chosen.
	Instance *from = instanceFor(_from);
	std::cout << "found from: " << from << std::endl;
	Instance *to = instanceFor(_to);
	std::cout << "found to: " << to << std::endl;
	if (from == nullptr || to == nullptr)
	{
		// Purged while the form was open.
		setModal(new BadChoice(this, "Could not find the \"from\" and \"to\" "
		                       "structures any more."));
		return;
	}

	std::unique_ptr<PlausibleRoute> route;
	try
	{
		// The unique_ptr takes the route that NewPath returns. A std::runtime_error becomes a
		// message and leaves the form open; other exception types pass through to the caller.
		route.reset(NewPath(from, to)());
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}
	const bool earlier = edition_hooks().earlierScenes;
	if (!earlier)
	{
		// The limits must be set before the route is moved into the explorer below, after which
		// this pointer is null.
		route->maximumMomentumDistance = _momentum;
		route->maximumClashDistance = _clash;
		route->maximumFlipTrial = _flips;
	}

	RouteExplorer *explorer = new RouteExplorer(this, std::move(route));
	// _autoRestart starts as true, and the earlier form has no box to untick it, so that edition
	// has to be excluded here.
	explorer->setAutoRestart(_autoRestart && !earlier);
	explorer->show();
}
