/*
 * Shows a bond's state as a picture on a strip between its two probes and lets the user declare
 * the bond's value. The constructor lays out the strip once from the probes' positions; afterwards
 * the connector's callback runs updateProbe, which changes the image only when the display text
 * leads to another file. A menu choice goes through buttonPressed to declareBond. The callback
 * holds this, so the probe must outlive the picture.
 */
#include "scenes/protons/ProbeBond.h"

#include "protons/Probe.h"
#include "scenes/protons/ProtonNetworkView.h"
#include "toolkit/Menu.h"

std::string ProbeBond::pictureFor(BondProbe *probe)
{
	return "assets/images/" + probe->display() + ".png";
}

ProbeBond::ProbeBond(ProtonNetworkView *view, BondProbe *probe)
: Box(), Image(pictureFor(probe)), _probe(probe), _view(view), _picker(*this)
{
	setVertexShaderFile("assets/shaders/axes.vsh");
	setFragmentShaderFile("assets/shaders/axes.fsh");
	setUsesProjection(true);
	glm::vec3 s = probe->_first->position();
	glm::vec3 e = probe->_second->position();
	// For ends at x = 0 and x = 4 the strip starts at 1 and runs for 2, leaving a quarter of the
	// bond free at either end.
	fixVertices(s + 0.25f * (e - s), 0.5f * (e - s));
	updateProbe();
	probe->_connector._changeCallback = [this]() { updateProbe(); };
}

ProbeBond::~ProbeBond()
{
	_probe->_connector._changeCallback = nullptr;
}

void ProbeBond::fixVertices(glm::vec3 const &start, glm::vec3 const &direction)
{
	_vertices.clear();
	_indices.clear();
	// Corners 0 and 2 coincide, as do 1 and 3; only their texture x of -0.5 or 0.5 tells the two
	// long sides apart.
	const glm::vec3 at[] = {start, start + direction, start, start + direction};
	const glm::vec2 tex[] = {{-0.5f, 0.f}, {-0.5f, 1.f}, {0.5f, 0.f}, {0.5f, 1.f}};
	for (int i = 0; i < 4; i++)
	{
		Quarn::Vertex *v = addVertex(at[i]);
		// the axes shaders widen the quad across this direction
		v->normal = direction;
		v->color = glm::vec4(0.f);
		v->tex = tex[i];
	}
	addIndices(0, 1, 2);
	addIndices(1, 2, 3);
	_savedVertices = _vertices;
	reindex();
}

void ProbeBond::reindex()
{
	write_pick_value(_vertices, _picker.indexOffset());
	write_pick_value(_savedVertices, _picker.indexOffset());
	forceRender(true, true);
}

void ProbeBond::updateProbe()
{
	setAlpha(_probe->_alpha);
	std::string picture = pictureFor(_probe);
	if (picture != imageFile())
	{
		changeImage(picture);
	}
	forceRender(true, false);
	if (_view != nullptr)
	{
		_view->setViewChanged();
	}
}

void ProbeBond::interacted(int, bool hover, bool left)
{
	if (!hover && !left)
	{
		offerBondMenu();
	}
}

void ProbeBond::offerBondMenu()
{
	Menu *menu = new Menu(_view, this, "");
	for (const hnet::ValueOption &o :
	     hnet::value_options(_probe->_connector, "setB_"))
	{
		menu->addOption(o.text, o.tag);
	}
	_view->setMenu(menu);
}

void ProbeBond::buttonPressed(std::string tag, Button *)
{
	// The names must match the "setB_" tags offered in the menu; an unknown tag declares nothing.
	static const std::pair<const char *, hnet::Bond::Values> tags[] = {
		{"setB_Absent", hnet::Bond::Absent},
		{"setB_Weak", hnet::Bond::Weak},
		{"setB_Strong", hnet::Bond::Strong},
		{"setB_Broken", hnet::Bond::Broken},
	};
	for (const auto &t : tags)
	{
		if (tag == t.first)
		{
			declareBond(t.second);
			return;
		}
	}
}

hnet::Declared ProbeBond::declareBond(hnet::Bond::Values value)
{
	hnet::Declared d = hnet::declare_value(*_view->network(),
	                                       _probe->_connector, value);
	_view->setViewChanged();
	return d;
}
