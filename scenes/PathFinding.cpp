/*
 * Prepares a pathfinding run: an optional rule narrows the entity's molecules, a reference is
 * chosen among them, and a MapView is opened on both. activeInstances() is the single source of
 * the subset, used for the chooser, the check of the reference and the start. A change of rule can
 * push the reference out of the subset, so refresh() checks it again and Start follows the result.
 */
#include "scenes/PathFinding.h"

#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/data/TorsionData.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "scenes/MapView.h"
#include "scenes/kspace/AddRule.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"

PathFinding::PathFinding(Scene *parent, Entity *entity)
: Scene(parent), _entity(entity)
{
	// Built once and kept, since both the rule editor and activeInstances() work on it.
	_data.reset(new TorsionData(entity->makeTorsionDataGroup(false)));
}

PathFinding::~PathFinding()
{
	detachFromSenders();
}

void PathFinding::setup()
{
	addTitle("Pathfinding for " + _entity->name());

	Text *subset = new Text("Choose subset of molecules using rule");
	subset->setLeft(0.2, 0.2);
	subset->addAltTag("Devise a rule to limit pathfinding to molecule subset");
	addObject(subset);

	ImageButton *arrow = ImageButton::arrow(-90, this);
	arrow->setReturnTag("make_rule");
	arrow->setCentre(0.8, 0.2);
	addObject(arrow);

	Text *reference = new Text("Choose reference structure");
	reference->setLeft(0.2, 0.4);
	reference->addAltTag("Structure which will be placed at the origin of the map");
	addObject(reference);

	_choose = new TextButton("choose...", this);
	_choose->setReturnTag("get_structure");
	_choose->setRight(0.8, 0.4);
	addObject(_choose);

	_start = new TextButton("Start", this);
	_start->setReturnTag("start");
	_start->setRight(0.8, 0.8);
	addObject(_start);

	enableStart();
}

void PathFinding::enableStart()
{
	// The map view rebuilds its reference: it cannot open without one.
	if (_start != nullptr)
	{
		_start->setInert(_reference == nullptr);
		_start->setAlpha(_reference == nullptr ? 0.4 : 1.0);
	}
}

void PathFinding::refresh()
{
	// The rule's line and its cross are temporary; without this each refresh would add another
	// pair.
	deleteTemps();
	if (_reference != nullptr)
	{
		// Looked up again by id, because the present rule may no longer admit the reference, which
		// is then cleared.
		setStructureIfValid(_reference->id());
	}
	// A rule without a header selects on nothing, so it is discarded. The nested call finds no
	// rule and therefore goes no deeper.
	if (_rule && _rule->header.empty())
	{
		_rule.reset();
		refresh();
		return;
	}
	if (_rule)
	{
		TextButton *line = new TextButton(_rule->desc(), this);
		line->setReturnTag("make_rule");
		line->setRight(0.75, 0.3);
		line->addAltTag("found " + std::to_string(activeInstances().size()) + " molecules");
		addTempObject(line);

		ImageButton *cross = new ImageButton("assets/images/cross.png", this);
		cross->resize(0.06);
		cross->setReturnTag("delete_rule");
		cross->setRight(0.8, 0.3);
		addTempObject(cross);
	}
	enableStart();
}

std::vector<Instance *> PathFinding::activeInstances() const
{
	if (!_rule)
	{
		return _entity->instances();
	}
	std::vector<Instance *> active;
	for (HasMetadata *object : _data->subsetFromRule(*_rule))
	{
		// The subset comes as HasMetadata pointers; an object that is not an Instance is left out.
		if (Instance *instance = dynamic_cast<Instance *>(object))
		{
			active.push_back(instance);
		}
	}
	return active;
}

void PathFinding::makeRule()
{
	// An existing rule is reopened for editing; a new one is made only when there is none.
	if (!_rule)
	{
		_rule.reset(new Rule(Rule::LineSeries));
	}
	// The editor gets raw pointers to the rule and the data, both of which stay owned by this
	// scene.
	AddRule *editor = new AddRule(this, _rule.get(), Metadata::master());
	editor->setData(_data.get());
	editor->show();
}

void PathFinding::deleteRule()
{
	_rule.reset();
	refresh();
}

void PathFinding::getStructure()
{
	ChooseHeader *chooser = new ChooseHeader(this, true);
	chooser->setResponder(this);
	// The set sorts the ids and merges equal ones.
	std::set<std::string> ids;
	for (Instance *instance : activeInstances())
	{
		ids.insert(instance->id());
	}
	chooser->setHeaders(ids);
	chooser->setTitle("Set reference structure");
	chooser->show();
}

void PathFinding::sendObject(std::string tag, void *)
{
	// The tag is the id picked in the chooser.
	setStructureIfValid(tag);
	enableStart();
}

void PathFinding::setStructureIfValid(const std::string &id)
{
	// Cleared first, so an id outside the active subset leaves no reference. If several instances
	// share the id, the first one is taken.
	_reference = nullptr;
	for (Instance *instance : activeInstances())
	{
		if (instance->id() == id)
		{
			_reference = instance;
			break;
		}
	}
	// The button exists only once setup() has run.
	if (_choose != nullptr)
	{
		_choose->setText(_reference != nullptr ? _reference->id() : "choose...");
	}
}

void PathFinding::start()
{
	// Start is inert without a reference, but this check also covers a direct call.
	if (_reference == nullptr)
	{
		return;
	}
	// The entity is told of the reference before the map view is built from it.
	_entity->setReference(_reference);
	MapView *view = new MapView(this, _entity, activeInstances(), _reference);
	view->show();
}

void PathFinding::buttonPressed(std::string tag, Button *button)
{
	if (tag == "make_rule")
	{
		makeRule();
	}
	else if (tag == "delete_rule")
	{
		deleteRule();
	}
	else if (tag == "start")
	{
		start();
	}
	else if (tag == "get_structure")
	{
		getStructure();
	}
	Scene::buttonPressed(tag, button);
}
