// Turns the rotation piece of a refinement job into a turn of every atom
// of each sample about the group's centre: the sample's raw coordinates
// times the n x 4 piece give a rotation vector (its first three values),
// whose length is twice the angle in radians. The offset function only
// reads copies and may run on any thread.
#ifndef KELVO_REFINEMENT_ROTATION_H
#define KELVO_REFINEMENT_ROTATION_H

#include "refinement/Translation.h"

class Rotation
{
public:
	Rotation(int n, glm::vec3 centre);
	Rotation(const Rotation &other);
	Rotation &operator=(const Rotation &) = delete;
	~Rotation();

	// 4n values, row by row; missing ones count 0.
	// The offsets of the first samples samples of raw, made at once.
	AtomOffset rotate(const Coord::PerSample &raw, const std::vector<float> &params,
	                      int samples);

private:
	PCA::Matrix _matrix;
	int _n = 0;
	glm::vec3 _centre;
};

#endif
