// What one axis of a torsion space means: the reference molecule rebuilt
// from its torsion angles changed by t times the axis's torsion vector, t
// set with a slider. Its main-chain residues are coloured by how much their
// angles change along the axis, with a legend; a menu offers the table of
// those changes, saving the shown state as PDB and changing the slider's
// range. On request the atoms follow the linear atom motions that go with
// the torsion motion instead.
//
// Main thread only. Jobs run on the engine's two workers; every job is
// awaited on the main thread before atoms or the display are touched, so
// at most one is in flight, and leaving waits for the workers before the
// atoms they write are let go.
#ifndef KELVO_SCENES_KSPACE_AXISEXPLORER_H
#define KELVO_SCENES_KSPACE_AXISEXPLORER_H

#include <memory>
#include <string>
#include <vector>

#include "core/data/RAMovement.h"
#include "core/data/RTAngles.h"
#include "core/engine/StructureModification.h"
#include "display/Display.h"
#include "toolkit/DragResponder.h"

class AtomGroup;
class AtomMap;
class ClusterSVD;
class ColourLegend;
class CoordManager;
class Instance;
class Slider;
class TabulatedData;
class TorsionData;
struct DisplayUnit;

class AxisExplorer : public Display, public DragResponder,
                     public StructureModification
{
public:
	// Loads the molecule for the explorer's life.
	AxisExplorer(Scene *parent, Instance *molecule, const RTAngles &angles);
	virtual ~AxisExplorer();

	virtual void setup();
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void finishedDragging(std::string tag, double value, double);
	virtual void prepareResources();

	void setCluster(ClusterSVD *cluster)
	{
		_cluster = cluster;
	}

	void setTorsionData(TorsionData *data)
	{
		_torsionData = data;
	}

	void supplyTorsions(CoordManager *manager);
	void submitJobAndRetrieve(float t, bool = false);
	void submitJob(float t, bool = false);
	void setupSlider();
	void setupColours();
	void setupColoursForList(RTAngles &angles);
	void setupColourLegend();
	void makeMenu();
	void askForAtomMotions();
	void adjustTorsions();
	void localMotion();
	void perResidueLocalMotions();

	AtomGroup *atoms() const
	{
		return _atoms;
	}

	Slider *slider() const
	{
		return _slider;
	}

	ColourLegend *legend() const
	{
		return _legend;
	}

	TabulatedData *mainChainTable() const
	{
		return _mainChain.get();
	}

	float colourMaximum() const
	{
		return _colourMax;
	}

	double minimum() const
	{
		return _min;
	}

	double maximum() const
	{
		return _max;
	}

	double step() const
	{
		return _step;
	}

	// The t of the last job whose result was shown.
	float shownT() const
	{
		return _shownT;
	}

	int jobsShown() const
	{
		return _jobsShown;
	}

	const RTAngles &angles() const
	{
		return _angles;
	}

	const RAMovement &motions() const
	{
		return _motions;
	}
private:
	// One job for t: the rebuilt atoms and their calculated density.
	void submitOne(float t, int ticket);
	void showCaution();
	void savePdb(const std::string &filename);
	void saveMap();
	TabulatedData *showTable(TabulatedData *table, const std::string &title);

	AtomGroup *_atoms = nullptr;
	RTAngles _angles;
	ClusterSVD *_cluster = nullptr;
	TorsionData *_torsionData = nullptr;
	Slider *_slider = nullptr;
	ColourLegend *_legend = nullptr;
	double _min = -1;
	double _max = 1;
	double _step = 0.001;
	float _colourMax = 0;
	std::shared_ptr<AtomMap> _map;
	DisplayUnit *_unit = nullptr;
	std::unique_ptr<TabulatedData> _mainChain;
	std::unique_ptr<TabulatedData> _sideChain;
	RAMovement _motions;
	// Torsion i of the engine's basis changes by t times this.
	std::vector<float> _basisAngles;
	int _ticket = 0;
	// Jobs submitted without waiting whose results are still to come.
	int _unclaimed = 0;
	float _shownT = 0;
	int _jobsShown = 0;
};

// The table joined on "Residue number" with the display preferences of
// the molecule's entity when they have rows, else a copy; the caller owns
// it.
TabulatedData *data_with_visuals(const TabulatedData &table,
                                 Instance *molecule);

#endif
