#ifndef KELVO_INTERACTION_H
#define KELVO_INTERACTION_H

#include <string>
#include <vector>

class Atom;

/** One close contact: the descriptions of two atoms and their distance.
 *  Keeps no atom pointer, so it outlives the model's atoms. */
class Interaction
{
public:
	Interaction(Atom *first, Atom *second);

	const std::vector<std::string> &descriptions() const { return _descs; }
	float distance() const { return _distance; }
	void setDistance(float distance) { _distance = distance; }

	/** A-LYS45:NZ:B-HEM201:O1A:2.87 */
	std::string desc() const;

private:
	std::vector<std::string> _descs;
	float _distance = 0;
};

#endif
