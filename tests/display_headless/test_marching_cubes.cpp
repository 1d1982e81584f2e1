// Marching cubes on small lattices whose surfaces are known by hand, and on
// a sampled Gaussian sphere.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "display/MarchingCubes.h"

namespace
{
glm::ivec3 cube_corner(int k)
{
	return glm::ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
}

// The 48 rotations and reflections of the cube, as maps of corner numbers.
std::vector<std::array<int, 8>> cube_symmetries()
{
	std::vector<std::array<int, 8>> all;
	int perm[3] = {0, 1, 2};
	do
	{
		for (int flip = 0; flip < 8; flip++)
		{
			std::array<int, 8> map{};
			for (int k = 0; k < 8; k++)
			{
				glm::ivec3 p = cube_corner(k);
				int to = 0;
				for (int a = 0; a < 3; a++)
				{
					to |= (p[perm[a]] ^ ((flip >> a) & 1)) << a;
				}
				map[k] = to;
			}
			all.push_back(map);
		}
	} while (std::next_permutation(perm, perm + 3));
	return all;
}

int mapped_case(int c, const std::array<int, 8> &map)
{
	int out = 0;
	for (int k = 0; k < 8; k++)
	{
		if (c & (1 << k))
		{
			out |= 1 << map[k];
		}
	}
	return out;
}

int case_of(std::initializer_list<int> below)
{
	int c = 0;
	for (int k : below)
	{
		c |= 1 << k;
	}
	return c;
}

struct CubeClass
{
	const char *what;
	int corners;      // below the level
	int vertices;     // one per edge that crosses the level
	int triangles;
};

/* Every class of corner cases under the cube's rotations and reflections.
 * Corners below the level are kept apart on a face where they sit
 * diagonally (those above join across it); each surface piece with n edge
 * vertices is n - 2 triangles. */
const CubeClass cube_classes[] =
{
	{"nothing below", case_of({}), 0, 0},
	{"one corner", case_of({0}), 3, 1},
	{"an edge", case_of({0, 1}), 4, 2},
	{"a face diagonal, kept apart", case_of({0, 3}), 6, 2},
	{"a body diagonal", case_of({0, 7}), 6, 2},
	{"three on a face", case_of({0, 1, 3}), 5, 3},
	{"an edge and a far corner", case_of({0, 1, 7}), 7, 3},
	{"three diagonal neighbours", case_of({1, 2, 4}), 9, 3},
	{"a face", case_of({0, 1, 2, 3}), 4, 2},
	{"a corner and its neighbours", case_of({0, 1, 2, 4}), 6, 4},
	{"a zigzag of edges", case_of({0, 1, 3, 7}), 6, 4},
	{"three on a face and a far corner", case_of({0, 1, 2, 7}), 8, 4},
	{"every other corner", case_of({0, 3, 5, 6}), 12, 4},
	{"two opposite edges", case_of({0, 1, 6, 7}), 8, 4},
	{"all but three on a face", 255 & ~case_of({0, 1, 3}), 5, 3},
	{"all but an edge and a far corner", 255 & ~case_of({0, 1, 7}), 7, 5},
	{"all but three diagonal neighbours", 255 & ~case_of({1, 2, 4}), 9, 5},
	{"all but an edge", 255 & ~case_of({0, 1}), 4, 2},
	{"all but a face diagonal, joined", 255 & ~case_of({0, 3}), 6, 4},
	{"all but a body diagonal", 255 & ~case_of({0, 7}), 6, 2},
	{"all but one corner", 255 & ~case_of({0}), 3, 1},
	{"everything below", 255, 0, 0},
};

// Distinct corner values: below the level (0) negative, above positive.
std::array<float, 8> cube_values(int c)
{
	std::array<float, 8> v{};
	for (int k = 0; k < 8; k++)
	{
		float size = 0.3f + 0.17f * k;
		v[k] = (c & (1 << k)) ? -size : size;
	}
	return v;
}

using EdgeKey = std::pair<unsigned, unsigned>;

// Triangle edges by use: directed counts and undirected counts.
struct MeshEdges
{
	std::map<EdgeKey, int> directed;
	std::map<EdgeKey, int> undirected;

	explicit MeshEdges(const MC::mcMesh &m)
	{
		for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
		{
			for (int j = 0; j < 3; j++)
			{
				unsigned a = m.indices[t + j], b = m.indices[t + (j + 1) % 3];
				directed[{a, b}]++;
				undirected[{std::min(a, b), std::max(a, b)}]++;
			}
		}
	}

	// Every edge in two triangles, once in each direction.
	bool closed() const
	{
		for (const auto &e : directed)
		{
			if (e.second != 1 || directed.count({e.first.second, e.first.first}) == 0)
			{
				return false;
			}
		}
		return !directed.empty();
	}
};

size_t distinct_positions(const MC::mcMesh &m)
{
	std::set<std::tuple<float, float, float>> seen;
	for (const glm::vec3 &v : m.vertices)
	{
		seen.insert(std::make_tuple(v.x, v.y, v.z));
	}
	return seen.size();
}
}

TEST(MarchingCubes, TheTableHoldsAtMostFiveTrianglesOfCrossedEdgesPerCase)
{
	const std::array<uint64_t, 256> &table = MC::mc_internalMarching_cube_tris();
	for (int c = 0; c < 256; c++)
	{
		uint64_t word = table[c];
		int count = (int)(word & 15);
		ASSERT_LE(count, 5) << c;
		if (count < 5)
		{
			EXPECT_EQ(word >> (4 + 12 * count), 0u) << "bits past the last triangle, case " << c;
		}
		for (int i = 0; i < 3 * count; i++)
		{
			int e = (int)((word >> (4 + 4 * i)) & 15);
			ASSERT_LT(e, 12);
			std::array<int, 2> ends = MC::edge_corners(e);
			EXPECT_NE((c >> ends[0]) & 1, (c >> ends[1]) & 1)
			    << "case " << c << " uses edge " << e << ", which it does not cross";
		}
	}
	// The numbering of the edges: x, then y, then z, lower corner first.
	const std::array<int, 2> expected[12] = {{0, 1}, {2, 3}, {4, 5}, {6, 7},
	                                         {0, 2}, {1, 3}, {4, 6}, {5, 7},
	                                         {0, 4}, {1, 5}, {2, 6}, {3, 7}};
	for (int e = 0; e < 12; e++)
	{
		EXPECT_EQ(MC::edge_corners(e), expected[e]) << e;
	}
}

TEST(MarchingCubes, EveryCornerCaseOfOneCubeGivesTheSurfaceOfItsClass)
{
	const std::vector<std::array<int, 8>> symmetries = cube_symmetries();
	ASSERT_EQ(symmetries.size(), 48u);
	int covered = 0;
	for (int c = 0; c < 256; c++)
	{
		const CubeClass *cls = nullptr;
		for (const CubeClass &k : cube_classes)
		{
			for (const std::array<int, 8> &s : symmetries)
			{
				if (mapped_case(k.corners, s) == c)
				{
					cls = &k;
				}
			}
		}
		ASSERT_NE(cls, nullptr) << "case " << c << " in no class";
		covered++;
		SCOPED_TRACE(std::string(cls->what) + ", case " + std::to_string(c));

		const std::array<float, 8> v = cube_values(c);
		MC::mcMesh mesh;
		MC::marching_cube(v.data(), 2, 2, 2, 0.f, mesh, false);
		ASSERT_EQ((int)mesh.vertices.size(), cls->vertices);
		ASSERT_EQ((int)mesh.indices.size(), 3 * cls->triangles);
		ASSERT_EQ(mesh.normals.size(), mesh.vertices.size());
		ASSERT_EQ(mesh.values.size(), mesh.vertices.size());
		EXPECT_EQ(distinct_positions(mesh), mesh.vertices.size());

		// Each vertex where the level crosses its edge, valued by the sum
		// of the edge's samples.
		for (size_t i = 0; i < mesh.vertices.size(); i++)
		{
			glm::vec3 p = mesh.vertices[i];
			int along = -1;
			for (int a = 0; a < 3; a++)
			{
				if (p[a] != 0 && p[a] != 1)
				{
					ASSERT_EQ(along, -1) << "off the cube's edges";
					along = a;
				}
			}
			ASSERT_GE(along, 0);
			glm::ivec3 low(p);
			low[along] = 0;
			glm::ivec3 high = low;
			high[along] = 1;
			int k0 = low.x + 2 * low.y + 4 * low.z;
			int k1 = high.x + 2 * high.y + 4 * high.z;
			ASSERT_NE((c >> k0) & 1, (c >> k1) & 1);
			EXPECT_NEAR(p[along], v[k0] / (v[k0] - v[k1]), 1e-6);
			EXPECT_NEAR(mesh.values[i], v[k0] + v[k1], 1e-6);
			EXPECT_NEAR(glm::length(mesh.normals[i]), 1, 1e-5);
		}

		// Inside the cube the surface is whole: an edge in one triangle only
		// lies on a face, and no edge is walked twice the same way.
		MeshEdges edges(mesh);
		for (const auto &e : edges.directed)
		{
			EXPECT_EQ(e.second, 1);
		}
		for (const auto &e : edges.undirected)
		{
			ASSERT_LE(e.second, 2);
			if (e.second == 1)
			{
				glm::vec3 a = mesh.vertices[e.first.first];
				glm::vec3 b = mesh.vertices[e.first.second];
				bool onFace = false;
				for (int axis = 0; axis < 3; axis++)
				{
					onFace = onFace || (a[axis] == b[axis] && (a[axis] == 0 || a[axis] == 1));
				}
				EXPECT_TRUE(onFace) << "an open edge inside the cube";
			}
		}
	}
	EXPECT_EQ(covered, 256);
}

TEST(MarchingCubes, NeighbouringCubesShareTheVerticesOfTheirCommonEdges)
{
	struct Case
	{
		const char *what;
		glm::uvec3 dims;
		std::vector<glm::uvec3> above;
		int vertices;
		int triangles;
		bool closed;
	};
	// Points listed lie above the level; all others below it.
	std::vector<glm::uvec3> block;
	for (unsigned z = 1; z < 3; z++)
		for (unsigned y = 1; y < 3; y++)
			for (unsigned x = 1; x < 3; x++)
				block.push_back({x, y, z});
	const Case cases[] =
	{
		// One point on the face two cubes share: its four edges, not six.
		{"two cubes along x", {3, 2, 2}, {{1, 0, 0}}, 4, 2, false},
		{"two cubes along y", {2, 3, 2}, {{0, 1, 0}}, 4, 2, false},
		{"two cubes along z (the next layer)", {2, 2, 3}, {{0, 0, 1}}, 4, 2, false},
		// Eight cubes round one point: a closed octahedron.
		{"a point inside eight cubes", {3, 3, 3}, {{1, 1, 1}}, 6, 8, true},
		// A closed surface of 24 vertices has 2 * 24 - 4 triangles.
		{"a block of eight points", {4, 4, 4}, block, 24, 44, true},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<float> v((size_t)c.dims.x * c.dims.y * c.dims.z, -1.f);
		glm::vec3 centre(0.f);
		for (glm::uvec3 p : c.above)
		{
			v[p.x + c.dims.x * (p.y + c.dims.y * p.z)] = 1.f;
			centre += glm::vec3(p) / (float)c.above.size();
		}
		MC::mcMesh mesh;
		MC::marching_cube(v.data(), c.dims.x, c.dims.y, c.dims.z, 0.f, mesh, false);
		EXPECT_EQ((int)mesh.vertices.size(), c.vertices);
		EXPECT_EQ(distinct_positions(mesh), mesh.vertices.size());
		EXPECT_EQ((int)mesh.indices.size(), 3 * c.triangles);
		EXPECT_EQ(MeshEdges(mesh).closed(), c.closed);
		if (c.closed)
		{
			// Down the gradient: away from the points above the level.
			for (size_t i = 0; i < mesh.vertices.size(); i++)
			{
				EXPECT_GT(glm::dot(mesh.normals[i], glm::normalize(mesh.vertices[i] - centre)), 0.5f);
			}
		}
	}
}

TEST(MarchingCubes, AbsoluteValuesContourNegativeDensityAndASecondCallAppends)
{
	std::vector<float> v(27, 0.f);
	v[13] = -1.f;
	MC::mcMesh mesh;
	MC::marching_cube(v.data(), 3, 3, 3, 0.5f, mesh, false);
	EXPECT_TRUE(mesh.vertices.empty()) << "every signed sample is below 0.5";

	MC::marching_cube(v.data(), 3, 3, 3, 0.5f, mesh, true);
	ASSERT_EQ(mesh.vertices.size(), 6u);
	for (float value : mesh.values)
	{
		EXPECT_FLOAT_EQ(value, -1.f) << "the signed samples' sum";
	}
	MC::marching_cube(v.data(), 3, 3, 3, 0.5f, mesh, true);
	ASSERT_EQ(mesh.vertices.size(), 12u);
	ASSERT_EQ(mesh.indices.size(), 48u);
	for (size_t i = 24; i < 48; i++)
	{
		EXPECT_GE(mesh.indices[i], 6u);
		EXPECT_LT(mesh.indices[i], 12u);
	}
	// Lattices too small for a cube give nothing.
	MC::mcMesh none;
	MC::marching_cube(v.data(), 1, 3, 9, 0.5f, none, true);
	EXPECT_TRUE(none.vertices.empty());
}

TEST(MarchingCubes, AGaussianSphereHasTheAreaOfItsContourRadius)
{
	const unsigned n = 72;
	const glm::vec3 centre(35.3f, 36.1f, 35.7f);
	const float width = 11.f;
	const float radius = 24.f;
	std::vector<float> v((size_t)n * n * n);
	for (unsigned z = 0; z < n; z++)
		for (unsigned y = 0; y < n; y++)
			for (unsigned x = 0; x < n; x++)
			{
				float r2 = glm::dot(glm::vec3(x, y, z) - centre, glm::vec3(x, y, z) - centre);
				v[x + n * (y + n * z)] = std::exp(-r2 / (2 * width * width));
			}
	const float iso = std::exp(-radius * radius / (2 * width * width));
	MC::mcMesh mesh;
	MC::marching_cube(v.data(), n, n, n, iso, mesh, false);

	double area = 0;
	for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
	{
		glm::vec3 a = mesh.vertices[mesh.indices[t]];
		glm::vec3 b = mesh.vertices[mesh.indices[t + 1]];
		glm::vec3 c = mesh.vertices[mesh.indices[t + 2]];
		area += glm::length(glm::cross(b - a, c - a)) / 2;
	}
	const double sphere = 4 * M_PI * radius * radius;
	EXPECT_NEAR(area / sphere, 1.0, 0.02);
	EXPECT_TRUE(MeshEdges(mesh).closed());
	EXPECT_EQ(distinct_positions(mesh), mesh.vertices.size());
	for (size_t i = 0; i < mesh.vertices.size(); i++)
	{
		glm::vec3 out = mesh.vertices[i] - centre;
		ASSERT_NEAR(glm::length(out), radius, 0.1f);
		ASSERT_GT(glm::dot(mesh.normals[i], glm::normalize(out)), 0.95f);
	}
}
