#ifndef KELVO_INTERFACE_H
#define KELVO_INTERFACE_H

#include "core/entities/Interaction.h"

#include <string>
#include <vector>

class Instance;

/** The close contacts between two instances of one model, in the order
 *  found; the left instance's atoms come first in each. Does not own the
 *  instances. */
class Interface
{
public:
	Interface(Instance *left, Instance *right) : _left(left), _right(right) {}

	void addInteraction(const Interaction &interaction)
	{ _interactions.push_back(interaction); }
	const std::vector<Interaction> &interactions() const
	{ return _interactions; }
	Instance *left() const { return _left; }
	Instance *right() const { return _right; }

	/** "L to R: " then every contact followed by ", ", and a line end. */
	std::string desc() const;

private:
	std::vector<Interaction> _interactions;
	Instance *_left;
	Instance *_right;
};

#endif
