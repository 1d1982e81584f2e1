// The base of handlers that lay a grid over an atom group: the thread
// count, the grid spacing and the padded box around the atoms.
#ifndef KELVO_MAPS_TRANSFERHANDLER_H
#define KELVO_MAPS_TRANSFERHANDLER_H

#include <cfloat>
#include <vector>

#include <glm/glm.hpp>

class Atom;

class TransferHandler
{
public:
	explicit TransferHandler(int threads) : _threads(threads) {}

	// The box around the atoms' initial positions, widened by twice the
	// pad on every side; the atoms are not kept.
	void supplyAtomGroup(const std::vector<Atom *> &atoms);
	void getRealDimensions(const std::vector<Atom *> &atoms) { supplyAtomGroup(atoms); }

	float spacing() const { return _spacing; }
	void setSpacing(float s) { _spacing = s; }
	int threads() const { return _threads; }
	const glm::vec3 &lowerCorner() const { return _min; }
	const glm::vec3 &upperCorner() const { return _max; }

protected:
	float _spacing = 0.6f;
	int _threads = 1;
	glm::vec3 _min = glm::vec3(FLT_MAX);
	glm::vec3 _max = glm::vec3(-FLT_MAX);
	glm::vec3 _pad = glm::vec3(2.f);
};

#endif
