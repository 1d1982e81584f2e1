/*
 * Helpers that turn a display into values a test can compare. Frame reads the window's pixels
 * back, onScreen projects a model position to a window point, and atomAt goes the other way by
 * asking the index target which ball lies there. atomsFoundAtTheirPlace joins the two to list the
 * atoms that can be seen. The lookups use the first unit, so a display needs one with a drawing.
 */
#include "test_display_scene_support.h"

#include "gui_support.h"

#include "core/atoms/Atom.h"
#include "display/Display.h"
#include "display/DisplayUnit.h"
#include "display/GuiAtom.h"
#include "display/GuiBalls.h"
#include "display/GuiRepresentation.h"
#include "display/model_display.h"

#include <GL/glew.h>

#include <cstdlib>

std::string structure(const std::string &name)
{
	return std::string(KELVO_TEST_DATA_DIR) + "/" + name;
}

Frame Frame::grab()
{
	gui::drawNow();
	Frame f;
	f.px.resize((size_t)Window::_width * Window::_height * 4);
	glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
	// The frame just drawn is read from the back buffer.
	glReadBuffer(GL_BACK);
	glReadPixels(0, 0, Window::_width, Window::_height, GL_RGBA,
	             GL_UNSIGNED_BYTE, f.px.data());
	return f;
}

const unsigned char *Frame::at(int x, int y) const
{
	// OpenGL stores the bottom row first, so y = 0 reads row height - 1.
	return &px[((size_t)(Window::_height - 1 - y) * Window::_width + x) * 4];
}

int Frame::differences(const Frame &other) const
{
	int n = 0;
	for (size_t i = 0; i < px.size(); i += 4)
	{
		// Alpha, the fourth byte, is left out of the comparison.
		if (std::abs(px[i] - other.px[i]) + std::abs(px[i + 1] - other.px[i + 1])
		    + std::abs(px[i + 2] - other.px[i + 2]) > 24)
		{
			n++;
		}
	}
	return n;
}

glm::vec2 onScreen(Display *d, glm::vec3 p)
{
	glm::vec4 clip = d->projectionMatrix() * d->modelMatrix() * glm::vec4(p, 1.f);
	glm::vec3 ndc = glm::vec3(clip) / clip.w;
	return glm::vec2((ndc.x + 1) / 2 * Window::_width,
	                 (1 - ndc.y) / 2 * Window::_height);
}

Atom *atomAt(Display *d, glm::vec2 q)
{
	double x = 2 * q.x / Window::_width - 1;
	// Reverses the mapping in onScreen: the top of the window, q.y = 0, becomes y = 1.
	double y = 1 - 2 * q.y / Window::_height;
	int index = d->checkIndex(x, y);
	GuiBalls *balls = d->units()[0]->guiAtoms->balls();
	IndexResponder *r = d->getResponderForIndex(index);
	return r == balls ? balls->atomForVertex(index) : nullptr;
}

std::vector<Atom *> atomsFoundAtTheirPlace(Display *d)
{
	// Tube, slabs and bands hide the balls they pass through: only the
	// balls are drawn while they are looked for.
	GuiAtom *drawing = d->units()[0]->guiAtoms;
	std::vector<std::pair<GuiRepresentation *, bool>> others;
	for (GuiRepresentation *r : drawing->representations())
	{
		if (r != drawing->balls())
		{
			others.push_back({r, r->isDisabled()});
			r->setDisabled(true);
		}
	}
	gui::drawNow();
	// Restored right after the draw: the lookups below read the index target that draw filled, not
	// these flags.
	for (auto &o : others)
	{
		o.first->setDisabled(o.second);
	}
	std::vector<Atom *> found;
	for (Atom *a : d->units()[0]->guiAtoms->atoms())
	{
		if (atomAt(d, onScreen(d, a->derivedPosition())) == a)
		{
			found.push_back(a);
		}
	}
	return found;
}

void settle(int frames)
{
	for (int i = 0; i < frames; i++)
	{
		Window::tick();
	}
}

Shown::Shown(const std::string &file)
{
	model.setFilename(structure(file));
	parent = gui::freshScene();
	display = show_model(parent, &model);
	settle();
}

Shown::~Shown()
{
	gui::freshScene();
}

AtomGroup *Shown::group()
{
	return display->units()[0]->atoms;
}

GuiAtom *Shown::drawing()
{
	return display->units()[0]->guiAtoms;
}
