// The working grid of the calculated-map pipeline: points spread onto a
// cubic box, transformed in place to reciprocal space and multiplied by a
// per-voxel factor. Lent by its owner's pool to one task at a time; no lock
// is taken inside.
#ifndef KELVO_MAPS_QUICKSEGMENT_H
#define KELVO_MAPS_QUICKSEGMENT_H

#include "maps/FFTCubicGrid.h"

class QuickSegment : public FFTCubicGrid<VoxelElement>
{
public:
	QuickSegment();
	virtual ~QuickSegment() {}

	void populatePlan(PlanDims &dims) override;
	// Forward transform, then re and im times scale.
	virtual void calculateMap();
	// calculateMap's scaling alone, for the voxels of rows y from fromY up
	// to toY in every plane: what follows one column piece of a transform
	// in pieces.
	void applyScale(int fromY, int toY);
	float sum() override;
	void multiply(float f) override;
	float elementValue(long i) const override;

	// Trilinear spreading with periodic wrap; points more than a voxel
	// outside the grid are dropped.
	void addDensity(glm::vec3 position, float weight);
	// As addDensity, onto a grid of real values of this segment's size (one
	// float per voxel, x fastest).
	void addDensityTo(float *values, glm::vec3 position, float weight) const;

	float *density(int i, int j) { return &(&_data[i].re)[j]; }

	// re and im to 0; scale is kept.
	void clear();

	// Sizes the grid exactly, zero-filled, at the given spacing and origin.
	void shape(int nx, int ny, int nz, float spacing, glm::vec3 origin);

	// Plans of its own (FFTW's planner: outside the worker pools).
	void makePlans() { populatePlan(_dims); }

	// Shares other's plans; both must have the same dimensions.
	void transferPlans(QuickSegment *other);

	void printMap() const;
};

#endif
