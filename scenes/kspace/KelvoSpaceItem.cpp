/*
 * Keeps a space's data set, decomposition, cloud and axes in step, and grows the tree by copying a
 * data set and limiting the copy to chosen molecules. To be shown, an item goes through
 * attachExisting, which builds what is absent, runs the decomposition if _mustCluster is set and
 * hands the item to the scene. The cluster, cloud and axes are built on pointers to the data set,
 * so the order of making and freeing them matters. The cloud's inversion thread works on the same
 * table, so the code waits for it before decomposing, copying or purging.
 */
#include "scenes/kspace/KelvoSpaceItem.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/data/Metadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/utils/ClusterSVD.h"
#include "scenes/MetadataView.h"
#include "scenes/edition.h"
#include "scenes/kspace/Axes.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "toolkit/AskForText.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/TextEntry.h"

namespace
{
	std::string one_decimal(float v)
	{
		std::ostringstream s;
		s << std::fixed << std::setprecision(1) << v;
		return s.str();
	}

	Data *table_of(ObjectData *data)
	{
		return dynamic_cast<Data *>(data);
	}
}

KelvoSpaceItem::KelvoSpaceItem(Entity *entity) : _entity(entity)
{
	_title = "All molecules in " + (entity ? entity->name() : std::string());
	setName(_title);
	// Its line in the tree shows the space when clicked.
	selectable = true;
}

// Messages and the scene are cut off first, then the background work is ended, and only then are
// the parts freed, users before what they use. The explicit resets matter: by declaration order
// the cluster would be destroyed before the view that holds a pointer to it.
KelvoSpaceItem::~KelvoSpaceItem()
{
	detachFromSenders();
	if (_scene != nullptr)
	{
		_scene->forgetItem(this);
	}
	if (_view)
	{
		_view->waitForInvert();
	}
	if (_axes)
	{
		_axes->stop();
	}
	_axes.reset();
	_view.reset();
	_cluster.reset();
	_data.reset();
}

// A child shows its size, as in "hand selected (12)", counting 0 while it has no data set; a root
// shows its title alone.
std::string KelvoSpaceItem::displayName() const
{
	if (isRoot())
	{
		return _title;
	}
	size_t n = _data ? _data->objects().size() : 0;
	return _title + " (" + std::to_string(n) + ")";
}

Menu *KelvoSpaceItem::rightClickMenu()
{
	Menu *menu = new Menu(_scene, this, "");
	if (!isRoot())
	{
		menu->addOption("delete", "delete");
		menu->addOption("set metadata", "set_metadata");
	}
	return menu;
}

void KelvoSpaceItem::buttonPressed(std::string tag, Button *button)
{
	std::string rest = Button::tagEnd(tag, "metadata_");
	if (!rest.empty())
	{
		handleMetadataTag(rest, dynamic_cast<TextEntry *>(button));
	}
	else if (tag == "set_metadata")
	{
		changeMetadata();
	}
	else if (tag == "delete" && !isRoot())
	{
		ConfSpaceView *scene = _scene;
		if (scene != nullptr)
		{
			// Told before the deletion, while parent() still names the space to fall back on.
			scene->itemGoing(this,
			                 dynamic_cast<KelvoSpaceItem *>(parent()));
		}
		deleteItem();
		if (scene != nullptr)
		{
			scene->showCurrentCluster();
		}
	}
	// Kept as the last statement: no member is used after it, which matters if this item is among
	// the deletions.
	Item::resolveDeletions();
}

void KelvoSpaceItem::sendObject(std::string tag, void *object)
{
	if (tag == "purge")
	{
		purgeHasMetadata(static_cast<HasMetadata *>(object));
	}
}

// Takes ownership of the table. The old decomposition refers to the replaced one, so it is dropped
// and calculateCluster will build another. Clearing _unwritten keeps a table supplied this way
// from being written out as CSV.
void KelvoSpaceItem::setData(ObjectData *data)
{
	_data.reset(data);
	_cluster.reset();
	_mustCluster = true;
	_unwritten = false;
}

std::string KelvoSpaceItem::csvFilename() const
{
	std::string word = kelvo::conf_word(_kind);
	if (_entity == nullptr)
	{
		return word + ".csv";
	}
	return safe_file_name(_entity->name()) + "_" + word + ".csv";
}

void KelvoSpaceItem::makeView(ConfSpaceView *scene)
{
	setConfView(scene);
	allocateView();
	calculateCluster();
	attachExisting(scene);
}

// Walks the whole subtree, because items outlive a scene and each one, like its view and axes,
// keeps its own pointer to it.
void KelvoSpaceItem::setConfView(ConfSpaceView *scene)
{
	_scene = scene;
	if (_view)
	{
		_view->setScene(scene);
	}
	if (_axes)
	{
		_axes->setScene(scene);
	}
	for (Item *child : children())
	{
		KelvoSpaceItem *k = dynamic_cast<KelvoSpaceItem *>(child);
		if (k != nullptr)
		{
			k->setConfView(scene);
		}
	}
}

void KelvoSpaceItem::allocateView()
{
	if (!_view)
	{
		const auto &make = edition_hooks().clusterView;
		_view.reset(make ? make() : new ClusterView());
		_view->setScene(_scene);
	}
}

// Registers this item with the entity's instances so that a "purge" arrives at sendObject.
// calculateCluster does this for roots only; children learn of a purge through the recursion in
// purgeHasMetadata. The flag stops a second registration.
void KelvoSpaceItem::setResponders()
{
	if (_entity == nullptr || _respondersSet)
	{
		return;
	}
	for (Instance *instance : _entity->instances())
	{
		instance->setResponder(this);
	}
	_respondersSet = true;
}

void KelvoSpaceItem::calculateCluster()
{
	if (_cluster)
	{
		return;
	}
	if (isRoot() && _entity != nullptr)
	{
		setResponders();
	}
	prepareCluster();
}

ObjectData *KelvoSpaceItem::appropriateStartingGroup()
{
	if (_entity == nullptr)
	{
		throw std::runtime_error("Can't produce starting group - no group, "
		                         "no entity");
	}
	switch (_kind)
	{
	case kelvo::Positions:
		return prepareCopy(_entity->makePositionalDataGroup());
	case kelvo::Torsions:
		return prepareCopy(_entity->makeTorsionDataGroup(false));
	// Paths also ends up here, so a path space relies on setData having been called before
	// prepareCluster.
	default:
		return prepareCopy(_entity->makeBFactorGroup(false));
	}
}

void KelvoSpaceItem::readStartingGroup(const std::function<void()> &meanwhile)
{
	std::unique_ptr<ObjectData> table;
	std::thread reader([this, &table]
	{
		try
		{
			table.reset(appropriateStartingGroup());
		}
		catch (...)
		{
			// prepareCluster reads again and reports what fails.
		}
	});
	try
	{
		meanwhile();
	}
	catch (...)
	{
		// The worker writes to a local of this function, and destroying a thread that has not been
		// joined ends the program, so the join comes before the exception leaves.
		reader.join();
		throw;
	}
	reader.join();
	// The worker fills only the local table; the members change here, on the calling thread. After
	// a failed read the table is null and the item stays as it was.
	if (table)
	{
		_data = std::move(table);
		_cluster.reset();
		_mustCluster = true;
		_unwritten = !edition_hooks().spaceItemClustered;
	}
}

// Builds the decomposition object without running it: _mustCluster leaves that to clusterIfNeeded.
// A table that is already there, from readStartingGroup, setData or newFrom, is used as it is.
void KelvoSpaceItem::prepareCluster()
{
	allocateView();
	if (!_data)
	{
		_data.reset(appropriateStartingGroup());
		// Written while the decomposition runs (clusterIfNeeded).
		_unwritten = !edition_hooks().spaceItemClustered;
	}
	_cluster.reset(new ClusterSVD(table_of(_data.get())));
	_mustCluster = true;
	_view->setCluster(_cluster.get(), _data.get());
}

void KelvoSpaceItem::clusterIfNeeded()
{
	if (!_mustCluster || !_cluster)
	{
		return;
	}
	// The decomposition rewrites the table's differences, which the inversion thread may still be
	// using.
	_view->waitForInvert();
	clusterWhileWriting();
	if (edition_hooks().spaceItemClustered)
	{
		edition_hooks().spaceItemClustered(this);
	}
	_view->setCluster(_cluster.get(), _data.get());
	if (_axes)
	{
		_axes->refreshAxes();
	}
	// Cleared last, so that if the decomposition throws, the flag stays set and the next call
	// tries again.
	_mustCluster = false;
}

// Writing only reads the rows and headers, and the decomposition only
// rewrites the table's differences and comparables: the root's table goes
// out on a worker while the decomposition runs here.
void KelvoSpaceItem::clusterWhileWriting()
{
	if (!_unwritten)
	{
		_cluster->cluster();
		return;
	}
	// Cleared before the attempt, so a write that fails is reported once and not repeated by a
	// later decomposition.
	_unwritten = false;
	std::exception_ptr failed;
	std::thread writer([this, &failed]
	{
		try
		{
			_data->write_data(csvFilename());
		}
		catch (...)
		{
			// An exception leaving a thread's function would end the program, so it is carried
			// over and rethrown after the join. If the decomposition fails as well, its exception
			// is the one the caller sees.
			failed = std::current_exception();
		}
	});
	try
	{
		_cluster->cluster();
	}
	catch (...)
	{
		writer.join();
		throw;
	}
	writer.join();
	if (failed)
	{
		std::rethrow_exception(failed);
	}
}

void KelvoSpaceItem::attachExisting(ConfSpaceView *scene)
{
	setConfView(scene);
	allocateView();
	if (!_cluster)
	{
		calculateCluster();
	}
	// Only when a decomposition is due are the shown cloud and axes taken off before the work
	// starts; showItem then puts this item's in their place.
	if (_mustCluster && scene != nullptr)
	{
		scene->detachShown();
	}
	clusterIfNeeded();
	if (scene != nullptr)
	{
		scene->showItem(this);
	}
	_view->additionalJobs();
}

KelvoSpaceItem *KelvoSpaceItem::kelvoSpaceItem(int i)
{
	if (i < 0 || (size_t)i >= childCount())
	{
		return nullptr;
	}
	return dynamic_cast<KelvoSpaceItem *>(child(i));
}

// An assigned rule matches any non-empty value, other rules only their exact headervalue.
// Molecules lacking the header differ too: for an assigned rule they count as empty and fall into
// the inverse, otherwise they join neither group. With headervalue "a" and molecules holding "a",
// "b" and nothing, the group is the first, the inverse the second, and the third is in neither.
KelvoSpaceItem *KelvoSpaceItem::branchFromRule(const Rule *rule, bool inverse)
{
	std::vector<HasMetadata *> members;
	for (HasMetadata *m : _data->objects())
	{
		KeyValues row = m->metadata(_metadata);
		auto it = row.find(rule->header);
		if (it == row.end() && !rule->assigned)
		{
			continue;
		}
		std::string text = (it == row.end()) ? "" : it->second.text;
		bool hit = rule->assigned ? !text.empty()
		                          : text == rule->headervalue;
		if (hit != inverse)
		{
			members.push_back(m);
		}
	}
	std::string title = (inverse ? "NOT " : "") + rule->exactDesc();
	return newFrom(members, title);
}

KelvoSpaceItem *KelvoSpaceItem::branchFromRuleRange(const Rule *rule,
                                                    float min, float max)
{
	std::vector<HasMetadata *> members;
	for (HasMetadata *m : _data->objects())
	{
		KeyValues row = m->metadata(_metadata);
		auto it = row.find(rule->header);
		if (it == row.end())
		{
			continue;
		}
		float v = it->second.number;
		// Both ends belong to the range, and a NaN fails the comparisons and is left out. The test
		// uses the full values while the title rounds them: limits 1.26 and 2 read "from 1.3 to
		// 2.0", yet 1.26 itself is included.
		if (v >= min && v <= max)
		{
			members.push_back(m);
		}
	}
	std::string title = rule->header + " from " + one_decimal(min) + " to " +
	                    one_decimal(max);
	return newFrom(members, title);
}

KelvoSpaceItem *KelvoSpaceItem::makeGroupFromSelected(bool inverse)
{
	std::vector<HasMetadata *> members;
	for (HasMetadata *m : _data->objects())
	{
		if (m->isSelected() != inverse)
		{
			members.push_back(m);
		}
	}
	return newFrom(members, inverse ? "hand selected inverse"
	                                : "hand selected");
}

KelvoSpaceItem *KelvoSpaceItem::newFrom(std::vector<HasMetadata *> &members,
                                        std::string title)
{
	// The inversion thread reworks the table's differences as it goes.
	if (_view)
	{
		_view->waitForInvert();
	}
	ObjectData *copy = nullptr;
	// The copy is made through the concrete type so that prepareCopy attaches the hooks of that
	// kind; _kind must therefore match the class of _data.
	if (_kind == kelvo::Positions)
	{
		copy = prepareCopy(*dynamic_cast<PositionData *>(_data.get()));
	}
	else if (_kind == kelvo::Torsions)
	{
		copy = prepareCopy(*dynamic_cast<TorsionData *>(_data.get()));
	}
	else if (_kind == kelvo::BFactors)
	{
		copy = prepareCopy(*dynamic_cast<BFactorData *>(_data.get()));
	}
	else
	{
		throw std::runtime_error("Groups of this kind of space cannot be "
		                         "made yet");
	}

	// A white list naming nobody keeps everybody: an empty group stays
	// empty instead.
	if (members.empty())
	{
		copy->setWhiteList(std::vector<HasMetadata *>{nullptr});
	}
	else
	{
		copy->setWhiteList(members);
	}

	KelvoSpaceItem *item = new KelvoSpaceItem(_entity);
	// Set before calculateCluster, which would otherwise treat the child as a root and register it
	// with the instances.
	item->_isChild = true;
	item->_kind = _kind;
	item->_metadata = _metadata;
	item->_title = title;
	item->setName(title);
	item->_data.reset(copy);
	addItem(item);
	item->setConfView(_scene);
	item->allocateView();
	item->calculateCluster();
	item->attachExisting(_scene);
	item->inheritAxis(this);
	return item;
}

// A child takes over axes only in a torsion space, and only if the parent's reference molecule is
// among its own members. Otherwise it starts without axes until createReference is called.
void KelvoSpaceItem::inheritAxis(KelvoSpaceItem *parent)
{
	if (_kind != kelvo::Torsions || parent == nullptr || !parent->_axes)
	{
		return;
	}
	HasMetadata *reference = parent->_axes->reference();
	const std::vector<HasMetadata *> &mine = _data->objects();
	if (std::find(mine.begin(), mine.end(), reference) == mine.end())
	{
		return;
	}
	_axes.reset(new Axes(_data.get(), _cluster.get(), reference));
	_axes->setScene(_scene);
	_axes->takeOldAxes(parent->_axes.get());
}

// The old axes are taken off the scene and stopped first, but kept alive until the new ones have
// taken over from them. On the first call there are none, and takeOldAxes is given null.
Axes *KelvoSpaceItem::createReference(HasMetadata *molecule)
{
	std::unique_ptr<Axes> old = std::move(_axes);
	if (old && _scene != nullptr)
	{
		_scene->detachAxes(old.get());
	}
	if (old)
	{
		old->stop();
	}
	_axes.reset(new Axes(_data.get(), _cluster.get(), molecule));
	_axes->setScene(_scene);
	_axes->takeOldAxes(old.get());
	old.reset();
	if (_scene != nullptr)
	{
		_scene->attachAxes(_axes.get());
	}
	return _axes.get();
}

void KelvoSpaceItem::deleteAxes()
{
	if (!_axes)
	{
		return;
	}
	// The scene only borrows the axes, so it has to let go of them before they are freed.
	if (_scene != nullptr)
	{
		_scene->detachAxes(_axes.get());
	}
	_axes.reset();
}

void KelvoSpaceItem::changeMetadata()
{
	if (_scene == nullptr)
	{
		return;
	}
	_scene->setModal(new AskForText(_scene, "Metadata key to enter:",
	                                "metadata_key", this, TextEntry::Anything));
}

// Second half of an exchange begun by changeMetadata: the "key" answer is stored and opens the
// dialog for the value, and the "value" answer builds the table from both. A blank answer, or a
// missing entry, ends it with a message if there is a scene.
void KelvoSpaceItem::handleMetadataTag(const std::string &rest,
                                       TextEntry *entry)
{
	std::string text = entry ? entry->_scratch : std::string();
	if (rest == "key")
	{
		_key = text;
		if (_scene == nullptr)
		{
			return;
		}
		if (_key.empty())
		{
			_scene->setModal(new BadChoice(_scene, "Metadata key is blank, "
			                               "cannot assign."));
			return;
		}
		_scene->setModal(new AskForText(_scene, "Metadata value to enter:",
		                                "metadata_value", this,
		                                TextEntry::Anything));
	}
	else if (rest == "value")
	{
		_value = text;
		if (_value.empty())
		{
			if (_scene != nullptr)
			{
				_scene->setModal(new BadChoice(_scene, "Metadata value is "
				                               "blank, cannot assign."));
			}
			return;
		}
		// Held here until the view takes it, so that without a scene the table is freed on return.
		std::unique_ptr<Metadata> table(setMetadata(_key, _value));
		_key.clear();
		_value.clear();
		if (_scene != nullptr)
		{
			// The view owns the table.
			show_metadata(_scene, table.release());
		}
	}
}

Metadata *KelvoSpaceItem::setMetadata(const std::string &key,
                                      const std::string &value)
{
	Metadata *table = new Metadata();
	for (HasMetadata *m : _data->objects())
	{
		KeyValues row;
		// The earlier edition names the molecule under its older key.
		row[edition_hooks().earlierScenes ? "molecule" : "instance"] = Value(m->id());
		row[key] = Value(value);
		table->addKeyValues(row, true);
	}
	return table;
}

size_t KelvoSpaceItem::selectedCount() const
{
	size_t n = 0;
	for (HasMetadata *m : _data ? _data->objects()
	                            : std::vector<HasMetadata *>())
	{
		n += m->isSelected() ? 1 : 0;
	}
	return n;
}

int KelvoSpaceItem::separateAverageCount() const
{
	return _data ? _data->numGroups() : 0;
}

// Removes the molecule from this space and all those below it. Nothing is decomposed here: a
// changed space is only marked, and clusterIfNeeded does the work when it is next shown.
void KelvoSpaceItem::purgeHasMetadata(HasMetadata *molecule)
{
	if (_data)
	{
		if (_view)
		{
			_view->waitForInvert();
		}
		if (_data->purgeObject(molecule))
		{
			_mustCluster = true;
		}
		std::vector<HasMetadata *> rest = _data->objects();
		// A space that has lost its last molecule skips this, since an empty white list would let
		// everybody in.
		if (!rest.empty())
		{
			_data->setWhiteList(rest);
		}
	}
	for (Item *child : children())
	{
		KelvoSpaceItem *k = dynamic_cast<KelvoSpaceItem *>(child);
		if (k != nullptr)
		{
			k->purgeHasMetadata(molecule);
		}
	}
}
