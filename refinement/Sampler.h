// The fixed cloud of sample points of a refinement group, one row per
// sample in a ball of the sample space, and the mapping of a placement
// piece of parameters (mean, then the upper triangle of a shaping matrix)
// to per-sample coordinates. Built on one thread; the functions it hands
// out only read copies of its points and may run on any thread.
#ifndef KELVO_REFINEMENT_SAMPLER_H
#define KELVO_REFINEMENT_SAMPLER_H

#include "core/engine/Coord.h"
#include "core/utils/PCA.h"

#include <vector>

class Sampler
{
public:
	// Quasi-uniform points in a ball of radius 0.2; fewer than two
	// samples are laid on a grid instead.
	Sampler(int count, int dims);
	Sampler(const Sampler &other);
	Sampler &operator=(const Sampler &other);
	~Sampler();

	void setup();

	Coord::PerSample rawCoordinates() const;
	Coord::PerSample coordsFromParams(const std::vector<float> &params) const;

	float hypersphereVolume(float r) const;
	float gamma() const;
	bool establishRadius();
	void spawnFirstPoint();
	bool incrementPoint(std::vector<float> &point) const;
	void addPointWithinRadius(std::vector<float> &point);
	void populateSamples();
	void convertSamples();

	int pointCount() const { return matrix.rows; }
	int dimensions() const { return dims; }
	const PCA::Matrix &points() const { return matrix; }

	float radius = 1;
	float reach = 1;
	int count = 0;
	int dims = 0;
	bool fibonacci = true;

private:
	void setupFibonacci();
	void setupGriddy();
	// The rows as plain vectors, which the handed-out functions copy.
	std::vector<std::vector<float>> rows() const;

	std::vector<std::vector<float>> _points;
	PCA::Matrix matrix;
};

#endif
