// Contouring of a regular lattice of samples into a triangle mesh by
// marching cubes. The cube's triangles come from a table with one word per
// corner case; neighbouring cubes share each edge vertex through a cache of
// two lattice layers. Pure computation: any thread, one mesh per call.
#ifndef KELVO_DISPLAY_MARCHINGCUBES_H
#define KELVO_DISPLAY_MARCHINGCUBES_H

#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace MC
{
	struct mcMesh
	{
		// In voxel units of the sample lattice.
		std::vector<glm::vec3> vertices;
		// One per vertex, unit length (zero when no triangle has area).
		std::vector<glm::vec3> normals;
		// One per vertex: the sum of the signed samples at its edge's ends.
		std::vector<float> values;
		// Three per triangle.
		std::vector<unsigned int> indices;
	};

	// The vertex numbers on the +x, +y and +z edges of a lattice point;
	// -1 for none yet.
	struct mcVec3i
	{
		int x = -1;
		int y = -1;
		int z = -1;
	};

	// Sample (x, y, z) is samples[x + nx * (y + ny * z)]. Contours at iso
	// (the absolute values when absolute is set) and appends to mesh.
	// Normals point towards lower values.
	void marching_cube(float const *samples, unsigned nx, unsigned ny,
	                   unsigned nz, float iso, mcMesh &mesh, bool absolute);

	// One word per case (bit k set when corner k lies below the level;
	// corner k at (k & 1, (k >> 1) & 1, k >> 2)): the triangle count in the
	// lowest 4 bits, then three 4-bit edge numbers per triangle.
	const std::array<uint64_t, 256> &mc_internalMarching_cube_tris();

	// The two corners of cube edge e (0-3 along x, 4-7 along y, 8-11
	// along z), lower corner first.
	std::array<int, 2> edge_corners(int e);
}

#endif
