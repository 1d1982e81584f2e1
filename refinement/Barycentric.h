// Moves sample coordinates through barycentric weights over a few fixed
// vertices spread over a sphere: a point's least-squares weights (summing
// to one) are taken against the vertices, and the point is rebuilt from
// vertices shifted by the parameters. The converters only read copies.
#ifndef KELVO_REFINEMENT_BARYCENTRIC_H
#define KELVO_REFINEMENT_BARYCENTRIC_H

#include "core/engine/Coord.h"
#include "core/utils/PCA.h"

#include <functional>
#include <vector>

class Barycentric
{
public:
	typedef std::function<Coord::Get(const Coord::Get &)> Converter;

	// Nothing is built for zero dimensions.
	Barycentric(int dims, int vertices);
	Barycentric(const Barycentric &other);
	Barycentric &operator=(const Barycentric &) = delete;
	~Barycentric();

	// dims x vertices values; fewer leave every point where it is.
	Converter convert(const std::vector<float> &params) const;

	int dimensions() const { return _dims; }
	int vertexCount() const { return _vertices; }
	const PCA::Matrix &vertexMatrix() const { return _vertexMatrix; }

private:
	int _dims = 0;
	int _vertices = 0;
	PCA::Matrix _vertexMatrix;
	PCA::Matrix _weightMatrix;
};

#endif
