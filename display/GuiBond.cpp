/*
 * Draws a group's bonds as lines between shared atom vertices, repeated once per alternative set
 * of positions. watchBonds builds the template and growTo stamps further copies from it, so a
 * group must be watched before any update can take effect. Updates find an atom's index through a
 * cache and write its vertex in the wanted copy, under the vertex mutex.
 */
#include "display/GuiBond.h"
#include "display/GuiRepresentation.h"

#include <GL/glew.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/WithPos.h"

GuiBond::GuiBond()
{
	setName("GuiBond");
	setVertexShaderFile("assets/shaders/with_matrix.vsh");
	setFragmentShaderFile("assets/shaders/color_only.fsh");
	setUsesProjection(true);
	setRenderType(GL_LINES);
	_template = new SimplePolygon();
}

GuiBond::~GuiBond()
{
	delete _template;
}

// Builds everything anew. Atoms become vertices in group order, so an atom's place in the group is
// its index in the template.
void GuiBond::watchBonds(AtomGroup *group)
{
	_template->clearVertices();
	clearVertices();
	_atomToVertex.clear();
	// The cached look-ups belong to the map just emptied and could hand out indices of the former
	// group.
	_indexCache.clear();

	for (size_t i = 0; i < group->size(); i++)
	{
		Atom *atom = (*group)[i];
		_template->addVertex(atom->initialPosition());
		set_in_index(_atomToVertex, atom, (int)i);
	}

	for (size_t i = 0; i < group->bondLengthCount(); i++)
	{
		BondLength *bond = group->bondLength(i);
		const int *a = _atomToVertex.find(bond->atom(0));
		const int *b = _atomToVertex.find(bond->atom(1));
		// A bond that leads out of the group lacks a vertex at one end and gets no line.
		if (a == nullptr || b == nullptr)
		{
			continue;
		}
		_template->addIndices(*a, *b);
	}

	_template->recolour(0.5, 0.5, 0.5);
	_template->setAlpha(1);
	appendObject(_template);
	std::lock_guard<std::mutex> lock(_vertexMutex);
	_networks = 1;
}

int GuiBond::atomIndex(Atom *atom) const
{
	const int *vertex = _atomToVertex.find(atom);
	return (vertex == nullptr) ? -1 : *vertex;
}

void GuiBond::updateAtom(Atom *atom, glm::vec3 p, int network)
{
	UpdateLock lock(_vertexMutex);
	const int *found = _indexCache.find(_atomToVertex, atom,
	                                    GuiRepresentation::updatingAtom());
	int idx = (found == nullptr) ? -1 : *found;
	if (idx < 0 || network < 0 || network >= _networks)
	{
		return;
	}
	// With 100 atoms, atom 7 in network 2 is vertex 207.
	size_t v = (size_t)network * _atomToVertex.size() + idx;
	_vertices[v].position = p;
}

void GuiBond::growTo(int n)
{
	// Without atoms, networks would be counted that have no vertices behind them.
	if (_template->vertexCount() == 0)
	{
		return;
	}
	while (_networks < n)
	{
		unsigned int offset = (unsigned int)_vertices.size();
		const std::vector<Quarn::Vertex> &tv = _template->vertices();
		_vertices.insert(_vertices.end(), tv.begin(), tv.end());
		for (unsigned int i : _template->indices())
		{
			_indices.push_back(i + offset);
		}
		_networks++;
	}
}

void GuiBond::updateAtoms(Atom *atom, WithPos &wp)
{
	UpdateLock lock(_vertexMutex);
	const int *found = _indexCache.find(_atomToVertex, atom,
	                                    GuiRepresentation::updatingAtom());
	int idx = (found == nullptr) ? -1 : *found;
	if (idx < 0)
	{
		return;
	}
	// Growing comes first, since the loop writes one vertex per sample. Networks beyond the
	// samples keep their last positions.
	growTo((int)wp.samples.size());
	size_t n = _atomToVertex.size();
	for (size_t i = 0; i < wp.samples.size(); i++)
	{
		_vertices[i * n + idx].position = wp.samples[i];
	}
}

void GuiBond::addVisuals(Atom *atom)
{
	int idx = atomIndex(atom);
	std::lock_guard<std::mutex> lock(_vertexMutex);
	if (idx < 0 || (size_t)idx >= _vertices.size())
	{
		return;
	}
	_vertices[idx].color[3] = 1;
}

void GuiBond::removeVisuals()
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	for (Quarn::Vertex &v : _vertices)
	{
		v.color[3] = 0;
	}
}

void GuiBond::incrementNetworks(int n)
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	growTo(n);
}

void GuiBond::changeNetworks(int n)
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	growTo(n);
}

void GuiBond::truncateNetworks(int n)
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	if (n < 1)
	{
		n = 1;
	}
	if (n >= _networks)
	{
		return;
	}
	// Networks lie one after another in both arrays, so cutting the tails removes whole copies and
	// leaves no index to a lost vertex.
	_vertices.resize((size_t)n * _atomToVertex.size());
	_indices.resize((size_t)n * _template->indexCount());
	_networks = n;
}

int GuiBond::networks()
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	return _networks;
}
