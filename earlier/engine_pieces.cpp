/*
 * Supplies the geometry, graph queries and target functions behind the earlier torsion engine. The
 * graph helpers read a Grapher's atoms and parent links: distanceMatrix() seeds the bonded pairs
 * and lets fillDistances() derive the rest, and joints() reports only what markJoints() has
 * flagged before it. passTorsionsToSisters() and markJoints() write to the graph's parameters or
 * flags, while the other graph queries leave it unchanged.
 */
#include "earlier/engine_pieces.h"

#include <cmath>
#include <limits>
#include <map>

#include "core/atoms/Atom.h"
#include "core/atoms/Parameter.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/AtomGraph.h"
#include "core/engine/BondSequence.h"
#include "core/engine/Grapher.h"

namespace earlier
{

glm::mat4 prepareRotation(float degrees)
{
	const double r = degrees * M_PI / 180.;
	const float c = std::cos(r), s = std::sin(r);
	glm::mat4 m(1.f);
	// glm indexes by column, so this is the image of the x axis: 90 degrees gives (0, 1, 0, 0),
	// turning x onto y.
	m[0] = glm::vec4(c, s, 0, 0);
	m[1] = glm::vec4(-s, c, 0, 0);
	return m;
}

void torsion_basis(glm::mat4 &out, glm::vec4 const &a, glm::vec3 const &b,
                   glm::vec4 const &c)
{
	glm::vec3 a3(a), c3(c);
	// The points must not lie on one line, or a zero vector is normalised and the frame fills with
	// NaN. The x column points away from b: with u along z and b - a along x, n is y and the
	// columns are -x, -y and z.
	glm::vec3 u = glm::normalize(c3 - a3);
	glm::vec3 n = glm::normalize(glm::cross(u, b - a3));
	out[0] = glm::vec4(glm::cross(u, n), 0);
	out[1] = glm::vec4(-n, 0);
	out[2] = glm::vec4(u, 0);
	out[3] = glm::vec4(c3, 1);
}

float obedient_arcsin(float const &value)
{
	float x = value;
	int k = 0;
	// For 1.5, x becomes -0.5 and k becomes 1, giving 180 - 30 = 150 degrees. For -1, the second
	// loop gives x = 1 and k = -1, so -180 + 90 = -90, the usual arcsine.
	while (x > 1)
	{
		x -= 2;
		k++;
	}
	while (x <= -1)
	{
		x += 2;
		k--;
	}
	return 180.f * k + std::asin(x) * 180. / M_PI;
}

void fillDistances(PCA::Matrix &m)
{
	const int n = m.rows;
	// The intermediate point j must be the outermost loop, so that each pass builds on paths
	// through all earlier points. In a chain 0-1-2 the pass j = 1 sets the distance from 0 to 2 to
	// 1 + 1 = 2.
	for (int j = 0; j < n; j++)
	{
		for (int k = 0; k < n; k++)
		{
			for (int l = 0; l < n; l++)
			{
				double s = m.ptrs[k][j] + m.ptrs[j][l];
				double &d = m.ptrs[k][l];
				// A NaN sum never replaces a known distance, because comparing with NaN is false.
				if (std::isnan(d) || d > s)
				{
					d = s;
					m.ptrs[l][k] = s;
				}
			}
		}
	}
}

bool childrenOnlyHydrogens(const AtomGraph &graph)
{
	for (const AtomGraph *child : graph.children)
	{
		// A child without an atom counts as not hydrogen.
		if (child->atom == nullptr || child->atom->elementSymbol() != "H")
		{
			return false;
		}
	}
	return true;
}

std::set<const AtomGraph *> markHydrogenGraphs(const Grapher &grapher)
{
	std::set<const AtomGraph *> marked;
	for (const AtomGraph *graph : grapher.graphs)
	{
		if (childrenOnlyHydrogens(*graph))
		{
			marked.insert(graph);
		}
	}
	return marked;
}

Parameter *pertinentTorsion(const Grapher &grapher, const AtomGraph &graph)
{
	if (graph.parent == nullptr || graph.grandparent == nullptr)
	{
		return nullptr;
	}
	auto it = grapher.atomGraphs.find(graph.grandparent);
	if (it == grapher.atomGraphs.end() || it->second == nullptr)
	{
		return nullptr;
	}
	for (const AtomGraph *child : it->second->children)
	{
		if (child->torsion != nullptr)
		{
			return child->torsion;
		}
	}
	return nullptr;
}

PCA::Matrix distanceMatrix(const Grapher &grapher)
{
	const int n = (int)grapher.atoms.size();
	std::map<const Atom *, int> place;
	for (int i = 0; i < n; i++)
	{
		place[grapher.atoms[i]] = i;
	}
	PCA::Matrix m;
	PCA::setupMatrix(&m, n, n);
	for (int i = 0; i < n; i++)
	{
		for (int j = 0; j < n; j++)
		{
			m.ptrs[i][j] = (i == j) ? 0 : std::numeric_limits<double>::quiet_NaN();
		}
	}
	for (const AtomGraph *graph : grapher.graphs)
	{
		if (graph->atom == nullptr || graph->parent == nullptr)
		{
			continue;
		}
		auto a = place.find(graph->atom);
		auto b = place.find(graph->parent);
		if (a == place.end() || b == place.end() || a->second == b->second)
		{
			continue;
		}
		m.ptrs[a->second][b->second] = 1;
		m.ptrs[b->second][a->second] = 1;
	}
	fillDistances(m);
	return m;
}

void passTorsionsToSisters(const Grapher &grapher,
                           const std::vector<AtomBlock> &blocks, int i)
{
	auto it = grapher.blockGraphs.find(i);
	if (it == grapher.blockGraphs.end() || it->second == nullptr ||
	    it->second->torsion == nullptr || i < 0 || i >= (int)blocks.size())
	{
		return;
	}
	const AtomGraph *graph = it->second;
	const double base = graph->torsion->value();
	const AtomBlock &block = blocks[i];
	if (block.program < -1)
	{
		return;
	}
	for (size_t j = 1; j < graph->children.size() && j < 4; j++)
	{
		Parameter *sister = graph->children[j]->controllingTorsion();
		if (sister == nullptr)
		{
			continue;
		}
		const glm::vec4 &column = block.coordination[j];
		double angle = std::atan2(column.y, column.x) * 180 / M_PI;
		// A column along +y has the angle 90, so with a base of 60 the sister gets 90 - 180 + 60 =
		// -30.
		sister->setValue(angle - 180 + base);
		sister->setAbsorbed(true);
	}
}

void passTorsionsToSisters(const Grapher &grapher, const BondSequence &sequence)
{
	for (size_t i = 0; i < sequence.blocks.size(); i++)
	{
		passTorsionsToSisters(grapher, sequence.blocks, (int)i);
	}
}

void markJoints(Grapher &grapher)
{
	for (AtomGraph *graph : grapher.graphs)
	{
		// Assigned for every graph, so a repeat call also clears flags that no longer apply.
		graph->joint = graph->children.size() > 1;
	}
}

std::vector<const AtomGraph *> joints(const Grapher &grapher)
{
	std::vector<const AtomGraph *> found;
	for (const AtomGraph *graph : grapher.graphs)
	{
		if (graph->joint)
		{
			found.push_back(graph);
		}
	}
	return found;
}

Coord::AtomTarget prepareMovingTargets(std::vector<AtomBlock> &blocks)
{
	return [&blocks](const Coord::Get &p, const int &i) -> glm::vec3
	{
		Atom *atom = blocks[i].atom;
		if (atom == nullptr)
		{
			return glm::vec3(std::numeric_limits<float>::quiet_NaN());
		}
		// Only found, never made: workers read these side by side.
		const auto &others = atom->otherPositions();
		auto moving = others.find("moving");
		if (moving == others.end())
		{
			// Without "moving" the initial position is used even if a "target" exists.
			return atom->initialPosition();
		}
		auto target = others.find("target");
		const glm::vec3 start = target == others.end() ? glm::vec3(0.f)
		                                               : target->second.pos.ave;
		return start + p(0) * moving->second.pos.ave;
	};
}

float routeTorsionChange(float progression, float angle, bool flip)
{
	if (flip)
	{
		// An angle of 90 becomes -270, so a progression of 0.5 gives -135; an angle of exactly 0
		// becomes a full turn of 360.
		angle = angle > 0 ? angle - 360 : angle + 360;
	}
	float change = progression * angle;
	return std::isfinite(change) ? change : 0;
}

}
