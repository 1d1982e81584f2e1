// The point cloud of one decomposition of one data set: a point per
// molecule at its place in the Kelvo space, icons and colours from the
// display rules, the molecules' selection, a floating label for the
// molecule under the mouse, and clicks passed on to the Kelvo-space scene.
//
// Main thread only, except the inversion thread, which computes the
// decomposition's inverse (under the decomposition's own lock) and touches
// nothing of the cloud but its version number and flag. Whoever changes
// the data set or redoes the decomposition waits for it first
// (waitForInvert); the destructor does too.
#ifndef KELVO_SCENES_KSPACE_CLUSTERVIEW_H
#define KELVO_SCENES_KSPACE_CLUSTERVIEW_H

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "scenes/kspace/PointyView.h"

class ClusterSVD;
class ConfSpaceView;
class FloatingText;
class HasMetadata;
class ObjectData;
class Rule;

class ClusterView : public PointyView
{
public:
	ClusterView();
	virtual ~ClusterView();

	void setCluster(ClusterSVD *cluster, ObjectData *data);
	virtual void makePoints();
	virtual void updatePoints();

	void applyRule(const Rule &rule);
	void applyChangeIcon(const Rule &rule);
	void applyVaryColour(const Rule &rule);
	void applySelected();
	void clearRuleMembers()
	{
		_members.clear();
	}

	virtual void selected(int point, bool inverse);
	virtual bool selectable() const
	{
		return true;
	}
	void deselect();
	std::vector<HasMetadata *> selectedMembers() const;
	// The molecules a change-icon rule marked when rules were last applied.
	std::vector<HasMetadata *> membersForRule(const Rule *rule) const;

	void prioritiseMetadata(std::string key);

	virtual void click(bool left);
	virtual void interacted(int point, bool hover, bool left);

	// Starts the inverse of a changed decomposition in the background.
	void additionalJobs();
	void waitForInvert();
	static void invertSVD(ClusterView *view);

	void setScene(ConfSpaceView *scene)
	{
		_scene = scene;
	}

	ConfSpaceView *scene() const
	{
		return _scene;
	}

	ClusterSVD *cluster() const
	{
		return _cluster;
	}

	ObjectData *data() const
	{
		return _data;
	}

	// The molecule a point stands for, or null.
	HasMetadata *molecule(int point) const;

	FloatingText *label() const
	{
		return _label;
	}
protected:
	// Where the layout puts row i, and how many rows it has; an edition
	// with layouts of its own draws from those.
	virtual glm::vec3 layoutPoint(int row) const;
	virtual size_t layoutRows() const;
	// Runs on the inversion thread: inverts what changed since last time.
	virtual void invertLayouts();
private:
	void removeLabel();

	ClusterSVD *_cluster = nullptr;
	FloatingText *_label = nullptr;
	ConfSpaceView *_scene = nullptr;
	std::map<const Rule *, std::vector<HasMetadata *> > _members;
	std::map<int, int> _point2Molecule;
	std::unique_ptr<std::thread> _invert;
	std::atomic<bool> _finishedInverting{true};
	ObjectData *_data = nullptr;
	int _lastVersion = 0;
};

#endif
