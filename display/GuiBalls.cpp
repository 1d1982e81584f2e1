/*
 * Draws one point per atom, moves the points as atoms move, and shows a label for the ball under
 * the pointer. watchAtom colours and places a one-vertex template, appends a copy and records
 * which vertex belongs to which atom; updates and picking then go through those records. The
 * vertex mutex guards the vertices and the last positions, because updates come from the watch
 * thread while the main thread changes visibility and reads positions. A child object draws bonds,
 * has a mutex of its own and is shown only in multi mode.
 */
#include "display/GuiBalls.h"

#include <cmath>
#include <stdexcept>

#include <GL/glew.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/WithPos.h"
#include "display/Display.h"
#include "display/GuiBond.h"
#include "toolkit/FloatingText.h"
#include "toolkit/SimplePolygon.h"
#include "toolkit/Window.h"

namespace
{
	const char *badPosition = "position contains nan or vec values";

	// Labels keep the text's own size and sit just above their ball, so
	// that neither the molecule nor the hovered ball's pick is covered.
	const float labelScale = 1;
	const float labelLift = 0.1f;
}

GuiBalls::GuiBalls(GuiAtom *owner) : GuiRepresentation(owner)
{
	_template = new SimplePolygon();
	_template->addVertex(glm::vec3(0.f))->color = glm::vec4(1, 1, 1, 1);
	_template->addIndex(0);

	_bonds = new GuiBond();
	_bonds->setDisabled(true);

	setName("Gui balls");
	setVertexShaderFile("assets/shaders/simple_point.vsh");
	setFragmentShaderFile("assets/shaders/simple_point.fsh");
	setImage("assets/images/blob.png");
	setUsesProjection(true);
	setRenderType(GL_POINTS);
	// A window ratio of 1 gives a size of 15, a ratio of 2 gives 30.
	_size = 30 * Window::_ratio / 2;
}

GuiBalls::~GuiBalls()
{
	// The bonds leave the list of child objects before they are freed, so that no entry is left
	// pointing at them.
	removeObject(_bonds);
	delete _bonds;
	delete _template;
}

void GuiBalls::prepareAtomSpace(AtomGroup *group)
{
	std::lock_guard<std::mutex> lock(_vertexMutex);
	// Room for one vertex per atom on top of those present: 200 balls and a group of 500 reserve
	// 700, which spares repeated reallocation while atoms are appended.
	_vertices.reserve(_vertices.size() + group->size()
	                  * _template->vertexCount());
	_indices.reserve(_indices.size() + group->size()
	                 * _template->indexCount());
}

// Recolours the template only, so it affects balls appended afterwards. Elements not listed,
// carbon among them, stay grey.
void GuiBalls::colourByElement(std::string element)
{
	glm::vec3 c(0.5, 0.5, 0.5);
	if (element == "O")
	{
		c = glm::vec3(1.4, 0.5, 0.5);
	}
	else if (element == "S")
	{
		c = glm::vec3(1.4, 1.4, 0.5);
	}
	else if (element == "P")
	{
		c = glm::vec3(1.4, 0.5, 1.4);
	}
	else if (element == "H")
	{
		c = glm::vec3(1.0, 1.0, 1.0);
	}
	else if (element == "N")
	{
		c = glm::vec3(0.5, 0.5, 1.4);
	}
	_template->recolour(c.x, c.y, c.z);
}

void GuiBalls::setPosition(glm::vec3 p)
{
	if (!finitePoint(p))
	{
		throw std::runtime_error(badPosition);
	}
	_template->setPosition(p);
}

void GuiBalls::watchAtom(Atom *atom)
{
	colourByElement(atom->elementSymbol());
	setPosition(atom->initialPosition());

	// The count before appending is the new ball's vertex number: the third atom gets 2.
	int first = (int)vertexCount();
	appendObject(_template);
	std::lock_guard<std::mutex> lock(_vertexMutex);
	set_in_index(_atomToVertex, atom, first);
	// Look-ups remembered from before this atom was added are dropped along with the change to the
	// map.
	_vertexCache.clear();
	_vertexToAtom[first] = atom;
	if (_lastPositions.size() <= (size_t)first)
	{
		_lastPositions.resize((size_t)first + 1, glm::vec3(0.f));
	}
	// Must equal the position the vertex was given, since updates move the vertex by the
	// difference from this record.
	_lastPositions[first] = atom->initialPosition();
}

void GuiBalls::watchBonds(AtomGroup *group)
{
	_bonds->watchBonds(group);
	// Watching a further group must not add the same bonds object twice.
	if (!hasObject(_bonds))
	{
		addObject(_bonds);
	}
}


int GuiBalls::vertexForAtom(Atom *atom) const
{
	const int *vertex = _atomToVertex.find(atom);
	return (vertex == nullptr) ? -1 : *vertex;
}

Atom *GuiBalls::atomForVertex(int v) const
{
	auto it = _vertexToAtom.find(v);
	return (it == _vertexToAtom.end()) ? nullptr : it->second;
}

// Gives NaN for an atom without a ball, so callers have to test the result.
glm::vec3 GuiBalls::lastPosition(Atom *atom)
{
	int v = vertexForAtom(atom);
	std::lock_guard<std::mutex> lock(_vertexMutex);
	if (v < 0 || (size_t)v >= _lastPositions.size())
	{
		return glm::vec3(NAN);
	}
	return _lastPositions[v];
}

void GuiBalls::updateSinglePosition(Atom *atom, glm::vec3 &p)
{
	UpdateLock lock(_vertexMutex);
	// An atom these balls do not draw has no ball to move.
	const int *found = _vertexCache.find(_atomToVertex, atom, updatingAtom());
	if (found == nullptr || *found < 0 || (size_t)*found >= _lastPositions.size())
	{
		return;
	}
	int v = *found;
	glm::vec3 &last = _lastPositions[v];
	// The ball moves by a difference: from a last x of 1 to a new x of 1.5 the vertex shifts by
	// 0.5. A NaN or infinite coordinate in p carries over into d and is caught here.
	glm::vec3 d = p - last;
	if (!finitePoint(d))
	{
		// The faded ball marks the failure. Its position and last record stay untouched, so a
		// later valid position still moves it correctly; GuiAtom::checkAtoms catches the exception
		// and goes on with the next atom.
		_vertices[v].color[3] = 0.2f;
		throw std::runtime_error(badPosition);
	}

	_vertices[v].position += d;
	last = p;
	lock.unlock();

	// In multi mode the bonds take their positions from updateMultiPositions instead.
	if (!_multi)
	{
		_bonds->updateAtom(atom, p, 0);
	}
}

void GuiBalls::updateMultiPositions(Atom *atom, WithPos &wp)
{
	_bonds->updateAtoms(atom, wp);
}

void GuiBalls::finishUpdate()
{
	// The bonds are not among GuiAtom's representations, so its own marking after a pass does not
	// reach them.
	_bonds->forceRender(true, true);
}

void GuiBalls::removeVisuals()
{
	GuiRepresentation::removeVisuals();
	_bonds->removeVisuals();
}

void GuiBalls::addVisuals(Atom *atom)
{
	int v = vertexForAtom(atom);
	if (v >= 0)
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		_vertices[v].color[3] = 1;
	}
	_bonds->addVisuals(atom);
}

void GuiBalls::setMulti(bool on)
{
	_multi = on;
	{
		// This lock ends with its block, before the bonds' mutex is taken below; the two are not
		// held together here.
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (Quarn::Vertex &v : _vertices)
		{
			v.color[3] = on ? 0 : 1;
		}
	}
	// Bonds replace the balls in this mode, so all of them are made visible, whatever was hidden
	// before.
	if (on)
	{
		_bonds->setDisabled(false);
		std::lock_guard<std::mutex> lock(_bonds->vertexMutex());
		for (Quarn::Vertex &v : _bonds->vertexArray())
		{
			v.color[3] = 1;
		}
	}
	else
	{
		_bonds->setDisabled(true);
	}
	forceRender(true, false);
}

void GuiBalls::extraUniforms()
{
	// A program without the uniform yields -1, which glUniform ignores.
	GLint loc = glGetUniformLocation(_program, "size");
	glUniform1f(loc, _size);
	// Hidden balls (alpha 0) leave nothing on screen: they are not drawn.
	loc = glGetUniformLocation(_program, "hide_faint");
	glUniform1i(loc, 1);
}

void GuiBalls::reindex()
{
	int offset = indexOffset();
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (size_t i = 0; i < _vertices.size(); i++)
		{
			// Consecutive balls get consecutive numbers: with an offset of 100 the first has 101.5
			// and the third 103.5. They depend on the offset and have to be written again when it
			// changes.
			_vertices[i].extra.x = offset + i + 1.5f;
		}
	}
	forceRender(true, false);
}

size_t GuiBalls::requestedIndices()
{
	return _atomToVertex.size();
}

void GuiBalls::interacted(int index, bool hover, bool)
{
	// Only hovering makes a label; clicks are ignored, as are all events until a display is set.
	if (index == _ignored || !hover || _display == nullptr)
	{
		return;
	}

	Atom *atom = atomForVertex(index);
	if (atom == nullptr)
	{
		return;
	}

	glm::vec3 p;
	{
		// The watch thread may be moving this ball, so its position is copied under the lock and
		// the label is built without it.
		std::lock_guard<std::mutex> lock(_vertexMutex);
		p = _vertices[index].position;
	}
	FloatingText *label = new FloatingText(atom->desc(), labelScale,
	                                        labelLift);
	label->setPosition(p);
	// The display takes ownership and deletes the label it showed before.
	_display->supplyFloatingText(label);
}
