// Three direction arrows drawn from a reference molecule's point in a
// Kelvo space. Each starts as one displayed axis of the decomposition; the
// user may turn one towards another molecule, flip it, put it back, or let
// a run-and-tumble search find the direction along which the molecules'
// places correlate best with a metadata key.
//
// Main thread only, except the direction search: it runs on the axes' own
// thread over a copy of the points and of the key's values taken when it
// starts, and hands every change of the arrows and the scene's information
// line to the main thread as jobs queued on the axes. A new search, stop()
// and the destructor join the running one first.
#ifndef KELVO_SCENES_KSPACE_AXES_H
#define KELVO_SCENES_KSPACE_AXES_H

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "core/utils/RunsEngine.h"
#include "toolkit/ButtonResponder.h"
#include "toolkit/IndexResponder.h"

class ChemotaxisEngine;
class ClusterSVD;
class ConfSpaceView;
class HasMetadata;
class ObjectData;

class Axes : public IndexResponder, public ButtonResponder, public RunsEngine
{
public:
	// The reference may be null: the arrows then start at the origin.
	Axes(ObjectData *data, ClusterSVD *cluster, HasMetadata *reference);
	virtual ~Axes();

	virtual void buttonPressed(std::string tag, Button *button);
	virtual int parameterCount()
	{
		return 3;
	}
	// Scores one trial direction (search thread).
	virtual int sendJob(const std::vector<float> &v);

	void prepareAxes();
	void refreshAxes();
	void reorient(int axis, HasMetadata *target);
	void reflect(int axis);
	void takeOldAxes(Axes *old);
	std::string titleForAxis(int axis) const;
	void indicesOfObjectsPointedAt(int &reference, int &target, int axis) const;
	std::vector<float> getMappedVector(int axis) const;

	virtual size_t requestedIndices()
	{
		return 3;
	}
	virtual void reindex();
	virtual void interacted(int axis, bool hover, bool left);
	virtual bool mouseOver();
	virtual void unMouseOver();
	virtual void click(bool left);
	virtual bool selectable() const
	{
		return false;
	}
	// Reads the shaders and the arrow picture on the first draw, so the
	// arrows can be built without a drawing context.
	virtual void initialisePrograms();

	void assembleMenu();
	void backgroundPrioritise(std::string key);
	void stop();

	void setScene(ConfSpaceView *scene)
	{
		_scene = scene;
	}

	ConfSpaceView *scene() const
	{
		return _scene;
	}

	HasMetadata *reference() const
	{
		return _reference;
	}

	ObjectData *data() const
	{
		return _data;
	}

	ClusterSVD *cluster() const
	{
		return _cluster;
	}

	int currentAxis() const
	{
		return _currentAxis;
	}

	void setCurrentAxis(int axis)
	{
		_currentAxis = axis;
	}

	const glm::vec3 &direction(int axis) const
	{
		return _dirs[axis];
	}

	HasMetadata *target(int axis) const
	{
		return _targets[axis];
	}

	bool changed(int axis) const
	{
		return _changed[axis];
	}

	bool searching() const
	{
		return _worker != nullptr;
	}

	// The best correlation of the last finished search.
	float lastCorrelation() const
	{
		return _lastCorrelation;
	}
private:
	int indexOf(HasMetadata *object) const;
	glm::vec3 origin() const;
	void prioritiseDirection(std::string key);

	ObjectData *_data = nullptr;
	ClusterSVD *_cluster = nullptr;
	HasMetadata *_reference = nullptr;
	ConfSpaceView *_scene = nullptr;
	int _currentAxis = -1;
	HasMetadata *_targets[3] = {nullptr, nullptr, nullptr};
	bool _changed[3] = {false, false, false};
	std::vector<glm::vec3> _dirs;
	std::string _key;

	// What the search works on, fixed when it starts (main thread), then
	// read by the search thread alone.
	struct Search
	{
		std::vector<glm::vec3> points;
		std::vector<float> values;
		glm::vec3 start = glm::vec3(1, 0, 0);
		int axis = -1;
	};
	Search _search;
	std::unique_ptr<std::thread> _worker;
	std::unique_ptr<ChemotaxisEngine> _engine;
	float _lastCorrelation = 0;
};

#endif
