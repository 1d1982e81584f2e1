// One thing shown in a Display: an atom group or a whole model drawn by an
// atom renderable with its watch thread, and the map behind a density. A
// plain record: every member starts null or false and the creator sets the
// display first. Every drawing it makes is an object of its display, added
// there and removed before it is deleted. Main thread only.
//
// The density surface shows a unit-cell map (densityFromMap, or one the unit
// makes from its diffraction data and owns) or the calculated map of the
// unit's atoms (refreshDensity). The surface reads a map only while it
// samples it, except a map torn off (tear), which every later refresh
// subtracts: that one must outlive them.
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
	// Shows map (not owned; null leaves an empty, disabled surface).
	void densityFromMap(ArbitraryMap *map);
	// Makes and owns a map of the diffraction data, shows it and hides the
	// reflections; without data only the old map and surface go.
	void makeMapFromDiffraction();
	// An empty surface, disabled until filled, for the unit's atoms.
	void displayDensityFromAtoms();
	// Resamples the surface from a calculated map (made when missing).
	void refreshDensity(AtomMap *map, bool twoSided);
	// Later samplings subtract map (made when missing; not owned).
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
	void removeReflections();
	// Unloads the model loadModel loaded, once.
	void releaseModel();
	void deleteOwnedMap();
	void removeDensity();
	void addDensity();
	// A surface for the unit's atoms when there is none.
	void ensureDensity();
};

#endif
