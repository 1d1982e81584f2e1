// Base of every data set whose rows belong to objects (molecules, paths,
// loop conformers). It keeps the objects in row order, in step with the
// rows of its own typed table (reached through `_data`), answers questions
// about them through their metadata, narrows the set to a white list,
// makes separate average groups, and carries the two hooks through which
// Kelvo-space axes add menu entries of the data kind.
//
// The objects are not owned: an owner that discards one first removes it
// with purgeObject. A concrete data set derives from ObjectTypedData,
// which points `_data` at its own table, also in copies. One thread at a
// time.
#ifndef KELVO_DATA_OBJECT_DATA_H
#define KELVO_DATA_OBJECT_DATA_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class Axes;
class Cluster;
class Data;
class HasMetadata;
class Instance;
class Menu;
class Rule;

class ObjectData
{
public:
	virtual ~ObjectData() = default;

	/** Makes one more average group of the listed objects (after giving
	 *  every row a group number); an empty list only does the former. */
	virtual void setSeparateAverage(std::vector<HasMetadata *> objects);
	/** Keeps only the listed objects and their rows, in their order; an
	 *  empty list changes nothing. Clears averages and groups. */
	virtual void setWhiteList(std::vector<HasMetadata *> objects);
	virtual void setWhiteList(std::vector<Instance *> instances);
	virtual void write_data(std::string filename);
	/** Heading line of the data set's single-axis CSV. */
	virtual std::string csvFirstLine() = 0;
	virtual void clearAverages();

	/** True when both ends of a path are objects of this data set. */
	bool coversPath(const HasMetadata *start, const HasMetadata *end) const;
	/** Per object, the number of its metadata value under the key from its
	 *  default table, or NaN where its row lacks the key. */
	std::vector<float> numbersForKey(std::string key) const;
	std::vector<HasMetadata *> subsetFromRule(const Rule &rule) const;
	/** Removes the object and its row; false when it is not here. */
	bool purgeObject(HasMetadata *object);
	/** The objects as instances, null for an object that is no instance. */
	std::vector<Instance *> asInstances() const;
	int numGroups() const;
	void rawVectorToCSV(Cluster *cluster, int axis, std::ostream &out);
	void editMenu(Axes *axes, Menu *menu);
	void doRequest(Axes *axes, const std::string &request);

	const std::vector<HasMetadata *> &objects() const { return _objects; }

	/** Empty unless the Kelvo-space scenes set them; copies start empty. */
	std::function<void(Axes *, Menu *)> editMenuHook;
	std::function<void(Axes *, const std::string &)> requestHook;

protected:
	ObjectData() {}
	/** Copies the objects, not the hooks; `_data` is left for the copy's
	 *  own table to fill. */
	ObjectData(const ObjectData &other);
	/** Copies the objects and the hooks; `_data` stays this one's own. */
	ObjectData &operator=(const ObjectData &other);

	Data &table() const;

	Data *_data = nullptr;
	std::vector<HasMetadata *> _objects;
};

#endif
