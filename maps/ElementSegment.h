// A segment for one chemical element: its scale holds the element's X-ray
// scattering factor at each voxel's frequency, so that after calculateMap
// it holds the element's share of the structure factors.
#ifndef KELVO_MAPS_ELEMENTSEGMENT_H
#define KELVO_MAPS_ELEMENTSEGMENT_H

#include "maps/QuickSegment.h"

#include <string>

class ElementSegment : public QuickSegment
{
public:
	ElementSegment() {}

	// Size, edge and origin must be final. Throws for an element the
	// element library has no factors for.
	void setElement(std::string symbol);

	const std::string &elementSymbol() const { return _element; }

private:
	std::string _element;
};

#endif
