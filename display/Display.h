// The 3-D viewport scene on which every structure-showing scene is built:
// it owns display units, turns with the mouse, shows one floating label at
// the atom under the pointer and offers "Tie up with bonds", which first
// recalculates the shown atoms from their torsions and, pressed again,
// refines their positions in the background.
// Main thread only; the units' watch threads only mark buffers for upload.
#ifndef KELVO_DISPLAY_DISPLAY_H
#define KELVO_DISPLAY_DISPLAY_H

#include <set>
#include <vector>

#include <glm/glm.hpp>

#include "toolkit/HasResponder.h"
#include "toolkit/IndexResponseView.h"
#include "toolkit/Mouse3D.h"
#include "toolkit/Responder.h"

class AtomGroup;
class FloatingText;
struct DisplayUnit;

class Display : public Mouse3D, public HasResponder<Responder<Display> >,
                public IndexResponseView
{
public:
	Display(Scene *parent);
	virtual ~Display();

	virtual void mouseMoveEvent(double x, double y)
	{
		Mouse3D::mouseMoveEvent(x, y);
	}

	virtual void setup();
	virtual void tieButton();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void interactedWithNothing(bool left, bool hover);

	using HasResponder<Responder<Display> >::removeResponder;
	using IndexResponseView::removeResponder;

	// The display owns the unit from now on.
	void addDisplayUnit(DisplayUnit *unit);
	// p becomes the centre of rotation, where the old centre was.
	void registerPosition(glm::vec3 const &p);
	// Moves the camera back until a sphere about the centre of rotation
	// fits the window; never closer.
	void showWhole(glm::vec3 const &centre, float radius);
	// Asks for a frame when a unit's drawing changed.
	virtual void doThings();
	// Stops and removes every unit's atom drawing.
	void stopGui();
	// Shows the label at its atom in place of the one shown; the display
	// owns it from now on.
	void supplyFloatingText(FloatingText *label);

	void wedgeButtons() {}
	void fftButton() {}
	void mechanicsButton() {}
	void densityButton() {}

	const std::vector<DisplayUnit *> &units() const
	{
		return _units;
	}

	FloatingText *floatingText() const
	{
		return _label;
	}
protected:
	std::vector<DisplayUnit *> _units;
	FloatingText *_label = nullptr;
	// Set by a derived scene before setup() for ping-pong buffers.
	bool _postProcessing = false;
private:
	void removeLabel();
	// Ends every refinement this display started and waits for it.
	void finishRefinements();

	size_t _objectsDrawn = 0;
	// Groups whose refinement this display started.
	std::set<AtomGroup *> _refined;
};

#endif
