/*
 * Turns a group's bond lengths into quads, then keeps those quads on their moving atoms. Building
 * goes bond by bond through addBond, which also lists each bond under both of its atoms. A
 * position update or a display choice names one atom, and that list leads to the quads to edit.
 * Hiding touches only alpha, so hidden bonds still follow their atoms and reappear in the right
 * place.
 */
#include "display/GuiThickBond.h"

#include <GL/glew.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/WithPos.h"

namespace
{
	const float hidden = -1;
	const float shown = 0;
}

GuiThickBond::GuiThickBond(GuiAtom *owner) : GuiRepresentation(owner)
{
	setName("Gui thick bonds");
	setVertexShaderFile("assets/shaders/axes.vsh");
	setFragmentShaderFile("assets/shaders/axes.fsh");
	setImage("assets/images/bond.png");
	setUsesProjection(true);
	setRenderType(GL_TRIANGLES);
}

void GuiThickBond::prepareAtomSpace(AtomGroup *group)
{
	size_t n = group->bondLengthCount();
	std::lock_guard<std::mutex> lock(_vertexMutex);
	_vertices.reserve(_vertices.size() + 4 * n);
	_indices.reserve(_indices.size() + 6 * n);
	_bonds.reserve(_bonds.size() + n);
}

void GuiThickBond::watchAtomGroup(AtomGroup *group)
{
	for (size_t i = 0; i < group->bondLengthCount(); i++)
	{
		BondLength *bond = group->bondLength(i);
		addBond(bond->atom(0), bond->atom(1));
	}
}

void GuiThickBond::addBond(Atom *a, Atom *b)
{
	glm::vec3 pa = a->initialPosition();
	glm::vec3 pb = b->initialPosition();
	// Vertices 0 and 2 sit on a, 1 and 3 on b; updateSinglePosition relies on this order.
	const glm::vec3 ends[4] = {pa, pb, pa, pb};
	const glm::vec2 tex[4] = {{-0.5, 0}, {-0.5, 1}, {0.5, 0}, {0.5, 1}};

	std::lock_guard<std::mutex> lock(_vertexMutex);
	int first = (int)_vertices.size();
	for (int i = 0; i < 4; i++)
	{
		Quarn::Vertex v = new_vertex(ends[i]);
		v.normal = pb - pa;
		v.tex = tex[i];
		v.color[3] = hidden;
		_vertices.push_back(v);
	}
	// Two triangles sharing the edge 1-2; the second bond, with first = 4, gives 4, 5, 6 and 5, 6,
	// 7.
	const unsigned int quad[6] = {0, 1, 2, 1, 2, 3};
	for (unsigned int q : quad)
	{
		_indices.push_back(first + q);
	}

	int number = (int)_bonds.size();
	_bonds.push_back(Bond{a, b, first, 0});
	_bondsCache.clear();
	for (Atom *end : {a, b})
	{
		const int *list = _atomBonds.find(end);
		if (list == nullptr)
		{
			_atomBonds.insert(end, (int)_bondsOfAtom.size());
			_bondsOfAtom.emplace_back();
			list = _atomBonds.find(end);
		}
		_bondsOfAtom[*list].push_back(number);
	}
}

void GuiThickBond::updateSinglePosition(Atom *atom, glm::vec3 &p)
{
	UpdateLock lock(_vertexMutex);
	const int *list = _bondsCache.find(_atomBonds, atom, updatingAtom());
	if (list == nullptr)
	{
		return;
	}
	_lastAtom = atom;
	_lastPosition = p;
	for (int number : _bondsOfAtom[*list])
	{
		const Bond &bond = _bonds[number];
		Quarn::Vertex *v = &_vertices[bond.vertex];
		int end = (bond.first == atom) ? 0 : 1;
		v[end].position = p;
		v[end + 2].position = p;
		// The vector depends on both ends, so all four vertices take it; when both atoms move, the
		// second update completes it.
		glm::vec3 along = v[1].position - v[0].position;
		for (int i = 0; i < 4; i++)
		{
			v[i].normal = along;
		}
	}
}

void GuiThickBond::updateMultiPositions(Atom *atom, WithPos &wp)
{
	{
		UpdateLock lock(_vertexMutex);
		if (atom == _lastAtom && wp.ave == _lastPosition)
		{
			return;
		}
	}
	updateSinglePosition(atom, wp.ave);
}

void GuiThickBond::removeVisuals()
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	for (Quarn::Vertex &v : _vertices)
	{
		v.color[3] = hidden;
	}
	// Counts restart along with the alpha, or one chosen atom could show a bond by itself later.
	for (Bond &bond : _bonds)
	{
		bond.shown = 0;
	}
}

void GuiThickBond::addVisuals(Atom *atom)
{
	const int *list = _atomBonds.find(atom);
	if (list == nullptr)
	{
		return;
	}

	std::lock_guard<std::mutex> lock(_vertexMutex);
	for (int number : _bondsOfAtom[*list])
	{
		Bond &bond = _bonds[number];
		// The count is tested before it grows: the first atom finds 0 and leaves the bond hidden,
		// the second finds 1 and shows it.
		if (bond.shown++ > 0)
		{
			for (int i = 0; i < 4; i++)
			{
				_vertices[bond.vertex + i].color[3] = shown;
			}
		}
	}
}
