// What one axis of a position space means for one molecule: for every pair
// of its C-alpha atoms, how much their distance changes when every atom
// moves by its motion along the axis, as a matrix plot with a colour legend
// and a slider that stretches the colour scale. A click on a cell names the
// two atoms. The molecule's model is read on a worker under the window's
// progress bar and stays loaded while the explorer lives; everything else
// happens on the main thread.
#ifndef KELVO_SCENES_KSPACE_ATOM2ATOMEXPLORER_H
#define KELVO_SCENES_KSPACE_ATOM2ATOMEXPLORER_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/data/RAMovement.h"
#include "core/engine/AtomBlock.h"
#include "core/engine/CompareDistances.h"
#include "core/entities/Progressor.h"
#include "core/utils/PCA.h"
#include "toolkit/DragResponder.h"
#include "toolkit/Scene.h"

class Atom;
class AtomGroup;
class ColourLegend;
class Instance;
class MatrixPlot;
class Slider;

// An atom and the index of the first movement header that fits it, -1
// when none does.
struct atompos
{
	atompos(Atom *atom, const RAMovement &movement, Instance *molecule);

	Atom *atom = nullptr;
	int index = -1;
};

// The atoms of a group that a filter accepts, in the group's order, each
// with its movement header; built on first use and kept. Atoms that no
// header fits are left out: they would have no motion.
class prepare_atom_list
{
public:
	typedef std::function<bool(Atom *const &)> Filter;

	prepare_atom_list(AtomGroup *group, const RAMovement &movement,
	                  Filter filter, Instance *molecule);

	const std::vector<atompos> &operator()();
private:
	std::vector<atompos> _list;
	AtomGroup *_group = nullptr;
	const RAMovement &_movement;
	Filter _filter;
	Instance *_molecule = nullptr;
};

// Each listed atom with its moved position (deposited + scale x motion of
// its header) and its deposited position.
std::vector<AtomWithPos> fillable(const std::vector<atompos> &list,
                                  const std::vector<Posular> &motions,
                                  float multiply_by);

class Atom2AtomExplorer : public Scene, public DragResponder,
                          public Progressor
{
public:
	Atom2AtomExplorer(Scene *parent, Instance *molecule,
	                  const RAMovement &movement);
	virtual ~Atom2AtomExplorer();

	virtual void setup();
	virtual void doThings();
	virtual void finishedDragging(std::string tag, double value, double);
	virtual void mousePressEvent(double x, double y,
	                             SDL_MouseButtonEvent button);

	void addPlot();
	void slider();
	void update();
	void sampleFromPlot(double x, double y);

	// The listed atoms, in matrix order.
	std::vector<Atom *> atoms();

	// A copy of the plotted matrix, under its mutex.
	PCA::Matrix matrix();

	// Once the molecule is read and its atoms listed.
	bool ready() const
	{
		return _prepared;
	}

	const RAMovement &movement() const
	{
		return _movement;
	}

	float colourScale() const
	{
		return _colourScale;
	}

	MatrixPlot *plot() const
	{
		return _plot;
	}

	ColourLegend *legend() const
	{
		return _legend;
	}
private:
	Instance *_molecule = nullptr;
	AtomGroup *_atoms = nullptr;
	RAMovement _movement;
	float _motionScale = 1;
	float _colourScale = 1;
	prepare_atom_list::Filter _filter;
	std::unique_ptr<prepare_atom_list> _list;
	CompareDistances _comparer{false};
	PCA::Matrix _matrix;
	std::mutex _matrixMutex;
	MatrixPlot *_plot = nullptr;
	Slider *_slider = nullptr;
	ColourLegend *_legend = nullptr;
	void startLoading();
	void prepareAtoms();

	std::unique_ptr<std::thread> _loader;
	std::atomic<bool> _loaded{false};
	std::atomic<bool> _readDone{false};
	bool _prepared = false;
	int _framesToStart = 2;
};

#endif
