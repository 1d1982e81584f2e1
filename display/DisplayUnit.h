// One thing shown in a Display: an atom group or a whole model drawn by an
// atom renderable with its watch thread, and the map behind a density. A
// plain record: every member starts null or false and the creator sets the
// display first. Every drawing it makes is an object of its display, added
// there and removed before it is deleted. Main thread only.
//
// Density surfaces and reflection clouds are not drawn yet: their slots
// stay null, and the operations that would fill them keep only the map
// and data bookkeeping.
#ifndef KELVO_DISPLAY_DISPLAYUNIT_H
#define KELVO_DISPLAY_DISPLAYUNIT_H

class ArbitraryMap;
class AtomGroup;
class AtomMap;
class Diffraction;
class Display;
class Entity;
class GuiAtom;
class GuiDensity;
class GuiRefls;
class Model;

struct DisplayUnit
{
	~DisplayUnit();

	// Forgets any old drawing and remembers what to draw; draws nothing.
	void loadAtoms(AtomGroup *group, Entity *entity);
	// Throws std::runtime_error "No atoms to display" without a group.
	void displayAtoms(bool disableBalls = false, bool disableRibbon = false);
	// Loads the model (restraints and torsions) and draws its atoms; the
	// unit unloads it once, when it is destroyed.
	void loadModel(Model *model);
	void setVisuals();
	void setMultiBondMode(bool on);
	// Stops the watch thread and takes the drawing out of the display.
	void stopGui();

	void loadReflections(Diffraction *data);
	void densityFromMap(ArbitraryMap *map);
	void makeMapFromDiffraction();
	void displayDensityFromAtoms();
	void refreshDensity(AtomMap *map, bool twoSided);
	void tear(AtomMap *map);
	void resetDensityMap();

	bool ownsMap = false;
	Model *model = nullptr;
	AtomGroup *atoms = nullptr;
	GuiAtom *guiAtoms = nullptr;
	GuiRefls *guiRefls = nullptr;
	GuiDensity *guiDensity = nullptr;
	Diffraction *diffraction = nullptr;
	Entity *entity = nullptr;
	ArbitraryMap *map = nullptr;
	Display *display = nullptr;
private:
	void removeAtomDrawing();
	// Unloads the model loadModel loaded, once.
	void releaseModel();
	void deleteOwnedMap();
};

#endif
