/*
 * Works out the shifts of all requested samples inside translate and hands back a function that
 * only looks them up. Each call rebuilds the sum from the fixed identity part, so parameters of
 * earlier calls do not pile up.
 */
#include "refinement/Translation.h"

#include <algorithm>
#include <memory>

Translation::Translation(int n) : _n(n)
{
	PCA::setupMatrix(&_base, n + 1, 3);
	PCA::setupMatrix(&_sum, n + 1, 3);
	for (int j = 0; j < std::min(n, 3); j++)
	{
		_base.ptrs[j][j] = 1;
	}
}

Translation::Translation(const Translation &other) : _n(other._n)
{
	PCA::copyMatrix(_base, other._base);
	PCA::copyMatrix(_sum, other._sum);
}

Translation::~Translation()
{
	PCA::freeMatrix(&_base);
	PCA::freeMatrix(&_sum);
}

AtomOffset Translation::translate(const Coord::PerSample &raw, const std::vector<float> &params,
                        int samples)
{
	size_t k = 0;
	for (int j = 0; j <= _n; j++)
	{
		for (int c = 0; c < 3; c++, k++)
		{
			const double p = k < params.size() ? params[k] : 0.;
			_sum.ptrs[j][c] = _base.ptrs[j][c] + p;
		}
	}

	std::vector<glm::vec3> rows(_n + 1);
	for (int j = 0; j <= _n; j++)
	{
		rows[j] = glm::vec3(_sum.ptrs[j][0], _sum.ptrs[j][1], _sum.ptrs[j][2]);
	}
	// The returned function shares this table, so it stays usable after the Translation is gone.
	auto shifts = std::make_shared<std::vector<glm::vec3>>();
	for (int s = 0; s < samples; s++)
	{
		Coord::Get c = raw(s);
		glm::vec3 t = rows[_n];
		for (int j = 0; j < _n; j++)
		{
			// With n = 3, zero parameters and c = (0.1, 0, 0.2), the shift is (0.1, 0, 0.2).
			t += c(j) * rows[j];
		}
		shifts->push_back(t);
	}
	return [shifts](const int &sample, const glm::vec3 &) -> glm::vec3
	{
		if (sample < 0 || sample >= (int)shifts->size())
		{
			return glm::vec3(0.f);
		}
		return (*shifts)[sample];
	};
}
