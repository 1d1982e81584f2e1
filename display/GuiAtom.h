// Draws one atom group in a 3-D view through its representations and keeps
// the drawing in step with the atoms while other threads move them: a
// watch thread looks at every atom every 10 ms and hands changed positions
// to the enabled representations, which only mark buffers for upload.
// Main thread: construction, watchAtoms, visibility, applyVisuals, render,
// stop and destruction. Watch thread: checkAtoms. The flags the watch
// thread reads (stop, multi-position, which representations are off) are
// atomic.
#ifndef KELVO_DISPLAY_GUIATOM_H
#define KELVO_DISPLAY_GUIATOM_H

#include <atomic>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "toolkit/SimplePolygon.h"

class Atom;
class AtomGroup;
class GuiBalls;
class GuiHelices;
class GuiRepresentation;
class GuiRibbon;
class GuiThickBond;
class Instance;
class VisualPreferences;

class GuiAtom : public SimplePolygon
{
public:
	GuiAtom();
	virtual ~GuiAtom();

	void watchAtoms(AtomGroup *group);
	// One pass over every atom; true when some atom had a new position.
	bool checkAtoms();
	bool checkAtom(Atom *atom);

	void startBackgroundWatch();
	static void backgroundWatch(GuiAtom *me);
	// Ends and joins the watch thread; nothing without one.
	void stop();

	bool watching() const
	{
		return _watch != nullptr;
	}

	void setDisableBalls(bool disable);
	void setDisableRibbon(bool disable);
	void setMultiBond(bool on);

	bool multiBond() const
	{
		return _multi;
	}

	// Ribbon and helices follow the C-alpha flag; the ball-and-stick atoms
	// alone are shown as balls and thick bonds.
	void applyVisuals(VisualPreferences *prefs, Instance *instance);

	virtual void render(QuarnGL *gl);
	// Centroid of the balls.
	glm::vec3 getCentre();

	GuiBalls *balls() const
	{
		return _balls;
	}

	// Helices, ribbon, thick bonds, balls; absent kinds are left out.
	const std::vector<GuiRepresentation *> &representations() const
	{
		return _representations;
	}

	const std::vector<Atom *> &atoms() const
	{
		return _atoms;
	}

	// Passes that marked the representations for re-upload.
	int uploadPasses() const
	{
		return _uploadPasses;
	}
private:
	// Whether updates reach the representation (its drawing is not off).
	bool updates(GuiRepresentation *r) const;

	GuiBalls *_balls = nullptr;
	// Not drawn yet: these slots stay empty.
	GuiRibbon *_ribbon = nullptr;
	GuiHelices *_helices = nullptr;
	GuiThickBond *_thickBonds = nullptr;

	std::vector<GuiRepresentation *> _representations;
	std::vector<Atom *> _atoms;
	std::thread *_watch = nullptr;
	std::atomic<bool> _finish{false};
	std::atomic<bool> _multi{true};
	std::atomic<bool> _ballsOff{false};
	std::atomic<bool> _ribbonOff{true};
	std::atomic<int> _uploadPasses{0};
};

#endif
