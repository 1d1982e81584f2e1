// One node of the tree of Kelvo spaces of an entity and data kind. The
// root holds every molecule of the entity; a child holds a subset made from
// a display rule, a range of a rule's values or a hand selection. Each owns
// its copy of the data set, its decomposition, its point cloud and, once a
// reference molecule is chosen, its axes. Items live in a saved-space
// record, so they outlive the scene that shows them. Main thread only; the
// root's data set is read and written out on workers that are joined
// before the call that starts them returns.
#ifndef KELVO_SCENES_KSPACE_KELVOSPACEITEM_H
#define KELVO_SCENES_KSPACE_KELVOSPACEITEM_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data/HasMetadata.h"
#include "core/data/Item.h"
#include "scenes/kspace/AxisRequests.h"
#include "scenes/kspace/ConfType.h"
#include "toolkit/ButtonResponder.h"
#include "toolkit/Responder.h"

class Axes;
class ClusterSVD;
class ClusterView;
class ConfSpaceView;
class Entity;
class Metadata;
class ObjectData;
class Rule;
class TextEntry;

class KelvoSpaceItem : public Item, public ButtonResponder,
                       public Responder<HasMetadata>
{
public:
	explicit KelvoSpaceItem(Entity *entity);
	virtual ~KelvoSpaceItem();

	virtual std::string displayName() const;
	virtual Menu *rightClickMenu();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void sendObject(std::string tag, void *object);

	void makeView(ConfSpaceView *scene);
	void setConfView(ConfSpaceView *scene);
	void allocateView();
	void calculateCluster();
	void setResponders();
	void prepareCluster();
	// A new data set of the item's kind; throws without an entity.
	ObjectData *appropriateStartingGroup();
	// Reads the starting data set on a worker while `meanwhile` runs on
	// this thread, for prepareCluster to take (and write out) in place of
	// reading it. A failed read is left for prepareCluster to redo and
	// report.
	void readStartingGroup(const std::function<void()> &meanwhile);
	void attachExisting(ConfSpaceView *scene);
	void clusterIfNeeded();

	KelvoSpaceItem *kelvoSpaceItem(int i);
	KelvoSpaceItem *branchFromRule(const Rule *rule, bool inverse);
	KelvoSpaceItem *branchFromRuleRange(const Rule *rule, float min,
	                                    float max);
	KelvoSpaceItem *makeGroupFromSelected(bool inverse);
	KelvoSpaceItem *newFrom(std::vector<HasMetadata *> &members,
	                        std::string title);
	void inheritAxis(KelvoSpaceItem *parent);
	Axes *createReference(HasMetadata *molecule);
	void deleteAxes();

	void changeMetadata();
	void handleMetadataTag(const std::string &rest, TextEntry *entry);
	// A table with one row per molecule: its id under "instance" and the
	// key with the value. The caller owns it.
	Metadata *setMetadata(const std::string &key, const std::string &value);

	size_t selectedCount() const;
	int separateAverageCount() const;
	void purgeHasMetadata(HasMetadata *molecule);

	// Where the root writes its data set: the entity's name made safe for a
	// file name, "_", the kind's word and ".csv", in the working folder.
	std::string csvFilename() const;

	ObjectData *data() const
	{
		return _data.get();
	}

	// Takes the data set (path spaces bring their own).
	void setData(ObjectData *data);

	ClusterSVD *cluster() const
	{
		return _cluster.get();
	}

	ClusterView *view() const
	{
		return _view.get();
	}

	Axes *axes() const
	{
		return _axes.get();
	}

	Entity *entity() const
	{
		return _entity;
	}

	ConfSpaceView *scene() const
	{
		return _scene;
	}

	kelvo::ConfType kind() const
	{
		return _kind;
	}

	void setKind(kelvo::ConfType kind)
	{
		_kind = kind;
	}

	Metadata *metadataSource() const
	{
		return _metadata;
	}

	void setMetadataSource(Metadata *metadata)
	{
		_metadata = metadata;
	}

	const std::string &title() const
	{
		return _title;
	}

	void setTitle(const std::string &title)
	{
		_title = title;
	}

	bool mustCluster() const
	{
		return _mustCluster;
	}

	void markForClustering()
	{
		_mustCluster = true;
	}

	// Roots are made by a scene or an opener, children by newFrom; a
	// deleted child has no parent but is no root.
	bool isRoot() const
	{
		return !_isChild;
	}
private:
	void clusterWhileWriting();

	std::unique_ptr<ObjectData> _data;
	std::unique_ptr<ClusterView> _view;
	std::unique_ptr<ClusterSVD> _cluster;
	std::unique_ptr<Axes> _axes;
	Entity *_entity = nullptr;
	ConfSpaceView *_scene = nullptr;
	std::string _key;
	std::string _value;
	bool _mustCluster = true;
	// The root's data set is still to be written to its table file.
	bool _unwritten = false;
	std::string _title;
	kelvo::ConfType _kind = kelvo::Torsions;
	Metadata *_metadata = nullptr;
	bool _respondersSet = false;
	bool _isChild = false;
};

// A heap copy of a data set, for a space of its own, with the axis menu
// entries and requests of its kind.
template <class T>
ObjectData *prepareCopy(const T &data)
{
	T *copy = new T(data);
	copy->editMenuHook = editMenu(copy);
	copy->requestHook = doRequest(copy);
	return copy;
}

#endif
