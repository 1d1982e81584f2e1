// Hit tests, bounds, normals and subdivision of a Renderable's triangles.
#include "toolkit/Renderable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <GL/glew.h>

namespace
{
	/* Crossing rule: an odd number of edges crossing the horizontal line
	 * through the point, to its right, puts it inside. */
	bool crossing(double pu, double pv, const double *u, const double *v)
	{
		// The strict comparison treats a corner level with the point as below it, which keeps the
		// count right when the line passes through a corner and skips level edges, whose divisor
		// would be zero. For corners (0,0), (4,0), (0,4) and point (1,1), only edge 1-2 crosses to
		// the right, at u = 3, so one toggle means inside.
		static const int edges[3][2] = {{0, 2}, {0, 1}, {1, 2}};
		bool inside = false;
		for (int e = 0; e < 3; e++)
		{
			int i = edges[e][0];
			int j = edges[e][1];
			if ((v[i] > pv) != (v[j] > pv) &&
			    pu < (pv - v[i]) * (u[j] - u[i]) / (v[j] - v[i]) + u[i])
			{
				inside = !inside;
			}
		}
		return inside;
	}
}

bool nPolygon(glm::vec3 p, glm::vec3 *corners, int axis)
{
	int vert = (axis + 2) % 3;
	int hor = (axis + 1) % 3;
	double u[3], v[3];
	for (int i = 0; i < 3; i++)
	{
		u[i] = corners[i][hor];
		v[i] = corners[i][vert];
	}
	return crossing(p[hor], p[vert], u, v);
}

bool Renderable::intersectsRay(double x, double y, double *depth)
{
	switch (_pickMode)
	{
		case 2:
		return intersectsPolygon(x, y, depth);
		case 1:
		return intersectsPoint(x, y, depth) >= 0;
		case 0:
		if (_renderType == GL_POINTS)
		{
			return intersectsPoint(x, y, depth) >= 0;
		}
		if (_renderType == GL_TRIANGLES)
		{
			return intersectsPolygon(x, y, depth);
		}
		return false;
		default:
		return false;
	}
}

bool Renderable::intersectsPolygon(double x, double y, double *depth)
{
	// Stops at the first triangle in index order that holds the point. The test adds 2 to k
	// because an unsigned size minus 2 would wrap for an empty list.
	for (size_t k = 0; k + 2 < _indices.size(); k += 3)
	{
		double u[3], v[3];
		glm::vec4 first;
		bool valid = true;
		for (int j = 0; j < 3; j++)
		{
			unsigned int idx = _indices[k + j];
			if (idx >= _vertices.size())
			{
				valid = false;
				break;
			}
			glm::vec4 p = _model * glm::vec4(_vertices[idx].position, 1.f);
			if (j == 0)
			{
				first = p;
			}
			u[j] = p.x;
			v[j] = p.y;
		}
		if (!valid)
		{
			continue;
		}

		if (crossing(x, y, u, v))
		{
			*depth = first.z;
			return true;
		}
	}
	return false;
}

// The caller must start depth low: a vertex within the tolerance counts only if its z exceeds the
// value passed in, so the greatest z wins and a tie keeps the earlier vertex. A miss returns -1
// and leaves depth unchanged.
int Renderable::intersectsPoint(double x, double y, double *depth)
{
	const double tolerance = (double)0.01f;
	int result = -1;
	for (size_t i = 0; i < _vertices.size(); i++)
	{
		glm::vec3 q = _vertices[i].position;
		if (_usesProjection)
		{
			glm::vec4 h = _proj * _glModel * glm::vec4(q, 1.f);
			q = glm::vec3(h) / h.w;
		}

		if (x - tolerance <= q.x && q.x < x + tolerance &&
		    y - tolerance <= q.y && q.y < y + tolerance)
		{
			if (q.z > *depth)
			{
				*depth = q.z;
				result = (int)i;
			}
		}
	}
	_lastPicked = result;
	return result;
}

void Renderable::boundaries(glm::vec3 *min, glm::vec3 *max)
{
	const float big = 3.4028235e38f;
	*min = glm::vec3(big);
	*max = glm::vec3(-big);
	for (const Quarn::Vertex &v : _vertices)
	{
		for (int i = 0; i < 3; i++)
		{
			float c = v.position[i];
			if (c < (*min)[i])
			{
				(*min)[i] = c;
			}
			if (c > (*max)[i])
			{
				(*max)[i] = c;
			}
		}
	}
}

bool Renderable::polygonIncludes(glm::vec3 p, unsigned int *triangle)
{
	glm::vec3 c[3];
	for (int i = 0; i < 3; i++)
	{
		c[i] = _vertices[triangle[i]].position;
	}

	glm::vec3 lo = glm::min(glm::min(c[0], c[1]), c[2]);
	glm::vec3 hi = glm::max(glm::max(c[0], c[1]), c[2]);
	glm::vec3 ext = hi - lo;

	// Drops an axis whose extent is smaller than both others, with y and z as the fallback. A flat
	// triangle with extents (4, 3, 0) is tested in x and y, as in y and z it would shrink to a
	// line.
	int h = 1, v = 2;
	if (ext.y > ext.z && ext.x > ext.z)
	{
		h = 0;
		v = 1;
	}
	else if (ext.x > ext.y && ext.z > ext.y)
	{
		h = 0;
		v = 2;
	}

	double u[3], w[3];
	for (int i = 0; i < 3; i++)
	{
		u[i] = c[i][h];
		w[i] = c[i][v];
	}
	return crossing(p[h], p[v], u, w);
}

glm::vec3 Renderable::rayTraceToPlane(glm::vec3 origin, unsigned int *triangle,
                                      glm::vec3 dir, bool *behind)
{
	glm::vec3 p0 = _vertices[triangle[0]].position;
	glm::vec3 p1 = _vertices[triangle[1]].position;
	glm::vec3 p2 = _vertices[triangle[2]].position;
	// Solves n . (origin + t * dir - p0) = 0 for t, so dir needn't have unit length: from the
	// origin to the plane z = 5, dir (0, 0, 2) gives t = 2.5. A triangle without area has a NaN
	// normal, which intersects tests for.
	glm::vec3 n = glm::normalize(glm::cross(p1 - p0, p2 - p0));
	float t = glm::dot(n, p0 - origin) / glm::dot(n, dir);
	if (behind)
	{
		*behind = (t < 0);
	}
	return origin + t * dir;
}

double Renderable::intersects(glm::vec3 origin, glm::vec3 dir)
{
	double best = -1;
	for (size_t k = 0; k + 2 < _indices.size(); k += 3)
	{
		unsigned int *tri = &_indices[k];
		bool behind = false;
		glm::vec3 hit = rayTraceToPlane(origin, tri, dir, &behind);
		if (behind || hit.x != hit.x)
		{
			continue;
		}
		if (!polygonIncludes(hit, tri))
		{
			continue;
		}

		// Hits are ranked by the distance from origin to the triangle's centre, not to the hit
		// point; -1 remains when nothing is hit.
		glm::vec3 centre = (_vertices[tri[0]].position +
		                    _vertices[tri[1]].position +
		                    _vertices[tri[2]].position) / 3.f;
		double d = glm::length(centre - origin);
		if (best < 0 || d < best)
		{
			best = d;
		}
	}
	return best;
}

void Renderable::calculateNormals()
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	normalsOver(0, _vertices.size(), 0, _indices.size());
}

// Callers must hold _vertexMutex, as no lock is taken here. Triangles in the index range should
// use only vertices from first up to end, since normals outside it are added to without being
// cleared or rescaled.
void Renderable::normalsOver(size_t first, size_t end, size_t indexFrom,
                             size_t indexTo)
{
	end = std::min(end, _vertices.size());
	indexTo = std::min(indexTo, _indices.size());
	for (size_t i = first; i < end; i++)
	{
		_vertices[i].normal = glm::vec3(0.f);
	}

	for (size_t k = indexFrom; k + 2 < indexTo; k += 3)
	{
		unsigned int a = _indices[k], b = _indices[k + 1], c = _indices[k + 2];
		if (a >= _vertices.size() || b >= _vertices.size() ||
		    c >= _vertices.size())
		{
			continue;
		}
		glm::vec3 p0 = _vertices[a].position;
		glm::vec3 p1 = _vertices[b].position;
		glm::vec3 p2 = _vertices[c].position;
		// Unit normals are summed, so each face weighs the same whatever its area. Corners
		// (0,0,0), (1,0,0), (0,1,0) give (0,0,-1), the opposite sense to rayTraceToPlane.
		glm::vec3 n = glm::normalize(glm::cross(p2 - p0, p1 - p0));
		// A NaN from a triangle without area would otherwise spoil the normals its corners share
		// with good triangles.
		if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
		{
			continue;
		}
		_vertices[a].normal += n;
		_vertices[b].normal += n;
		_vertices[c].normal += n;
	}

	for (size_t i = first; i < end; i++)
	{
		Quarn::Vertex &v = _vertices[i];
		// A vertex no usable triangle touches keeps a zero normal.
		float len = glm::length(v.normal);
		if (len > 0 && std::isfinite(len))
		{
			v.normal /= len;
		}
	}
}

void Renderable::triangulate()
{
	if (_renderType == GL_LINES)
	{
		return;
	}

	{
		// The block ends before calculateNormals, which takes this same non-recursive mutex and
		// would deadlock if it were still held.
		std::lock_guard<std::mutex> lock(_vertexMutex);
		std::set<std::pair<unsigned int, unsigned int>> edges;
		size_t triangles = _indices.size() / 3;
		for (size_t t = 0; t < triangles; t++)
		{
			for (int j = 0; j < 3; j++)
			{
				unsigned int a = _indices[t * 3 + j];
				unsigned int b = _indices[t * 3 + (j + 1) % 3];
				// Ordering the pair gives neighbouring triangles one entry for a shared edge, and
				// so one midpoint.
				edges.insert(std::make_pair(std::min(a, b), std::max(a, b)));
			}
		}

		std::map<std::pair<unsigned int, unsigned int>, unsigned int> mids;
		for (const auto &e : edges)
		{
			// v is a copy, and w is read before push_back, which may reallocate _vertices.
			Quarn::Vertex v = _vertices[e.first];
			const Quarn::Vertex &w = _vertices[e.second];
			v.position = (v.position + w.position) / 2.f;
			v.tex = (v.tex + w.tex) / 2.f;
			unsigned int m = (unsigned int)_vertices.size();
			_vertices.push_back(v);
			mids[e] = m;
			mids[std::make_pair(e.second, e.first)] = m;
		}

		for (size_t t = 0; t < triangles; t++)
		{
			unsigned int i0 = _indices[t * 3];
			unsigned int i1 = _indices[t * 3 + 1];
			unsigned int i2 = _indices[t * 3 + 2];
			unsigned int m01 = mids[std::make_pair(i0, i1)];
			unsigned int m02 = mids[std::make_pair(i0, i2)];
			unsigned int m12 = mids[std::make_pair(i1, i2)];

			// Each triangle becomes four with the same winding: the i0 corner stays in this slot
			// and the others are appended. The count was taken beforehand, so new triangles aren't
			// split again. One triangle on 3 vertices ends as 12 indices on 6 vertices.
			_indices[t * 3 + 1] = m01;
			_indices[t * 3 + 2] = m02;
			unsigned int more[9] = {m02, m01, m12, m02, m12, i2,
			                        m12, m01, i1};
			_indices.insert(_indices.end(), more, more + 9);
		}
	}

	calculateNormals();
}

void Renderable::changeMidPoint(double x, double y)
{
	glm::vec3 c = centroid();
	glm::vec4 eye = _glModel * glm::vec4(c, 1.f);
	glm::vec4 clip = _proj * eye;
	float w = clip.w;

	// Multiplying by w undoes the perspective divide, and dividing by the projection's scale leads
	// back to eye space: x = 0.5, w = 4 and a scale of 2 give 1.
	glm::vec3 wanted(x * w / _proj[0][0], y * w / _proj[1][1], 0);
	glm::vec3 shift(wanted.x - eye.x, wanted.y - eye.y, 0);
	// For a pure rotation the transpose is the inverse, so this turns the eye-space shift into
	// model space.
	glm::mat3 rot = glm::transpose(glm::mat3(_glModel));
	shift = rot * shift;

	if (shift.x != shift.x || shift.y != shift.y || shift.z != shift.z)
	{
		return;
	}
	addToVertexArray(shift, &_vertices);
	addToVertexArray(shift, &_savedVertices);
	positionChanged();
}
