/*
 * Turns a map into a triangle surface and passes the shader the values it is drawn with. Sampling
 * fills a lattice, takes the contour level from a map's statistics, runs marching cubes and
 * replaces the vertices by the result, moved into real space. Level, step and the map to subtract
 * are read only while sampling, so changing them shows nothing until the next one. Slice, track
 * and the unit-cell flag are read whenever the uniforms are set.
 */
#include "display/GuiDensity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <glm/gtc/type_ptr.hpp>

#include "core/utils/Line.h"
#include "maps/AtomMap.h"
#include "maps/OriginGrid.h"
#include "toolkit/QuarnGL.h"

GuiDensity::GuiDensity()
{
	setName("Gui density");
	setVertexShaderFile("assets/shaders/density.vsh");
	setFragmentShaderFile("assets/shaders/density.fsh");
	setUsesProjection(true);
	setRenderType(GL_TRIANGLES);
	setDisabled(true);
}

void GuiDensity::populateFromMap(OriginGrid<float[2]> *grid)
{
	sampleFromOtherMap(grid, grid, false);
}

void GuiDensity::fromAtomMap(AtomMap *map, bool twoSided)
{
	_unitCell = false;
	OriginGrid<float[2]> *grid = map;
	sampleFromOtherMap(grid, grid, twoSided);
}

// Only the pointer is kept and nothing is resampled here, so the map must still exist at each
// later sampling.
void GuiDensity::tear(AtomMap *map)
{
	_difference = map;
}

namespace
{
// Lattice points k * step with k * step < length - step / 2. The sizes
// come from this count, so the samples always fill the lattice.
unsigned density_sample_count(float length, float step)
{
	unsigned n = 0;
	// The half step of slack keeps rounding from adding a point at the far edge: length 10 with
	// step 0.5 gives 20 points, 0 to 9.5.
	while (n * step < length - step / 2)
	{
		n++;
	}
	return n;
}
}

void GuiDensity::sampleFromOtherMap(OriginGrid<float[2]> *grid,
                                    OriginGrid<float[2]> *bounds, bool twoSided)
{
	if (grid == nullptr || bounds == nullptr)
	{
		return;
	}

	const glm::vec3 min = bounds->minBound();
	const glm::vec3 max = bounds->maxBound();

	float step = _step;
	if (step < 0)
	{
		step = FLT_MAX;
		for (int a = 0; a < 3; a++)
		{
			// One voxel along the axis, measured in real space from the box's corner, gives the
			// edge length. Edges of 1.0, 0.8 and 1.2 lead to a step of 0.4.
			glm::vec3 v(0.f);
			v[a] = 1;
			bounds->voxel2Real(v);
			step = std::min(step, glm::length(v - min) / 2);
		}
	}
	// The negated test refuses NaN as well as zero.
	if (!(step > 0) || !std::isfinite(step))
	{
		return;
	}

	const glm::vec3 size = max - min;
	const unsigned nx = density_sample_count(size.x, step);
	const unsigned ny = density_sample_count(size.y, step);
	const unsigned nz = density_sample_count(size.z, step);

	std::vector<float> samples((size_t)nx * ny * nz);
	AtomMap *difference = _difference;
	auto sampleLayers = [&](unsigned from, unsigned to)
	{
		// Samples run x fastest, then y, then z. Each slab starts at its own offset and writes
		// only its own layers, so the threads share the vector without a lock.
		size_t i = (size_t)nx * ny * from;
		for (unsigned z = from; z < to; z++)
		{
			for (unsigned y = 0; y < ny; y++)
			{
				for (unsigned x = 0; x < nx; x++)
				{
					glm::vec3 p = min + glm::vec3(x, y, z) * step;
					float v = grid->realValue(p);
					if (difference != nullptr)
					{
						v -= difference->realValue(p);
					}
					samples[i++] = v;
				}
			}
		}
	};
	// The maps are only read: slabs of layers are sampled side by side,
	// and every helper is joined before the samples are used.
	const unsigned threads = std::max(1u, std::min({std::thread::hardware_concurrency(), 8u, nz / 8}));
	// hardware_concurrency may report 0, and fewer than 16 layers allow one thread at most; either
	// way the caller samples alone. With 50 layers and 3 threads the slabs are 0-16, 16-33 and
	// 33-50.
	std::vector<std::thread> helpers;
	for (unsigned t = 1; t < threads; t++)
	{
		helpers.emplace_back(sampleLayers, nz * t / threads, nz * (t + 1) / threads);
	}
	sampleLayers(0, nz / threads);
	for (std::thread &h : helpers)
	{
		h.join();
	}

	// While a map is being subtracted, mean and sigma are taken from that map, not from the grid.
	OriginGrid<float[2]> *stats = _difference;
	if (stats == nullptr)
	{
		stats = grid;
	}
	const float mean = stats->mean();
	const float sigma = stats->sigma();
	const float offset = twoSided ? 0.f : mean;
	Line() << "Mean/sigma: " << offset << " " << sigma;

	_sampled = grid;
	_bounds = bounds;
	// Kept by value: the map may be freed by its owner before a frame.
	_cell = bounds->frac2Real();
	// Level 1 with mean 0.1 and sigma 0.2 contours at 0.7, or at 0.6 when two-sided, where the
	// mean is left out.
	_lastIso = offset + 3 * _level * sigma;
	_lastLattice = glm::uvec3(nx, ny, nz);
	_lastStep = step;

	MC::mcMesh mesh;
	MC::marching_cube(samples.data(), nx, ny, nz, _lastIso, mesh, twoSided);

	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		objectFromMesh(mesh, twoSided);
		for (Quarn::Vertex &v : _vertices)
		{
			// The mesh comes in lattice units: x = 4 at step 0.5 ends up 2 from the box's corner.
			v.position = v.position * step + min;
		}
		setDisabled(false);
	}
	forceRender(true, true);
}

void GuiDensity::objectFromMesh(MC::mcMesh &mesh, bool twoSided)
{
	_vertices.clear();
	_savedVertices.clear();
	_vertices.reserve(mesh.vertices.size());
	for (size_t i = 0; i < mesh.vertices.size(); i++)
	{
		Quarn::Vertex v{};
		v.position = mesh.vertices[i];
		v.normal = mesh.normals[i];
		bool negative = twoSided && mesh.values[i] < 0;
		v.color = negative ? negativeColour() : surfaceColour();
		_vertices.push_back(v);
	}
	_indices = mesh.indices;
}

void GuiDensity::render(QuarnGL *gl)
{
	if (isDisabled())
	{
		return;
	}
	// The surface lies in the view's model space: with its own matrix at
	// identity the view's model matrix is the one drawn with.
	glEnable(GL_DEPTH_TEST);
	Renderable::render(gl);
	// Depth testing is left off whatever it was before, so later drawing must not count on it.
	glDisable(GL_DEPTH_TEST);
}

glm::vec3 GuiDensity::centreUniform() const
{
	if (_gl == nullptr)
	{
		return glm::vec3(0.f);
	}
	return _gl->centre();
}

glm::mat3 GuiDensity::unitCellUniform() const
{
	// The bounds pointer only tells whether a sampling has taken place. It is not followed,
	// because the map may be gone; the matrix is the copy made then.
	if (_unitCell && _bounds != nullptr)
	{
		return _cell;
	}
	return glm::mat3(1000.f);
}

void GuiDensity::extraUniforms()
{
	// A name the shader lacks gives location -1, which the glUniform calls ignore.
	GLint loc = glGetUniformLocation(_program, "track");
	glUniform1i(loc, _track);
	loc = glGetUniformLocation(_program, "track_frag");
	glUniform1i(loc, _track);
	glm::vec3 centre = centreUniform();
	loc = glGetUniformLocation(_program, "centre");
	glUniform3fv(loc, 1, glm::value_ptr(centre));
	loc = glGetUniformLocation(_program, "slice");
	glUniform1f(loc, (float)_slice);
	glm::mat3 cell = unitCellUniform();
	loc = glGetUniformLocation(_program, "unit_cell");
	glUniformMatrix3fv(loc, 1, GL_FALSE, glm::value_ptr(cell));
}
