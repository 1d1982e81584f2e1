/*
 * Answers questions about a data set's objects and changes the set by editing two things in step:
 * the object list and the table behind `_data`. Position i in `_objects` stands for row i of the
 * table, so each removal here cuts both. Whatever needs the table goes through table(), which
 * refuses to work until a derived class has linked one. Menu and request calls pass straight to
 * the hooks and do nothing while these are empty.
 */
#include "core/data/ObjectData.h"
#include "core/data/HasMetadata.h"
#include "core/data/Rule.h"
#include "core/entities/Instance.h"
#include "core/utils/Data.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>

// The hooks start empty and `_data` starts null, so the deriving class must link its own table
// before table() is used on the copy.
ObjectData::ObjectData(const ObjectData &other)
: _objects(other._objects)
{
}

ObjectData &ObjectData::operator=(const ObjectData &other)
{
	_objects = other._objects;
	editMenuHook = other.editMenuHook;
	requestHook = other.requestHook;
	return *this;
}

Data &ObjectData::table() const
{
	if (_data == nullptr)
	{
		throw std::runtime_error("Data set has no table of its own");
	}
	return *_data;
}

void ObjectData::setSeparateAverage(std::vector<HasMetadata *> list)
{
	Data &data = table();
	// New rows get group 0 and rows already numbered keep theirs. With lastGroup at 2, the chosen
	// rows move to group 3 and the rest stay.
	data.groups.resize(_objects.size(), 0);
	if (list.empty())
	{
		return;
	}

	std::set<HasMetadata *> chosen(list.begin(), list.end());
	data.lastGroup++;
	for (size_t i = 0; i < _objects.size(); i++)
	{
		if (chosen.count(_objects[i]))
		{
			data.groups[i] = data.lastGroup;
		}
	}
}

void ObjectData::setWhiteList(std::vector<HasMetadata *> list)
{
	if (list.empty())
	{
		return;
	}

	std::set<HasMetadata *> allowed(list.begin(), list.end());
	std::vector<HasMetadata *> kept;
	std::vector<int> indices;
	// Walking the objects, not the list, keeps row order and ignores repeats: objects A, B, C, D
	// with list D, B, D give indices 1, 3 and objects B, D.
	for (size_t i = 0; i < _objects.size(); i++)
	{
		if (allowed.count(_objects[i]))
		{
			kept.push_back(_objects[i]);
			indices.push_back(i);
		}
	}

	table().cutVectorsToIndexList(indices);
	_objects = kept;
}

void ObjectData::setWhiteList(std::vector<Instance *> instances)
{
	std::vector<HasMetadata *> list;
	for (Instance *instance : instances)
	{
		if (HasMetadata *object = dynamic_cast<HasMetadata *>(instance))
		{
			list.push_back(object);
		}
	}
	setWhiteList(list);
}

void ObjectData::write_data(std::string filename)
{
	table().write(filename);
}

void ObjectData::clearAverages()
{
	table().clearAverages();
}

bool ObjectData::coversPath(const HasMetadata *start,
                            const HasMetadata *end) const
{
	auto holds = [this](const HasMetadata *o)
	{
		return std::find(_objects.begin(), _objects.end(), o)
		       != _objects.end();
	};
	return holds(start) && holds(end);
}

std::vector<float> ObjectData::numbersForKey(std::string key) const
{
	std::vector<float> numbers;
	for (const HasMetadata *object : _objects)
	{
		KeyValues row = object->metadata(nullptr);
		auto it = row.find(key);
		numbers.push_back(it == row.end()
		                  ? std::numeric_limits<float>::quiet_NaN()
		                  : it->second.number);
	}
	return numbers;
}

std::vector<HasMetadata *> ObjectData::subsetFromRule(const Rule &rule) const
{
	std::vector<HasMetadata *> subset;
	for (HasMetadata *object : _objects)
	{
		if (rule.appliesToObject(object))
		{
			subset.push_back(object);
		}
	}
	return subset;
}

bool ObjectData::purgeObject(HasMetadata *object)
{
	auto it = std::find(_objects.begin(), _objects.end(), object);
	if (it == _objects.end())
	{
		return false;
	}

	// The row goes first because erasing invalidates `it`, from which the row number is taken.
	table().purge(it - _objects.begin());
	_objects.erase(it);
	return true;
}

std::vector<Instance *> ObjectData::asInstances() const
{
	std::vector<Instance *> instances;
	for (HasMetadata *object : _objects)
	{
		instances.push_back(dynamic_cast<Instance *>(object));
	}
	return instances;
}

int ObjectData::numGroups() const
{
	return table().lastGroup;
}

void ObjectData::rawVectorToCSV(Cluster *cluster, int axis, std::ostream &out)
{
	table().rawVectorToCSV(cluster, axis, out);
}

void ObjectData::editMenu(Axes *axes, Menu *menu)
{
	if (editMenuHook)
	{
		editMenuHook(axes, menu);
	}
}

void ObjectData::doRequest(Axes *axes, const std::string &request)
{
	if (requestHook)
	{
		requestHook(axes, request);
	}
}
