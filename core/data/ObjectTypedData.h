// A data set over objects and a typed table in one: the base of the
// torsion, position, B-factor and path data sets. Its object list and its
// table's rows stay in step, and its table link always names its own
// table, in copies and after assignment too.
#ifndef KELVO_DATA_OBJECT_TYPED_DATA_H
#define KELVO_DATA_OBJECT_TYPED_DATA_H

#include "core/data/HasMetadata.h"
#include "core/data/ObjectData.h"
#include "core/data/TypedData.h"

#include <vector>

template <class V, class H>
class ObjectTypedData : public ObjectData, public TypedData<V, H>
{
public:
	explicit ObjectTypedData(int length) : TypedData<V, H>(length)
	{
		_data = this;
	}

	ObjectTypedData(const ObjectTypedData &other)
	: ObjectData(other), TypedData<V, H>(other)
	{
		_data = this;
	}

	ObjectTypedData &operator=(const ObjectTypedData &other)
	{
		ObjectData::operator=(other);
		TypedData<V, H>::operator=(other);
		_data = this;
		return *this;
	}

	/** Adds the object's row under its id; when the table refuses the row
	 *  neither the table nor the objects change. */
	virtual void addMetadataArray(HasMetadata *object, std::vector<V> values)
	{
		this->addArray(object->id(), std::move(values));
		_objects.push_back(object);
	}

	void clearAverages() override
	{
		TypedData<V, H>::clearAverages();
	}

	void rawVectorToCSV(Cluster *cluster, int axis,
	                    std::ostream &out) override
	{
		TypedData<V, H>::rawVectorToCSV(cluster, axis, out);
	}
};

#endif
