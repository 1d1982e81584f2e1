/*
 * Keeps a floating text in step with one probe of the proton network and turns pointer events on
 * it into declared values. Both constructors hook the probe's connector so that its change
 * callback runs updateProbe; the destructor unhooks it, so the probe must outlive the label. A
 * menu choice comes back through buttonPressed and goes on to declareHydrogen. The pick value
 * lives in the vertices, so both paths that lay out the text end by writing it again.
 */
#include "scenes/protons/ProbeAtom.h"

#include "core/atoms/Atom.h"
#include "protons/Probe.h"
#include "scenes/protons/ProtonNetworkView.h"
#include "toolkit/Menu.h"

namespace
{
// A probe's label size (25 for every probe) in floating-text scale: a
// label about as tall on screen as the window's own small text.
float probe_label_scale(float size)
{
	// The usual size of 25 gives a scale of 0.4.
	return size * 0.016f;
}
}

ProbeAtom::ProbeAtom(ProtonNetworkView *view, AtomProbe *probe)
: FloatingText(probe->display(), probe_label_scale(probe->_size), 0), _probe(probe),
  _view(view), _picker(*this)
{
	setFragmentShaderFile("assets/shaders/indexed_box.fsh");
	setPosition(probe->position());
	probe->_connector._changeCallback = [this]() { updateProbe(); };
	fullUpdate();
}

ProbeAtom::ProbeAtom(ProtonNetworkView *view, HydrogenProbe *probe)
: FloatingText(probe->display(), probe_label_scale(25), 0), _probe(probe), _hydrogen(probe),
  _view(view), _picker(*this)
{
	setFragmentShaderFile("assets/shaders/indexed_box.fsh");
	setPosition(probe->position());
	setAlpha(probe->_alpha);
	recolour(0, 0, 0);
	probe->_connector._changeCallback = [this]() { updateProbe(); };
	fullUpdate();
}

ProbeAtom::~ProbeAtom()
{
	// The callback captures this, so one left on the connector would call into a destroyed label
	// at the next change. A null _hydrogen means the label was made for an atom probe.
	if (_hydrogen != nullptr)
	{
		_hydrogen->_connector._changeCallback = nullptr;
	}
	else if (AtomProbe *atom = dynamic_cast<AtomProbe *>(_probe))
	{
		atom->_connector._changeCallback = nullptr;
	}
}

void ProbeAtom::applyPickValue()
{
	write_pick_value(_vertices, _picker.indexOffset());
	write_pick_value(_savedVertices, _picker.indexOffset());
	forceRender(true, false);
}

void ProbeAtom::reindex()
{
	applyPickValue();
}

void ProbeAtom::updateProbe()
{
	changeText(_probe->display());
	// a new layout of the text loses the pick value
	applyPickValue();
}

void ProbeAtom::fullUpdate()
{
	const float size = _hydrogen ? 25 : _probe->_size;
	// laid out afresh, so the box is made from the text's own quad
	setText(_probe->display(), true);
	correctBox(probe_label_scale(size), 0);
	setPosition(_probe->position());
	glm::vec3 c = _probe->_colour;
	recolour(c.r, c.g, c.b);
	recolour(c.r, c.g, c.b, &_savedVertices);
	setAlpha(_probe->_alpha);
	applyPickValue();
	forceRender(true, true);
}

void ProbeAtom::interacted(int, bool hover, bool left)
{
	if (hover)
	{
		// The view remembers a single highlighted label, so the previous one is switched off
		// before this one takes its place.
		Renderable *before = _view->highlighted();
		if (before == this)
		{
			return;
		}
		if (before != nullptr)
		{
			before->setHighlighted(false);
		}
		setHighlighted(true);
		_view->setHighlighted(this);
		if (_probe->is_atom() && _probe->_atom != nullptr)
		{
			_view->setInformation(_probe->_atom->desc());
		}
		return;
	}
	if (!left && _hydrogen != nullptr)
	{
		offerHydrogenMenu();
	}
}

void ProbeAtom::offerHydrogenMenu()
{
	Menu *menu = new Menu(_view, this, "");
	for (const hnet::ValueOption &o :
	     hnet::value_options(_hydrogen->_connector, "setH_"))
	{
		// The tags are built on the prefix "setH_" and must match the strings compared in
		// buttonPressed, which ignores others.
		menu->addOption(o.text, o.tag);
	}
	_view->setMenu(menu);
}

void ProbeAtom::buttonPressed(std::string tag, Button *)
{
	if (_hydrogen == nullptr)
	{
		return;
	}
	if (tag == "setH_Absent")
	{
		declareHydrogen(hnet::Hydrogen::Absent);
	}
	else if (tag == "setH_Present")
	{
		declareHydrogen(hnet::Hydrogen::Present);
	}
}

hnet::Declared ProbeAtom::declareHydrogen(hnet::Hydrogen::Values value)
{
	hnet::Declared d = hnet::declare_value(*_view->network(),
	                                       _hydrogen->_connector, value);
	_view->setViewChanged();
	return d;
}
