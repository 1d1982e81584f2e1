/*
 * Finds helices from the hydrogen bonds between backbone nitrogens and oxygens and draws each as a
 * slab along its C-alphas. populateHelices searches in a fixed order (pairs, runs, helices,
 * merging, purging) and then draws every helix once to lay out vertices and indices. After that an
 * update only stores positions and flags helices, and finishUpdate redraws the flagged ones into
 * their existing vertices. This relies on a redraw giving the same rings in the same order as the
 * first drawing.
 */
#include "display/GuiHelices.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/WithPos.h"
#include "display/ColourScheme.h"
#include "display/GuiAtom.h"
#include "display/GuiRibbon.h"

namespace
{
	// (u, v): u along the slab's side, v along the helix direction.
	const float helix_cross_section[8][2] =
	{
		{-0.2f, 1.0f}, {0.f, 1.2f}, {0.2f, 1.0f}, {0.4f, 0.f},
		{0.2f, -1.0f}, {0.f, -1.2f}, {-0.2f, -1.0f}, {-0.4f, 0.f},
	};

	// Outward directions for the corners above, in the same order and axes. Not all have unit
	// length, so makeHelixSlab normalises the result.
	const float helix_normals[8][2] =
	{
		{-0.5f, 0.3f}, {0.f, 1.f}, {0.5f, 0.3f}, {1.f, 0.f},
		{0.5f, -0.3f}, {0.f, -1.f}, {-0.5f, -0.3f}, {-1.f, 0.f},
	};

	// Corners in one ring. It must match the rows of both tables, and ring k of a helix starts k x
	// 8 vertices after its first.
	const int slabRing = 8;

	// A zero vector has no direction and comes out as NaN, which then spreads to the ring built
	// from it.
	glm::vec3 unit(glm::vec3 v)
	{
		return glm::normalize(v);
	}

	int residueNumber(Atom *atom)
	{
		return atom->residueId().num;
	}
}

// Pairs are ordered by the nitrogen's residue number alone. Two pairs with the same number count
// as equal, which is why the sorts are stable ones.
bool GuiHelices::NOPair::operator<(const NOPair &other) const
{
	return residueNumber(nitrogen) < residueNumber(other.nitrogen);
}

GuiHelices::GuiHelices(GuiAtom *owner) : GuiRepresentation(owner)
{
	setName("Gui helices");
	setVertexShaderFile("assets/shaders/with_matrix.vsh");
	setFragmentShaderFile("assets/shaders/pencil_shading.fsh");
	setImage("assets/images/pencil_shading.png", true);
	setUsesProjection(true);
	setRenderType(GL_TRIANGLES);
}

// Only collects the atoms. Helices are sought by populateHelices, once the whole group has been
// seen.
void GuiHelices::watchAtom(Atom *atom)
{
	if (atom->atomName() == "N")
	{
		_nitrogens.push_back(atom);
	}
	else if (atom->atomName() == "O")
	{
		_oxygens.push_back(atom);
	}
}

void GuiHelices::watchAtomGroup(AtomGroup *group)
{
	for (Atom *atom : group->atomVector())
	{
		watchAtom(atom);
	}
	populateHelices();
}

std::vector<GuiHelices::NOPair> GuiHelices::sweepCandidates()
{
	std::vector<NOPair> candidates;
	for (Atom *n : _nitrogens)
	{
		for (Atom *o : _oxygens)
		{
			if (residueNumber(n) == residueNumber(o))
			{
				continue;
			}
			glm::vec3 d = n->initialPosition() - o->initialPosition();
			// Compares squares, so the limit is a distance of 4. A nitrogen near several oxygens
			// yields several pairs here.
			if (glm::dot(d, d) <= 16)
			{
				candidates.push_back(NOPair{n, o});
			}
		}
	}
	return candidates;
}

void GuiHelices::pruneCandidates(std::vector<NOPair> &candidates)
{
	std::vector<NOPair> kept;
	for (const NOPair &pair : candidates)
	{
		// Eleven bonds is the path from an oxygen to the nitrogen four residues on: O-C and C-N
		// make 2, and each of the three residues between adds 3 (N-CA, CA-C, C-N). This keeps the
		// alpha-helix pattern and drops other contacts.
		if (pair.nitrogen->bondsBetween(pair.oxygen, 15, false) == 11)
		{
			kept.push_back(pair);
		}
	}
	candidates = kept;
}

// Makes one sweep over the candidates and moves those that reach either end of the run into it.
// Ones already passed over are not tried again as the run grows; they stay in the list for a later
// run.
void GuiHelices::extendRun(std::vector<NOPair> &run,
                           std::vector<NOPair> &candidates)
{
	size_t i = 0;
	while (i < candidates.size())
	{
		NOPair c = candidates[i];
		int a = run.front().nitrogen->bondsBetween(c.nitrogen, 5, false);
		int b = run.back().nitrogen->bondsBetween(c.nitrogen, 5, false);
		if (a < 0 && b < 0)
		{
			i++;
			continue;
		}
		// The next candidate now stands where this one was.
		candidates.erase(candidates.begin() + i);
		// Zero bonds means the same nitrogen as the front pair. Such a candidate is dropped,
		// unless it lies a positive number of bonds from the back.
		if (a > 0)
		{
			run.insert(run.begin(), c);
		}
		else if (b > 0)
		{
			run.push_back(c);
		}
	}
}

std::vector<std::vector<GuiHelices::NOPair>>
GuiHelices::findNitrogenRuns(std::vector<NOPair> &candidates)
{
	std::vector<std::vector<NOPair>> runs;
	if (candidates.size() < 2)
	{
		return runs;
	}

	bool found = true;
	while (found)
	{
		found = false;
		for (size_t i = 0; i < candidates.size() && !found; i++)
		{
			for (size_t j = i + 1; j < candidates.size() && !found; j++)
			{
				Atom *ni = candidates[i].nitrogen;
				Atom *nj = candidates[j].nitrogen;
				// Nitrogens of neighbouring residues are 3 bonds apart and those of the next but
				// one 6, so a limit of 5 accepts direct neighbours only.
				if (ni->bondsBetween(nj, 5, false) < 0)
				{
					continue;
				}
				std::vector<NOPair> run = {candidates[i], candidates[j]};
				// The later index goes first; erasing i would shift j. Both loops then stop
				// through the found flag and start afresh, as their indices no longer fit the
				// shortened list.
				candidates.erase(candidates.begin() + j);
				candidates.erase(candidates.begin() + i);
				extendRun(run, candidates);
				runs.push_back(run);
				found = true;
			}
		}
	}

	for (std::vector<NOPair> &run : runs)
	{
		// Sorting and reversing puts the highest residue first. convertToHelices depends on this
		// when it extends a run towards lower residues.
		std::stable_sort(run.begin(), run.end());
		std::reverse(run.begin(), run.end());
	}
	return runs;
}

void GuiHelices::ensureDirection(std::vector<std::vector<NOPair>> &runs,
                                 bool ascending)
{
	for (std::vector<NOPair> &run : runs)
	{
		std::stable_sort(run.begin(), run.end());
		if (!ascending)
		{
			std::reverse(run.begin(), run.end());
		}
	}
}

// Searches along bonds, at most 6 from the start, for an atom of the given name in the residue
// jump places away. Returns null when there is none. An oxygen is 2 bonds from its own C-alpha,
// and neighbouring C-alphas are 3 apart.
Atom *GuiHelices::jumpResidueOtherName(Atom *start, std::string name,
                                       int jump)
{
	int wanted = residueNumber(start) + jump;
	std::vector<Atom *> visited;
	std::vector<std::pair<Atom *, int>> stack{{start, 6}};
	visited.push_back(start);

	while (!stack.empty())
	{
		std::pair<Atom *, int> entry = stack.back();
		stack.pop_back();
		Atom *a = entry.first;
		if (a->atomName() == name && residueNumber(a) == wanted)
		{
			return a;
		}
		if (entry.second <= 0)
		{
			continue;
		}
		for (size_t j = 0; j < a->bondLengthCount(); j++)
		{
			Atom *n = a->connectedAtom(j);
			if (std::find(visited.begin(), visited.end(), n) == visited.end())
			{
				// Atoms are marked when pushed, so rings of bonds cannot keep the search going.
				visited.push_back(n);
				stack.push_back({n, entry.second - 1});
			}
		}
	}
	return nullptr;
}

void GuiHelices::convertToHelices(std::vector<std::vector<NOPair>> &runs)
{
	for (std::vector<NOPair> &run : runs)
	{
		Helix helix;
		helix.pairs = run;
		for (const NOPair &pair : run)
		{
			Atom *ca = nullptr;
			Atom *n = pair.nitrogen;
			for (size_t j = 0; j < n->bondLengthCount() && !ca; j++)
			{
				Atom *other = n->connectedAtom(j);
				ca = (other->atomName() == "CA") ? other : nullptr;
			}
			// A missing C-alpha is stored as null, so that entry i of cAlphas still belongs to
			// entry i of pairs.
			helix.cAlphas.push_back(ca);
		}

		// Repeats the last pair with each added C-alpha, because the drawing looks up pairs by the
		// C-alpha's index.
		auto append = [&helix](Atom *ca)
		{
			helix.cAlphas.push_back(ca);
			helix.pairs.push_back(helix.pairs.back());
		};

		size_t count = run.size();
		if (count >= 4)
		{
			// The last nitrogens' oxygens lie further down the helix. If nitrogens 20 to 14 bond
			// to oxygens 16 to 10, the C-alphas so far are 20 to 14, and this adds 13, 12 and 11;
			// the steps below add 10 and 9.
			for (size_t back = 4; back >= 2; back--)
			{
				Atom *o = run[count - back].oxygen;
				Atom *ca = jumpResidueOtherName(o, "CA", 0);
				if (ca != nullptr)
				{
					append(ca);
				}
			}
		}

		/* Two residues before the last C-alpha: the oxygen end of the last
		 * hydrogen bond, and one more. */
		Atom *last = helix.cAlphas.back();
		for (int step = 0; step < 2 && last != nullptr; step++)
		{
			last = jumpResidueOtherName(last, "CA", -1);
			if (last != nullptr)
			{
				append(last);
			}
		}
		_helices.push_back(helix);
	}
}

void GuiHelices::mergeHelices()
{
	size_t i = 0;
	while (i + 1 < _helices.size())
	{
		Atom *last = _helices[i].cAlphas.back();
		Atom *first = _helices[i + 1].cAlphas.front();
		// Neighbouring C-alphas are 3 bonds apart, so a limit of 4 joins helices that touch or
		// share an end. The index stays put after a merge, and the grown helix is tested against
		// its new neighbour.
		if (last && first && last->bondsBetween(first, 4, false) >= 0)
		{
			Helix &h = _helices[i];
			Helix &later = _helices[i + 1];
			h.pairs.insert(h.pairs.end(), later.pairs.begin(), later.pairs.end());
			h.cAlphas.insert(h.cAlphas.end(), later.cAlphas.begin(),
			                 later.cAlphas.end());
			_helices.erase(_helices.begin() + i + 1);
			continue;
		}
		i++;
	}
}

void GuiHelices::purgeHelices()
{
	std::vector<Helix> kept;
	for (const Helix &h : _helices)
	{
		// Null entries count too. A run of three pairs reaches five with its two added C-alphas,
		// while a run of two stops at four and survives only if it was merged.
		if (h.cAlphas.size() >= 5)
		{
			kept.push_back(h);
		}
	}
	_helices = kept;
}

void GuiHelices::populateMapFromHelices()
{
	_cAlphaToHelix.clear();
	_helixCache.clear();
	for (size_t i = 0; i < _helices.size(); i++)
	{
		for (Atom *ca : _helices[i].cAlphas)
		{
			if (ca == nullptr)
			{
				continue;
			}
			// A C-alpha shared by two helices ends up with the later one, and only that one is
			// flagged when it moves.
			if (int *known = _cAlphaToHelix.find(ca))
			{
				*known = (int)i;
			}
			else
			{
				_cAlphaToHelix.insert(ca, (int)i);
			}
		}
	}
}

void GuiHelices::populateHelices()
{
	std::vector<NOPair> candidates = sweepCandidates();
	pruneCandidates(candidates);
	std::vector<std::vector<NOPair>> runs = findNitrogenRuns(candidates);
	convertToHelices(runs);
	mergeHelices();
	purgeHelices();
	populateMapFromHelices();
	_redraw.assign(_helices.size(), 0);

	_positionCache.clear();
	for (const Helix &h : _helices)
	{
		for (size_t i = 0; i < h.cAlphas.size(); i++)
		{
			// These are the atoms whose positions the drawing reads. Repeated pairs bring the same
			// atoms again, and each keeps a single slot in _seen.
			for (Atom *a : {h.cAlphas[i], h.pairs[i].nitrogen,
			                h.pairs[i].oxygen})
			{
				if (a == nullptr)
				{
					continue;
				}
				if (int *seen = _positions.find(a))
				{
					_seen[*seen] = a->initialPosition();
				}
				else
				{
					_positions.insert(a, (int)_seen.size());
					_seen.push_back(a->initialPosition());
				}
			}
		}
	}

	std::lock_guard<std::mutex> lock(_vertexMutex);
	// The slabs' rings for the thin slabs; one hidden between helices.
	std::vector<int> rings;
	for (size_t i = 0; i < _helices.size(); i++)
	{
		std::vector<Quarn::Vertex> vertices;
		std::vector<unsigned int> indices;
		drawHelix(_helices[i], vertices, indices);
		// Taken before the indices are added, so the first number is where this helix's indices
		// begin and the second is how many there are.
		_indexRanges.push_back({_indices.size(), indices.size()});
		addIndicesToEnd(indices);
		int first = (int)_vertices.size();
		_firstVertices[(int)i] = first;
		_vertices.insert(_vertices.end(), vertices.begin(), vertices.end());
		rings.push_back(-1);
		for (size_t k = 0; k + slabRing <= vertices.size(); k += slabRing)
		{
			// A ring with a non-finite corner is left out of the thin version. The first ring of
			// each helix is among them, as it has no previous point to take its side from.
			bool shown = finitePoint(vertices[k].position);
			rings.push_back(shown ? first + (int)k : -1);
		}
	}
	_thinIndices = thinTube(rings, slabRing, 1);
}

bool GuiHelices::drawsThin()
{
	return _owner != nullptr && _owner->ribbon() != nullptr
	       && _owner->ribbon()->thinOnScreen();
}

// Prefers the position last handed in by an update, so a redraw follows the moving atoms; atoms
// without a slot fall back to their initial position.
glm::vec3 GuiHelices::positionOf(Atom *atom) const
{
	const int *seen = _positions.find(atom);
	return (seen == nullptr) ? atom->initialPosition() : _seen[*seen];
}

void GuiHelices::cAlphasToWireFrame(Helix &helix,
                                    std::vector<Quarn::Vertex> &wire,
                                    std::vector<glm::vec3> &dirs)
{
	int n = (int)helix.cAlphas.size();
	for (int i = 0; i < n; i++)
	{
		Atom *ca = helix.cAlphas[i];
		if (ca == nullptr)
		{
			// The NaN point holds the missing C-alpha's place, so the wire keeps one point per
			// entry.
			wire.push_back(new_vertex(glm::vec3(NAN)));
		}
		else
		{
			Quarn::Vertex v = new_vertex(positionOf(ca));
			float value = ca->colourValue() / (float)ca->colourFlag();
			v.color = _scheme->colour(value);
			v.extra[3] = value * 3;
			wire.push_back(v);
		}

		glm::vec3 sum(0.f);
		for (int j = i - 2; j <= i + 1; j++)
		{
			// Sums the N-to-O directions of four pairs, about one helix turn, which evens out
			// their tilt. Indices are clamped at the ends: for i = 0 they are 0, 0, 0, 1, so the
			// first pair weighs three times.
			const NOPair &pair = helix.pairs[std::max(0, std::min(j, n - 1))];
			sum += unit(positionOf(pair.oxygen) - positionOf(pair.nitrogen));
		}
		dirs.push_back(unit(sum));
	}
}

// Gives ten directions per wire segment, so 6 points yield 50. Segment i blends from direction i -
// 1 to direction i: at i = 2, k = 5 it is half of each of 1 and 2. The first segment keeps
// direction 0 throughout.
std::vector<glm::vec3> interpolatedHelixDirs(std::vector<glm::vec3> &dirs)
{
	std::vector<glm::vec3> out;
	int n = (int)dirs.size();
	for (int i = 0; i + 1 < n; i++)
	{
		for (int k = 0; k < 10; k++)
		{
			float t = 0.1f * k;
			out.push_back(unit((1 - t) * dirs[std::max(i - 1, 0)]
			                   + t * dirs[i]));
		}
	}
	return out;
}

// Adds one ring of corners around a curve point. With positionsOnly it leaves out normals and
// indices but still adds all eight corners, so that a redraw matches the first drawing vertex for
// vertex.
void GuiHelices::makeHelixSlab(Quarn::Vertex &cur, Quarn::Vertex &prev,
                               glm::vec3 dir,
                               std::vector<Quarn::Vertex> &vertices,
                               std::vector<unsigned int> &indices,
                               float width, bool positionsOnly)
{
	glm::vec3 side = unit(glm::cross(cur.position - prev.position, dir));
	size_t count = vertices.size();
	if (count >= slabRing && !positionsOnly)
	{
		for (int j = 0; j < slabRing; j++)
		{
			glm::vec3 n = helix_normals[j][0] * side + helix_normals[j][1] * dir;
			// The ring before also borders this slab, so it receives this slab's normals on top of
			// its own.
			vertices[count - slabRing + j].normal += unit(n);
		}
	}

	for (int j = 0; j < slabRing; j++)
	{
		float u = helix_cross_section[j][0];
		float v = helix_cross_section[j][1];
		Quarn::Vertex vert{};
		// Width scales only the extent along the helix direction: at 0.5 the corner at 1.2 moves
		// to 0.6, while the thickness stays the same.
		vert.position = cur.position + u * side + (width * v) * dir;
		if (!positionsOnly)
		{
			glm::vec3 n = helix_normals[j][0] * side
			              + helix_normals[j][1] * dir;
			vert.normal = unit(n);
		}
		vert.color = cur.color;
		vertices.push_back(vert);
	}

	// No triangles lead back to a missing point, so a gap in the curve stays open.
	if (finitePoint(prev.position) && !positionsOnly)
	{
		addCylinderIndices(vertices, indices, slabRing);
	}
}

void GuiHelices::makeHelixSlabs(std::vector<Quarn::Vertex> &curve,
                                std::vector<glm::vec3> &dirs,
                                std::vector<Quarn::Vertex> &vertices,
                                std::vector<unsigned int> &indices,
                                bool positionsOnly)
{
	int total = (int)curve.size();
	Quarn::Vertex none = new_vertex(glm::vec3(NAN));
	for (int m = 0; m < total; m++)
	{
		float width = 1;
		// Tapers both ends. In a curve of 60 points the width is 0.3 at point 3, full from 10 to
		// 50, and 0.1 at point 59.
		if (m <= 9)
		{
			width = m / 10.f;
		}
		else if (m >= total - 10)
		{
			width = (total - m) / 10.f;
		}
		Quarn::Vertex &prev = (m == 0) ? none : curve[m - 1];
		// Points beyond the last direction get NaN, which makes their ring non-finite but keeps
		// the ring count.
		glm::vec3 dir = (m < (int)dirs.size()) ? dirs[m] : glm::vec3(NAN);
		makeHelixSlab(curve[m], prev, dir, vertices, indices, width,
		              positionsOnly);
	}
}

void GuiHelices::drawHelix(Helix &helix, std::vector<Quarn::Vertex> &vertices,
                           std::vector<unsigned int> &indices,
                           bool positionsOnly)
{
	if (helix.cAlphas.empty())
	{
		return;
	}
	std::vector<Quarn::Vertex> wire;
	std::vector<glm::vec3> dirs;
	cAlphasToWireFrame(helix, wire, dirs);
	std::vector<Quarn::Vertex> curve = wireFrameToBezier(wire, 2);
	std::vector<glm::vec3> curveDirs = interpolatedHelixDirs(dirs);
	makeHelixSlabs(curve, curveDirs, vertices, indices, positionsOnly);
}

// Only C-alphas flag a helix for redrawing. A moved nitrogen or oxygen is just remembered, and
// counts when its helix is next redrawn.
void GuiHelices::updateSinglePosition(Atom *atom, glm::vec3 &p)
{
	if (const int *seen = _positionCache.find(_positions, atom,
	                                          updatingAtom()))
	{
		_seen[*seen] = p;
	}
	const int *helix = _helixCache.find(_cAlphaToHelix, atom, updatingAtom());
	if (helix != nullptr && *helix >= 0 && *helix < (int)_redraw.size())
	{
		_redraw[*helix] = 1;
		_anyRedraw = true;
	}
	_lastAtom = atom;
	_lastPosition = p;
}

void GuiHelices::updateMultiPositions(Atom *atom, WithPos &wp)
{
	// The owner hands the mean again, already taken as the single position.
	if (atom == _lastAtom && wp.ave == _lastPosition)
	{
		return;
	}
	// However many samples there are, the helix is drawn once, at their mean.
	updateSinglePosition(atom, wp.ave);
}

// Ends an update pass: each flagged helix is redrawn once, however many of its atoms moved, and a
// pass that touched no helix costs nothing.
void GuiHelices::finishUpdate()
{
	if (!_anyRedraw)
	{
		return;
	}
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (int h = 0; h < (int)_redraw.size(); h++)
		{
			if (!_redraw[h])
			{
				continue;
			}
			// Drawn into arrays kept from pass to pass, which keep their room.
			std::vector<Quarn::Vertex> &vertices = _redrawVertices;
			std::vector<unsigned int> &indices = _redrawIndices;
			vertices.clear();
			indices.clear();
			drawHelix(_helices[h], vertices, indices, true);
			size_t first = _firstVertices[h];
			for (size_t k = 0; k < vertices.size()
			     && first + k < _vertices.size(); k++)
			{
				Quarn::Vertex &v = _vertices[first + k];
				// Normals follow from the triangles, below.
				v.position = vertices[k].position;
				v.color = vertices[k].color;
			}
			// Has to follow the copying, as the normals are summed from the new positions.
			helixNormals(h);
		}
		/* The slabs' first normals are made with them: the first pass
		 * sums every helix's from its triangles. Afterwards a helix not
		 * redrawn keeps the positions its normals were summed from. */
		for (int h = 0; !_normalsSummed && h < (int)_redraw.size(); h++)
		{
			if (!_redraw[h])
			{
				helixNormals(h);
			}
		}
		_normalsSummed = true;
	}
	_redraw.assign(_redraw.size(), 0);
	_anyRedraw = false;
	forceRender(true, false);
}

void GuiHelices::helixNormals(int h)
{
	/* No triangle of a helix reaches another's vertices: its normals are
	 * the sums over its own triangles, in the order the whole set sums. */
	if (h < 0 || h >= (int)_indexRanges.size())
	{
		return;
	}
	size_t first = _firstVertices[h];
	// A helix's vertices end where the next one's begin, and the last helix's run to the end of
	// the array, so nothing else may be appended behind them.
	size_t end = (h + 1 < (int)_helices.size()) ? _firstVertices[h + 1]
	                                             : _vertices.size();
	size_t from = _indexRanges[h].first;
	normalsOver(first, end, from, from + _indexRanges[h].second);
}

void GuiHelices::extraUniforms()
{
	GLint loc = glGetUniformLocation(_program, "dot_threshold");
	glUniform1f(loc, -2.0f);
}

int GuiHelices::firstVertex(int helix) const
{
	auto it = _firstVertices.find(helix);
	return (it == _firstVertices.end()) ? -1 : it->second;
}

int GuiHelices::helixForCAlpha(Atom *atom) const
{
	const int *helix = _cAlphaToHelix.find(atom);
	return (helix == nullptr) ? -1 : *helix;
}
