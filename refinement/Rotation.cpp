/*
 * Works out one rotation matrix per sample in advance and returns a function that looks them up,
 * holding its own share of them so that it does not depend on this object afterwards.
 */
#include "refinement/Rotation.h"

#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

Rotation::Rotation(int n, glm::vec3 centre) : _n(n), _centre(centre)
{
	PCA::setupMatrix(&_matrix, n, 4);
}

Rotation::Rotation(const Rotation &other) : _n(other._n), _centre(other._centre)
{
	PCA::copyMatrix(_matrix, other._matrix);
}

Rotation::~Rotation()
{
	PCA::freeMatrix(&_matrix);
}

AtomOffset Rotation::rotate(const Coord::PerSample &raw, const std::vector<float> &params,
                        int samples)
{
	size_t k = 0;
	std::vector<glm::vec4> rows(_n);
	for (int j = 0; j < _n; j++)
	{
		for (int c = 0; c < 4; c++, k++)
		{
			_matrix.ptrs[j][c] = k < params.size() ? params[k] : 0.;
			rows[j][c] = (float)_matrix.ptrs[j][c];
		}
	}

	// One turn per sample, made here so that the workers only apply it.
	auto turns = std::make_shared<std::vector<glm::mat3>>();
	for (int s = 0; s < samples; s++)
	{
		Coord::Get c = raw(s);
		glm::vec4 u(0.f);
		for (int j = 0; j < _n; j++)
		{
			u += c(j) * rows[j];
		}
		glm::vec3 axis(u.x, u.y, u.z);
		const float length = glm::length(axis);
		glm::mat3 r(1.f);
		// A zero or non-finite vector has no usable axis, and dividing by its length would spoil
		// the matrix, so the sample stays unturned.
		if (length > 0 && std::isfinite(length))
		{
			// A vector of length 0.2 turns by 0.1 radians.
			r = glm::mat3(glm::rotate(glm::mat4(1.f), 0.5f * length, axis / length));
		}
		turns->push_back(r);
	}

	const glm::vec3 centre = _centre;
	return [turns, centre](const int &sample, const glm::vec3 &p) -> glm::vec3
	{
		if (sample < 0 || sample >= (int)turns->size())
		{
			return glm::vec3(0.f);
		}
		// Gives the shift, not the new position: an atom at the centre gets zero.
		return centre + (*turns)[sample] * (p - centre) - p;
	};
}
