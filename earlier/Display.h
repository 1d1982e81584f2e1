// The earlier edition's 3-D view: one atom group, one reflection cloud and
// one density surface held by the view itself (through one display unit),
// with buttons that switch reflection data between half and full wedge of
// the reciprocal lattice, between the cloud and its Fourier map, and write
// the atoms to "tmp.pdb". Main thread only.
#ifndef KELVO_EARLIER_DISPLAY_H
#define KELVO_EARLIER_DISPLAY_H

#include <memory>
#include <string>

#include "display/Display.h"

class ArbitraryMap;
class AtomGroup;
class Diffraction;
class Renderable;

namespace earlier
{
	class Display : public ::Display
	{
	public:
		Display(Scene *parent);
		virtual ~Display();

		virtual void setup();
		virtual void buttonPressed(std::string tag, Button *button);

		// Replaces the shown group (deleted when the view owns it). Only
		// the first call moves the camera 240 units further back.
		void loadAtoms(AtomGroup *group);
		// Shows the data's reflection cloud (not owned) with the wedge
		// buttons.
		void loadDiffraction(Diffraction *data);
		void densityFromMap(ArbitraryMap *map);
		// The map of the reflection data in place of the cloud.
		void makeMapFromDiffraction();
		void setMultiBondMode(bool on);
		// Stops the atom drawing's watch thread and takes it away.
		void stop();

		void wedgeButtons();
		void fftButton();
		void mechanicsButton();
		void densityButton();

		// Loaded by setup() when no group is shown yet.
		void setPendingGroup(AtomGroup *group)
		{
			_pending = group;
		}

		void setOwnsAtoms(bool owns)
		{
			_ownsAtoms = owns;
		}

		// Data this view deletes with itself (a file's own content).
		void keep(Diffraction *data);
		void keep(AtomGroup *group);

		AtomGroup *atomGroup() const
		{
			return _atoms;
		}

		bool showingReflections() const
		{
			return _showingRefls;
		}

		DisplayUnit *unit() const
		{
			return _unit;
		}
	private:
		void resetDensityMap();
		Renderable *imageButton(const std::string &image, const std::string &tag,
		                        double scale, double x, double y);

		DisplayUnit *_unit = nullptr;
		AtomGroup *_atoms = nullptr;
		AtomGroup *_pending = nullptr;
		Renderable *_halfWedge = nullptr;
		Renderable *_fullWedge = nullptr;
		Renderable *_density = nullptr;
		Renderable *_mechanics = nullptr;
		Renderable *_fft = nullptr;
		bool _ownsAtoms = true;
		bool _showingRefls = false;
		bool _firstView = true;
		std::unique_ptr<Diffraction> _keptData;
	};

	// An empty view of the earlier edition, opened from its main menu.
	class SandboxView : public Display
	{
	public:
		SandboxView(Scene *parent);
		virtual void setup() {}
	};
}

#endif
