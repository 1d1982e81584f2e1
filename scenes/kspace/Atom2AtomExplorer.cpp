/*
 * Plots how the distances between pairs of a molecule's atoms change under a movement. The model
 * is read on a loader thread, started from doThings() after a few frames; a later doThings() sees
 * that the reading is done, joins the thread and prepares the atom list. From then on update()
 * rebuilds the matrix from atoms and motions whenever the colour scale changes. The matrix is
 * shared with the plot, so changes to it are made under _matrixMutex.
 */
#include "scenes/kspace/Atom2AtomExplorer.h"

#include <SDL2/SDL.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Instance.h"
#include "core/entities/Polymer.h"
#include "core/utils/Line.h"
#include "display/ColourLegend.h"
#include "scenes/MatrixPlot.h"
#include "scenes/ProgressRequest.h"
#include "toolkit/Slider.h"

atompos::atompos(Atom *a, const RAMovement &movement, Instance *molecule)
: atom(a)
{
	std::vector<Atom3DPosition> headers = movement.headers_only();
	for (size_t i = 0; i < headers.size(); i++)
	{
		// The first fitting header wins. With no match the index keeps its initial value, and
		// prepare_atom_list drops atoms whose index is negative.
		if (headers[i].fitsAtom(a, molecule))
		{
			index = (int)i;
			break;
		}
	}
}

prepare_atom_list::prepare_atom_list(AtomGroup *group,
                                     const RAMovement &movement,
                                     Filter filter, Instance *molecule)
: _group(group), _movement(movement), _filter(filter), _molecule(molecule)
{
}

const std::vector<atompos> &prepare_atom_list::operator()()
{
	// The list is built on the first call and reused afterwards; an empty result is tried again on
	// the next call. The returned reference lasts only as long as this object.
	if (!_list.empty() || _group == nullptr)
	{
		return _list;
	}
	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[(int)i];
		// An empty filter lets every atom through.
		if (!_filter || _filter(atom))
		{
			atompos ap(atom, _movement, _molecule);
			if (ap.index >= 0)
			{
				_list.push_back(ap);
			}
		}
	}
	return _list;
}

std::vector<AtomWithPos> fillable(const std::vector<atompos> &list,
                                  const std::vector<Posular> &motions,
                                  float multiply_by)
{
	std::vector<AtomWithPos> pairs;
	pairs.reserve(list.size());
	for (const atompos &ap : list)
	{
		AtomWithPos awp;
		awp.atom = ap.atom;
		glm::vec3 deposited = ap.atom->initialPosition();
		glm::vec3 motion(0.f);
		// An atom without a motion of its own stays at its deposited position.
		if (ap.index >= 0 && ap.index < (int)motions.size())
		{
			motion = glm::vec3(motions[ap.index]);
		}
		// With a scale of 2, an atom at x = 10 with a motion of 0.5 is placed at 11, while its
		// target stays 10.
		awp.wp.ave = deposited + multiply_by * motion;
		awp.wp.target = deposited;
		pairs.push_back(awp);
	}
	return pairs;
}

Atom2AtomExplorer::Atom2AtomExplorer(Scene *parent, Instance *molecule,
                                     const RAMovement &movement)
: Scene(parent), _molecule(molecule), _movement(movement)
{
	_filter = [](Atom *const &a) { return a->atomName() == "CA"; };
	// Reading the model takes longer than a frame; the reading starts
	// once the window's job has made the bar (see doThings).
	progress_bar::request(1, "Loading " + molecule->id() + "...");
}

void Atom2AtomExplorer::startLoading()
{
	_loader.reset(new std::thread([this]() {
		try
		{
			_molecule->load();
			_loaded = true;
		}
		catch (const std::exception &e)
		{
			Line() << "Could not load " << _molecule->id() << ": "
			       << e.what();
		}
		// Reached after success and failure alike, so the progress bar also ends when loading
		// throws. _readDone is set last, which keeps the main thread from joining while work
		// remains.
		finishTicker();
		_readDone = true;
	}));
}

Atom2AtomExplorer::~Atom2AtomExplorer()
{
	// The thread works on this object's members, so it has to end before they go.
	if (_loader && _loader->joinable())
	{
		_loader->join();
	}
	_list.reset();
	PCA::freeMatrix(&_matrix);
	// Unloads only what the loader managed to load, keeping the two calls in balance.
	if (_loaded)
	{
		_molecule->unload();
	}
}

void Atom2AtomExplorer::prepareAtoms()
{
	_loader->join();
	// Set before the failure check: otherwise doThings() would come back here on the next frame
	// and join a finished thread twice, which throws.
	_prepared = true;
	if (!_loaded)
	{
		return;
	}
	_atoms = _molecule->currentAtoms();
	// Other molecules get no list, so their matrix stays empty and atoms() returns nothing.
	if (dynamic_cast<Polymer *>(_molecule) != nullptr)
	{
		_list.reset(new prepare_atom_list(_atoms, _movement, _filter,
		                                  _molecule));
	}
	update();
}

void Atom2AtomExplorer::doThings()
{
	// Counts down once: from 2, the second call starts the loader, and the test against 0 prevents
	// another start.
	if (_framesToStart > 0 && --_framesToStart == 0)
	{
		startLoading();
	}
	if (!_prepared && _readDone)
	{
		prepareAtoms();
	}
	Scene::doThings();
}

void Atom2AtomExplorer::setup()
{
	if (_plot == nullptr)
	{
		addPlot();
		slider();
	}
	update();
}

void Atom2AtomExplorer::addPlot()
{
	_plot = new MatrixPlot(_matrix, _matrixMutex);
	addObject(_plot);

	_legend = new ColourLegend(Cluster4x, true, this);
	_legend->setTitleMenu(false);
	_legend->setTitle("Distance change, A");
	_legend->setLimits(-1.5, 1.5);
	_legend->setCentre(0.75, 0.5);
	addTempObject(_legend);
}

void Atom2AtomExplorer::slider()
{
	_slider = new Slider();
	_slider->vertical = true;
	_slider->resize(0.5);
	_slider->setup("Colour scale", 0, 100, 1);
	_slider->setReturnTag("colour");
	_slider->responder = this;
	_slider->setCentre(0.9, 0.5);
	addObject(_slider);
	// Nine tenths of the travel, a value of 90: the knob's proportion runs
	// over every position, one more than the steps.
	int positions = _slider->positions();
	// With 101 positions this is 0.9 * 100 / 101, about 0.891, and 0.891 of 101 positions is 90.
	_slider->setStart(0, 0.9 * (positions - 1) / positions);
}

void Atom2AtomExplorer::finishedDragging(std::string, double value, double)
{
	// Lower slider values strengthen the colours: 90 gives a scale of 1, 50 gives 5 and 0 gives
	// 10.
	_colourScale = (100 - value) / 10;
	update();
}

std::vector<Atom *> Atom2AtomExplorer::atoms()
{
	std::vector<Atom *> result;
	if (_list)
	{
		for (const atompos &ap : (*_list)())
		{
			result.push_back(ap.atom);
		}
	}
	return result;
}

void Atom2AtomExplorer::update()
{
	{
		std::lock_guard<std::mutex> lock(_matrixMutex);
		PCA::freeMatrix(&_matrix);
		if (_list)
		{
			const std::vector<atompos> &list = (*_list)();
			if (_comparer.hasMatrix())
			{
				_comparer.clearMatrix();
			}
			std::vector<AtomWithPos> pairs =
			    fillable(list, _movement.storage_only(), _motionScale);
			// A distance needs two atoms; with fewer, the matrix stays empty as freed above.
			if (pairs.size() >= 2)
			{
				_comparer.process(pairs, true);
				_matrix = _comparer.matrix();
			}
		}
		for (int i = 0; i < _matrix.rows * _matrix.cols; i++)
		{
			// No change lands on 0.5 at any scale, the middle of the colours. At a scale of 2, an
			// entry of 0.1 becomes 0.7.
			_matrix.vals[i] = _matrix.vals[i] * _colourScale + 0.5;
		}
	}

	if (_plot != nullptr)
	{
		_plot->update();
	}
	if (_legend != nullptr)
	{
		// The legend narrows as the colours strengthen: a scale of 3 gives limits of -0.5 and 0.5.
		_legend->setLimits(-1.5 / _colourScale, 1.5 / _colourScale);
		_legend->setCentre(0.75, 0.5);
	}
}

PCA::Matrix Atom2AtomExplorer::matrix()
{
	// Copied under the lock, so the caller does not read values while update() replaces them.
	std::lock_guard<std::mutex> lock(_matrixMutex);
	PCA::Matrix copy;
	PCA::copyMatrix(copy, _matrix);
	return copy;
}

void Atom2AtomExplorer::mousePressEvent(double x, double y,
                                        SDL_MouseButtonEvent button)
{
	sampleFromPlot(x, y);
	Scene::mousePressEvent(x, y, button);
}

void Atom2AtomExplorer::sampleFromPlot(double x, double y)
{
	std::vector<Atom *> list = atoms();
	if (_plot == nullptr || list.empty())
	{
		return;
	}
	convertToGLCoords(&x, &y);
	glm::vec3 low, high;
	_plot->boundaries(&low, &high);
	// The press becomes a fraction of the plot's width and height; presses outside 0 to 1 are
	// ignored.
	double fx = (x - low.x) / (high.x - low.x);
	double fy = (y - low.y) / (high.y - low.y);
	if (fx < 0 || fx > 1 || fy < 0 || fy > 1)
	{
		return;
	}
	size_t n = list.size();
	// The far edge has to be pulled back: with 50 atoms a fraction of 0.5 picks index 25, but 1
	// would give 50 and is cut to 49.
	size_t i = std::min((size_t)(fx * n), n - 1);
	size_t j = std::min((size_t)(fy * n), n - 1);
	setInformation(list[i]->desc() + ", " + list[j]->desc());
}
