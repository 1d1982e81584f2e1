// Base of every object that has a metadata row and can be a row of a data
// set: instances, models, paths, loop conformers. It tells its views what
// happened through its responders, and carries the user's selection.
#ifndef KELVO_DATA_HAS_METADATA_H
#define KELVO_DATA_HAS_METADATA_H

#include "core/data/Value.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <string>

class Metadata;

class HasMetadata : public HasResponder<Responder<HasMetadata> >
{
public:
	virtual ~HasMetadata() = default;

	/** The object's row as read from source; a null source means the
	 *  object's default table. The base has no row. */
	virtual KeyValues metadata(Metadata *source) const
	{
		return KeyValues();
	}

	/** Names the object's row in a data set. */
	virtual std::string id() const = 0;
	/** Whether a Kelvo-space view draws a point for the object. */
	virtual bool displayable() const = 0;

	/** Picked by the user in a Kelvo-space view; every view of the object
	 *  shows it so. Main thread only. */
	bool isSelected() const { return _selected; }
	void setSelected(bool selected) { _selected = selected; }

private:
	bool _selected = false;
};

#endif
