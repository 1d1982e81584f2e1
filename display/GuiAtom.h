// Draws one atom group in a 3-D view through its representations and keeps
// the drawing in step with the atoms while other threads move them: a
// watch thread looks at every atom every 10 ms and hands changed positions
// to the enabled representations, which only mark buffers for upload.
// Main thread: construction, watchAtoms, visibility, applyVisuals, render,
// stop and destruction. Watch thread: checkAtoms, which holds every
// representation's vertex mutex from the first moved atom of a pass to its
// end. The flags the watch thread reads (stop, multi-position, which
// representations are off) are atomic.
#ifndef KELVO_DISPLAY_GUIATOM_H
#define KELVO_DISPLAY_GUIATOM_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "core/atoms/WithPos.h"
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

	bool ballsDisabled() const
	{
		return _ballsOff;
	}

	// Ribbon and helices follow the C-alpha flag; the ball-and-stick atoms
	// alone are shown as balls and thick bonds.
	void applyVisuals(VisualPreferences *prefs, Instance *instance);

	virtual void render(QuarnGL *gl);
	// Whether the view must draw again for this drawing: something moved,
	// was shown or hidden, or an upload is still due since the last call.
	// Main thread.
	bool needsDrawing();
	// Centroid of the balls.
	glm::vec3 getCentre();

	GuiBalls *balls() const
	{
		return _balls;
	}

	GuiRibbon *ribbon() const
	{
		return _ribbon;
	}

	GuiHelices *helices() const
	{
		return _helices;
	}

	GuiThickBond *thickBonds() const
	{
		return _thickBonds;
	}

	// Helices, ribbon, thick bonds, balls.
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
	// The vertex mutexes a pass holds from its first moved atom on: one
	// per representation and the balls' bonds, taken in that order.
	struct PassMutexes
	{
		// Whatever ends the pass, updates on this thread lock again.
		~PassMutexes();

		std::unique_lock<std::mutex> held[5];
		bool holding = false;
	};

	// checkAtom with the caller's position record, whose room for samples
	// a pass reuses from atom to atom; with a pass's mutexes, taken before
	// the first update.
	bool checkAtom(Atom *atom, WithPos &wp, PassMutexes *pass = nullptr);
	void holdMutexes(PassMutexes &pass);
	void releaseMutexes(PassMutexes &pass);
	// Whether updates reach the representation (its drawing is not off).
	bool updates(GuiRepresentation *r) const;

	GuiBalls *_balls = nullptr;
	GuiRibbon *_ribbon = nullptr;
	GuiHelices *_helices = nullptr;
	GuiThickBond *_thickBonds = nullptr;

	std::vector<GuiRepresentation *> _representations;
	std::vector<Atom *> _atoms;
	std::thread *_watch = nullptr;
	std::atomic<bool> _finish{false};
	// The watch thread's pause between passes, which stop() cuts short.
	std::mutex _pauseMutex;
	std::condition_variable _pause;
	std::atomic<bool> _multi{true};
	// Set by setMultiBond alone: the thick bonds are off while it is.
	std::atomic<bool> _multiShown{false};
	std::atomic<bool> _ballsOff{false};
	std::atomic<bool> _ribbonOff{true};
	std::atomic<int> _uploadPasses{0};
	int _visualChanges = 0;
	int _changesDrawn = -1;
};

#endif
