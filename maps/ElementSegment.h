// A segment for one chemical element: its scale holds the element's X-ray
// scattering factor at each voxel's frequency, divided by the transform of
// the Gaussian that addAtom spreads each atom with, so that after
// calculateMap it holds the element's share of the structure factors.
// Spreading with a Gaussian rather than onto the eight nearest voxels keeps
// the atoms' higher frequencies from folding back onto those the data hold.
#ifndef KELVO_MAPS_ELEMENTSEGMENT_H
#define KELVO_MAPS_ELEMENTSEGMENT_H

#include "maps/QuickSegment.h"

#include <string>

class ElementSegment : public QuickSegment
{
public:
	ElementSegment() {}

	// Size, edge and origin must be final. Throws for an element the
	// element library has no factors for. Without unblurring the factor is
	// the scattering factor alone, for atoms spread by addDensity.
	void setElement(std::string symbol, bool unblurred = true);
	// The element and factors of a segment of the same size and edge, as
	// setElement gave them there.
	void setElementFrom(const ElementSegment &other);

	// Spreads weight as a Gaussian of kernelSigma voxels over the 5 x 5 x 5
	// voxels nearest the position, with periodic wrap; points more than a
	// voxel outside the grid are dropped.
	void addAtom(glm::vec3 position, float weight);

	// As addAtom, onto a grid of real values of this segment's size (one
	// float per voxel, x fastest), which is later added onto a segment.
	// Reads this segment only, so tasks may spread onto grids of their own
	// through one shared segment.
	void addAtomTo(float *values, glm::vec3 position, float weight) const;

	// Adds a grid of real values made by addAtomTo onto this segment.
	void addValues(const float *values);
	// The same for voxels from up to to only.
	void addValues(const float *values, size_t from, size_t to);

	// The factor setElement puts on the scattering factor at a frequency
	// of (h / nx, k / ny, l / nz) with this squared length: the inverse of
	// the spreading Gaussian's transform up to a third of the sampling
	// frequency (the finest detail a grid of a third of the resolution is
	// made for), held there beyond, so that finer detail stays damped.
	static float unblur(float frequencySquared);

	const std::string &elementSymbol() const { return _element; }

	// Wide enough that the first alias at the data's limit (a third of the
	// sampling frequency) is damped to 2.5% of the true term, narrow enough
	// that 5 voxels per axis hold all but 0.2% of it (the shares are then
	// made to sum to one).
	static constexpr float kernelSigma = 0.75f;

private:
	// Spreads weight around position, handing each voxel's index and share
	// to add.
	template <class Add>
	void spread(glm::vec3 position, float weight, Add add) const;

	std::string _element;
};

#endif
