#include "display/MarchingCubes.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace
{
glm::ivec3 mc_corner(int k)
{
	return glm::ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
}

// The cube edge joining two corners that differ along one axis.
int mc_edge_between(int a, int b)
{
	int low = a < b ? a : b;
	glm::ivec3 p = mc_corner(low);
	switch (a ^ b)
	{
	case 1:
		return p.y + 2 * p.z;
	case 2:
		return 4 + p.x + 2 * p.z;
	default:
		return 8 + p.x + 2 * p.y;
	}
}

// The four corners of each cube face, counter-clockwise seen from outside.
std::array<std::array<int, 4>, 6> mc_faces()
{
	std::array<std::array<int, 4>, 6> faces{};
	int f = 0;
	for (int axis = 0; axis < 3; axis++)
	{
		int u = (axis + 1) % 3;
		int v = (axis + 2) % 3;
		for (int side = 0; side < 2; side++)
		{
			const int cycle[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
			std::array<int, 4> face{};
			for (int i = 0; i < 4; i++)
			{
				int k = side << axis;
				k |= cycle[i][0] << u;
				k |= cycle[i][1] << v;
				face[i] = k;
			}
			glm::vec3 c0 = mc_corner(face[0]);
			glm::vec3 c1 = mc_corner(face[1]);
			glm::vec3 c2 = mc_corner(face[2]);
			glm::vec3 outward(0.f);
			outward[axis] = side ? 1.f : -1.f;
			if (glm::dot(glm::cross(c1 - c0, c2 - c1), outward) < 0)
			{
				std::swap(face[1], face[3]);
			}
			faces[f++] = face;
		}
	}
	return faces;
}

/* Every face cut by the level carries segments between the edges it
 * crosses, each running from an edge where the face's rim passes from
 * above to below the level to the next crossing along the rim. On a face
 * with four crossings this keeps the corners below the level apart, a
 * choice made from the face alone, so the two cubes that share a face cut
 * it alike and the surface has no holes. The segments close into loops
 * round the cube, and each loop is fanned into triangles. */
uint64_t mc_case_word(int c, const std::array<std::array<int, 4>, 6> &faces)
{
	auto below = [c](int k) { return (c >> k) & 1; };
	int next[12];
	for (int &n : next)
	{
		n = -1;
	}

	for (const std::array<int, 4> &face : faces)
	{
		int edges[4];
		bool exits[4];
		int crossings = 0;
		for (int i = 0; i < 4; i++)
		{
			int a = face[i];
			int b = face[(i + 1) % 4];
			if (below(a) != below(b))
			{
				edges[crossings] = mc_edge_between(a, b);
				exits[crossings] = below(b);
				crossings++;
			}
		}
		for (int j = 0; j < crossings; j++)
		{
			if (exits[j])
			{
				next[edges[j]] = edges[(j + 1) % crossings];
			}
		}
	}

	uint64_t word = 0;
	int triangles = 0;
	bool seen[12] = {false};
	for (int start = 0; start < 12; start++)
	{
		if (next[start] < 0 || seen[start])
		{
			continue;
		}
		int loop[12];
		int n = 0;
		for (int e = start; !seen[e]; e = next[e])
		{
			seen[e] = true;
			loop[n++] = e;
		}
		// Reversed, so that the normals point down the gradient.
		for (int i = 1; i + 1 < n; i++)
		{
			int tri[3] = {loop[0], loop[i + 1], loop[i]};
			for (int j = 0; j < 3; j++)
			{
				word |= (uint64_t)tri[j] << (4 + 12 * triangles + 4 * j);
			}
			triangles++;
		}
	}
	return word | (uint64_t)triangles;
}

std::array<uint64_t, 256> mc_build_table()
{
	std::array<std::array<int, 4>, 6> faces = mc_faces();
	std::array<uint64_t, 256> table{};
	for (int c = 0; c < 256; c++)
	{
		table[c] = mc_case_word(c, faces);
	}
	return table;
}

// Edges whose two corners lie on different sides of the level, per case.
std::array<uint16_t, 256> mc_build_crossings()
{
	std::array<uint16_t, 256> masks{};
	for (int c = 0; c < 256; c++)
	{
		for (int e = 0; e < 12; e++)
		{
			std::array<int, 2> ends = MC::edge_corners(e);
			if (((c >> ends[0]) & 1) != ((c >> ends[1]) & 1))
			{
				masks[c] |= (uint16_t)(1u << e);
			}
		}
	}
	return masks;
}

struct McLattice
{
	const float *samples;
	unsigned nx, ny, nz;
	float iso;
	bool absolute;

	size_t index(unsigned x, unsigned y, unsigned z) const
	{
		return x + (size_t)nx * (y + (size_t)ny * z);
	}

	float level(float s) const
	{
		return (absolute ? std::fabs(s) : s) - iso;
	}
};

// The vertex of one crossed edge from lattice point p along axis.
int mc_edge_vertex(const McLattice &l, glm::uvec3 p, int axis, MC::mcMesh &mesh)
{
	const size_t strides[3] = {1, l.nx, (size_t)l.nx * l.ny};
	const size_t i = l.index(p.x, p.y, p.z);
	const float s0 = l.samples[i];
	const float s1 = l.samples[i + strides[axis]];
	const float v0 = l.level(s0);
	const float t = v0 / (v0 - l.level(s1));
	glm::vec3 pos((float)p.x, (float)p.y, (float)p.z);
	const glm::vec3 along[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	mesh.vertices.push_back(pos + t * along[axis]);
	mesh.normals.emplace_back(0.f);
	mesh.values.push_back(s0 + s1);
	return (int)mesh.vertices.size() - 1;
}

template <class V>
void mc_reserve(V &v, size_t more)
{
	if (v.capacity() < v.size() + more)
	{
		v.reserve(v.size() + more);
	}
}
}

std::array<int, 2> MC::edge_corners(int e)
{
	int k = e & 3;
	int low = 0;
	int step = 0;
	if (e < 4)
	{
		low = 2 * (k & 1) + 4 * (k >> 1);
		step = 1;
	}
	else if (e < 8)
	{
		low = (k & 1) + 4 * (k >> 1);
		step = 2;
	}
	else
	{
		low = (k & 1) + 2 * (k >> 1);
		step = 4;
	}
	return {low, low + step};
}

const std::array<uint64_t, 256> &MC::mc_internalMarching_cube_tris()
{
	static const std::array<uint64_t, 256> table = mc_build_table();
	return table;
}

namespace
{
// Bit j set when sample j of n (at most 64) lies below the level.
template <bool Absolute>
uint64_t mc_below_bits(const float *t, unsigned n, float iso)
{
	uint64_t word = 0;
	unsigned j = 0;
#ifdef __SSE2__
	const __m128 level = _mm_set1_ps(iso);
	const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
	for (; j + 4 <= n; j += 4)
	{
		__m128 v = _mm_loadu_ps(t + j);
		if (Absolute)
		{
			v = _mm_and_ps(v, magnitude);
		}
		word |= (uint64_t)_mm_movemask_ps(_mm_cmplt_ps(v, level)) << j;
	}
#endif
	for (; j < n; j++)
	{
		float v = Absolute ? std::fabs(t[j]) : t[j];
		word |= (uint64_t)(v < iso) << j;
	}
	return word;
}

/* Which lattice points lie below the level, one bit per point, for two
 * z-layers: each row of nx points takes whole 64-bit words plus one zero
 * word, so that the bit after a row's last is always there to read. */
struct McBelow
{
	McBelow(unsigned nx, unsigned ny)
	: words(nx / 64 + 2), ny(ny), bits(2 * (size_t)ny * words, 0)
	{
	}

	uint64_t *row(unsigned y, unsigned z)
	{
		return &bits[((z & 1) * (size_t)ny + y) * words];
	}

	void classify(const McLattice &l, unsigned z)
	{
		for (unsigned y = 0; y < l.ny; y++)
		{
			const float *s = l.samples + l.index(0, y, z);
			uint64_t *r = row(y, z);
			for (unsigned w = 0; w * 64 < l.nx; w++)
			{
				unsigned end = std::min(64u, l.nx - w * 64);
				r[w] = l.absolute ? mc_below_bits<true>(s + w * 64, end, l.iso)
				                  : mc_below_bits<false>(s + w * 64, end, l.iso);
			}
		}
	}

	size_t words;
	unsigned ny;
	std::vector<uint64_t> bits;
};

// Each word's bits moved down by one, the next word's first bit on top:
// bit x then tells the point at x + 1.
inline uint64_t mc_next_bits(const uint64_t *row, size_t w)
{
	return (row[w] >> 1) | (row[w + 1] << 63);
}

// Where a cube edge starts, relative to the cube's lower corner, and along
// which axis it runs.
struct McEdgePlace
{
	unsigned dx, dy, dz;
	int axis;
};

const McEdgePlace mc_edge_places[12] =
{
	{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0},
	{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1},
	{0, 0, 0, 2}, {1, 0, 0, 2}, {0, 1, 0, 2}, {1, 1, 0, 2},
};

/* The edges a cube holds first in scan order, by whether it lies at the
 * lattice's lower face in x (bit 0), y (bit 1) and z (bit 2): those whose
 * start lies one step up along each other axis, or at that face. */
std::array<uint16_t, 8> mc_build_firsts()
{
	std::array<uint16_t, 8> masks{};
	for (int faces = 0; faces < 8; faces++)
	{
		for (int e = 0; e < 12; e++)
		{
			const McEdgePlace &place = mc_edge_places[e];
			const unsigned offset[3] = {place.dx, place.dy, place.dz};
			bool first = true;
			for (int a = 0; a < 3; a++)
			{
				if (a != place.axis && offset[a] == 0 && !(faces & (1 << a)))
				{
					first = false;
				}
			}
			if (first)
			{
				masks[faces] |= (uint16_t)(1u << e);
			}
		}
	}
	return masks;
}

inline int &mc_cached(MC::mcVec3i &slot, int axis)
{
	return axis == 0 ? slot.x : (axis == 1 ? slot.y : slot.z);
}

inline int mc_lowest_bit(uint64_t w)
{
	return __builtin_ctzll(w);
}
}

void MC::marching_cube(float const *samples, unsigned nx, unsigned ny,
                       unsigned nz, float iso, mcMesh &mesh, bool absolute)
{
	mc_reserve(mesh.vertices, 100000);
	mc_reserve(mesh.normals, 100000);
	mc_reserve(mesh.values, 100000);
	mc_reserve(mesh.indices, 400000);
	if (nx < 2 || ny < 2 || nz < 2 || samples == nullptr)
	{
		return;
	}

	const std::array<uint64_t, 256> &tris = mc_internalMarching_cube_tris();
	static const std::array<uint16_t, 256> crossed = mc_build_crossings();
	static const std::array<uint16_t, 8> firsts = mc_build_firsts();
	const McLattice l{samples, nx, ny, nz, iso, absolute};
	const size_t first = mesh.vertices.size();
	const size_t layer = (size_t)nx * ny;

	/* Edge vertices of two z-layers of lattice points. The first cube in
	 * scan order to hold an edge is the one that lies below it along both
	 * other axes, or the first along an axis at the lattice's lower face:
	 * that cube makes the edge's vertex, and every later one finds it
	 * here, so a layer's old entries are never read before being written. */
	std::vector<MC::mcVec3i> cache(layer * 2);
	McBelow below(nx, ny);
	below.classify(l, 0);

	for (unsigned z = 0; z + 1 < nz; z++)
	{
		below.classify(l, z + 1);
		MC::mcVec3i *planes[2] = {&cache[(z & 1) * layer], &cache[((z + 1) & 1) * layer]};

		for (unsigned y = 0; y + 1 < ny; y++)
		{
			const uint64_t *r0 = below.row(y, z);
			const uint64_t *r1 = below.row(y + 1, z);
			const uint64_t *r2 = below.row(y, z + 1);
			const uint64_t *r3 = below.row(y + 1, z + 1);
			for (size_t w = 0; w * 64 + 1 < nx; w++)
			{
				// Bit x: the corner of cube x at (x, y, z), (x + 1, y, z),
				// (x, y + 1, z) and so on, in corner order.
				const uint64_t b[8] = {r0[w], mc_next_bits(r0, w), r1[w], mc_next_bits(r1, w),
				                       r2[w], mc_next_bits(r2, w), r3[w], mc_next_bits(r3, w)};
				uint64_t mixed = 0;
				for (int k = 1; k < 8; k++)
				{
					mixed |= b[0] ^ b[k];
				}
				// Only cubes whose upper corner lies in the lattice.
				size_t cubes = nx - 1 - w * 64;
				if (cubes < 64)
				{
					mixed &= (1ull << cubes) - 1;
				}

				while (mixed != 0)
				{
					const int j = mc_lowest_bit(mixed);
					mixed &= mixed - 1;
					const unsigned x = (unsigned)(w * 64 + j);
					unsigned c = 0;
					for (int k = 0; k < 8; k++)
					{
						c |= (unsigned)((b[k] >> j) & 1) << k;
					}

					int ids[12];
					const unsigned edges = crossed[c];
					const unsigned owned = edges & firsts[(x == 0) | (y == 0) << 1 | (z == 0) << 2];
					// New vertices first, then every crossed edge's number.
					for (unsigned todo = owned; todo != 0; todo &= todo - 1)
					{
						const int e = mc_lowest_bit(todo);
						const McEdgePlace &place = mc_edge_places[e];
						glm::uvec3 p(x + place.dx, y + place.dy, z + place.dz);
						MC::mcVec3i &slot = planes[place.dz][p.x + (size_t)nx * p.y];
						mc_cached(slot, place.axis) = mc_edge_vertex(l, p, place.axis, mesh);
					}
					for (unsigned todo = edges; todo != 0; todo &= todo - 1)
					{
						const int e = mc_lowest_bit(todo);
						const McEdgePlace &place = mc_edge_places[e];
						MC::mcVec3i &slot = planes[place.dz][x + place.dx + (size_t)nx * (y + place.dy)];
						ids[e] = mc_cached(slot, place.axis);
					}

					const uint64_t word = tris[c];
					const int count = (int)(word & 15);
					const glm::vec3 *positions = mesh.vertices.data();
					glm::vec3 *normals = mesh.normals.data();
					const size_t at = mesh.indices.size();
					mesh.indices.resize(at + 3 * count);
					unsigned *out = &mesh.indices[at];
					for (int t = 0; t < count; t++)
					{
						unsigned v[3];
						for (int i = 0; i < 3; i++)
						{
							v[i] = (unsigned)ids[(word >> (4 + 12 * t + 4 * i)) & 15];
							*out++ = v[i];
						}
						const glm::vec3 n = glm::cross(positions[v[1]] - positions[v[0]],
						                               positions[v[2]] - positions[v[0]]);
						for (unsigned i : v)
						{
							normals[i] += n;
						}
					}
				}
			}
		}
	}

	for (size_t i = first; i < mesh.normals.size(); i++)
	{
		float len = glm::length(mesh.normals[i]);
		if (len > 0)
		{
			mesh.normals[i] /= len;
		}
	}
}
