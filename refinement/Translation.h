// Turns the translation piece of a refinement job into a shift of every
// atom of each sample. The shift of sample s is its raw coordinates times
// (identity + the first n rows of the piece), plus the last row of the
// piece, which carries the whole group's shift. The offset function only
// reads a copy of the matrix and may run on any thread.
#ifndef KELVO_REFINEMENT_TRANSLATION_H
#define KELVO_REFINEMENT_TRANSLATION_H

#include "core/engine/Coord.h"
#include "core/utils/PCA.h"

#include <functional>
#include <vector>

#include <glm/glm.hpp>

typedef std::function<glm::vec3(const int &, const glm::vec3 &)> AtomOffset;

class Translation
{
public:
	explicit Translation(int n);
	Translation(const Translation &other);
	Translation &operator=(const Translation &) = delete;
	~Translation();

	// 3n + 3 values, row by row; missing ones count 0.
	// The offsets of the first samples samples of raw, made at once.
	AtomOffset translate(const Coord::PerSample &raw, const std::vector<float> &params,
	                      int samples);

	const PCA::Matrix &sum() const { return _sum; }

private:
	PCA::Matrix _base;
	PCA::Matrix _sum;
	int _n = 0;
};

#endif
