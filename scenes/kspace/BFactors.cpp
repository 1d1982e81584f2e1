/*
 * Plots the B factors of an entity's molecules against the residues of its sequence, with the
 * molecules sorted by a chosen metadata header. Recalculating finds and sorts the molecules on the
 * main thread, asks for a progress bar and starts a worker a little later from doThings. The
 * worker fills a matrix, swaps it in with its labels under _matrixMutex and raises _ready, on
 * which doThings builds the plot on the main thread. _running refuses a second calculation until
 * the first is done. A click on the plot is traced back through the labels to a molecule and an
 * atom.
 */
#include "scenes/kspace/BFactors.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

#include <SDL2/SDL.h>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/data/HasMetadata.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/utils/Line.h"
#include "scenes/MatrixPlot.h"
#include "scenes/ProgressRequest.h"
#include "scenes/edition.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/Window.h"

std::ostream &operator<<(std::ostream &out, const glm::vec3 &v)
{
	// Formatted in a stream of its own so that the fixed notation and six decimals do not stick to
	// the caller's stream.
	std::ostringstream s;
	s << std::fixed << std::setprecision(6) << "vec3(" << v.x << ", " << v.y
	  << ", " << v.z << ")";
	return out << s.str();
}

BFactors::BFactors(Scene *parent, Entity *entity)
: Scene(parent), _entity(entity), _data(entity->makeTorsionDataGroup(true))
{
	// Every molecule offers its keys, refined or not: the plot reads the
	// deposited B factors, and an unrefined molecule has no torsion row.
	for (Instance *molecule : entity->instances())
	{
		_data.addMetadataArray(molecule, _data.emptyAngles(true));
	}
}

BFactors::~BFactors()
{
	// The worker writes _matrix, so it must have ended before the matrix is freed.
	join();
	PCA::freeMatrix(&_matrix);
}

void BFactors::join()
{
	// Destroying a std::thread that is still joinable ends the program, so each thread is joined
	// before its pointer is reset.
	if (_worker && _worker->joinable())
	{
		_worker->join();
	}
	_worker.reset();
}

void BFactors::setup()
{
	addTitle("B factor plot");

	Text *order = new Text("Order molecules using header:", Font::Thin);
	order->setLeft(0.2, 0.2);
	order->addAltTag("Molecules will be ordered according to header value");
	addObject(order);

	ImageButton *choose = ImageButton::arrow(-90, this);
	choose->setReturnTag("choose_header");
	choose->setCentre(0.8, 0.2);
	addObject(choose);

	_keyText = new Text("", Font::Thin);
	addObject(_keyText);

	TextButton *recalculate = new TextButton("Recalculate", this);
	recalculate->setReturnTag("recalculate");
	recalculate->setCentre(0.5, 0.9);
	addObject(recalculate);
	refresh();
}

void BFactors::refresh()
{
	if (_keyText != nullptr)
	{
		_keyText->setText(_key);
		// Placed again after each change of text, to keep the right edge at 0.8 whatever the key's
		// length.
		_keyText->setRight(0.8, 0.28);
	}
}

void BFactors::buttonPressed(std::string tag, Button *button)
{
	if (tag == "choose_header")
	{
		ChooseHeader *chooser = nullptr;
		if (edition_hooks().headerChooser)
		{
			chooser = edition_hooks().headerChooser(this, _entity);
		}
		else
		{
			chooser = new ChooseHeader(this, true);
			chooser->setData(nullptr, &_data);
		}
		// Whichever chooser was made, its choice comes back through sendObject, so the responder
		// is set before it is shown.
		chooser->setResponder(this);
		chooser->show();
	}
	else if (tag == "recalculate")
	{
		drawPlot();
	}
	Scene::buttonPressed(tag, button);
}

void BFactors::sendObject(std::string tag, void *)
{
	// Only the key changes here; the plot keeps its old order until "Recalculate" is pressed.
	_key = tag;
	refresh();
}

std::vector<Instance *> BFactors::findMolecules(Entity *entity,
                                                std::string key)
{
	struct Keyed
	{
		Instance *molecule;
		Value value;
	};
	std::vector<Keyed> found;
	for (Instance *molecule : entity->instances())
	{
		KeyValues row = molecule->metadata(nullptr);
		auto it = row.find(key);
		// A molecule without the key is left out, so the plot can have fewer molecules than the
		// entity.
		if (it != row.end())
		{
			found.push_back({molecule, it->second});
		}
	}
	// Numbers and texts are compared apart, numbers first: comparing a
	// number with a text by either rule would not be an ordering.
	std::stable_sort(found.begin(), found.end(),
	                 [](const Keyed &a, const Keyed &b) {
		                 // Values 10, "b", 9 and "A" come out as 9, 10, "A", "b". The sort is
		                 // stable, so molecules with equal values keep the entity's order.
		                 if (a.value.isNumber != b.value.isNumber)
		                 {
			                 return a.value.isNumber;
		                 }
		                 if (a.value.isNumber)
		                 {
			                 return a.value.number < b.value.number;
		                 }
		                 return a.value.text < b.value.text;
	                 });
	std::vector<Instance *> molecules;
	for (const Keyed &k : found)
	{
		molecules.push_back(k.molecule);
	}
	return molecules;
}

void BFactors::insertBs(Entity *entity, Instance *molecule, double *row,
                        Label *labels)
{
	Sequence *master = entity->sequence();
	size_t residues = master ? master->size() : 0;
	for (size_t k = 0; k < residues; k++)
	{
		// Every cell starts as NaN, so whatever is skipped below reads as missing and not as a B
		// factor of zero. The caller provides room for one value and one label per residue of the
		// entity's sequence.
		row[k] = std::numeric_limits<double>::quiet_NaN();
	}
	Model *model = molecule->model();
	if (model == nullptr || master == nullptr)
	{
		return;
	}
	// Loaded and unloaded through the model alike, so the counts pair.
	model->load(Model::NoRestraints);
	try
	{
		AtomGroup *atoms = molecule->currentAtoms();
		for (size_t k = 0; k < residues && atoms != nullptr; k++)
		{
			// Column k stands for residue k of the entity's sequence in every row; the molecule's
			// own matching residue may have another id, or be absent.
			Residue *local = molecule->equivalentLocal(
			    &master->residues()[k]);
			if (local == nullptr)
			{
				continue;
			}
			// The earlier edition reads the residue's "CA" alone.
			Atom *reporter = atoms->atomByIdName(local->id(),
			    edition_hooks().earlierScenes ? "CA" : "");
			if (reporter == nullptr)
			{
				continue;
			}
			row[k] = reporter->initialBFactor();
			// Set only along with a value, so a cell without a reading keeps its null molecule and
			// sampleFromPlot shows nothing for it.
			labels[k] = Label(molecule, reporter->desc());
		}
	}
	catch (...)
	{
		// Gives back the load before passing the error on; calculate logs it and goes on to the
		// next molecule.
		model->unload();
		throw;
	}
	for (size_t k = 0; k < residues; k++)
	{
		// A B factor of 60 becomes 0.5, while NaN stays NaN and the cell remains missing.
		row[k] /= 120;
	}
	model->unload();
}

bool BFactors::drawPlot()
{
	if (_running)
	{
		return false;
	}
	// The previous worker has cleared _running but may not have returned yet; its thread is joined
	// before doThings replaces it.
	join();
	std::vector<Instance *> molecules = findMolecules(_entity, _key);
	Line() << "Found " << molecules.size() << " instances.";
	std::vector<std::string> headers;
	for (Instance *molecule : molecules)
	{
		KeyValues row = molecule->metadata(nullptr);
		headers.push_back(row[_key].text);
	}
	_running = true;
	progress_bar::request((int)molecules.size(), "Reading B factors...");
	// The bar is made by a window job; the worker starts once that has
	// run, so that its ticks and its end reach the bar.
	_pendingMolecules = molecules;
	_pendingHeaders = headers;
	_framesToStart = 2;
	return true;
}

void BFactors::calculate(std::vector<Instance *> molecules,
                         std::vector<std::string> headers)
{
	Sequence *master = _entity->sequence();
	size_t residues = master ? master->size() : 0;
	PCA::Matrix bs;
	PCA::setupMatrix(&bs, (int)molecules.size(), (int)residues);
	// One flat list, molecule by molecule: with 300 residues, residue 5 of molecule 2 has its
	// label at 2 * 300 + 5 = 605.
	std::vector<Label> labels(molecules.size() * residues,
	                          Label(nullptr, ""));
	for (size_t i = 0; i < molecules.size(); i++)
	{
		Line() << "Header: " << headers[i];
		try
		{
			insertBs(_entity, molecules[i], bs.ptrs ? bs.ptrs[i] : nullptr,
			         labels.data() + i * residues);
		}
		catch (const std::exception &e)
		{
			Line() << "Could not read " << molecules[i]->id() << ": "
			       << e.what();
		}
		// Outside the try, so a molecule that could not be read still counts towards the total
		// given to the progress bar.
		clickTicker();
	}

	// Swaps rows and columns for the plot alone; the labels stay ordered by molecule.
	PCA::Matrix plotted = PCA::transpose(&bs);
	PCA::freeMatrix(&bs);
	{
		// The slow reading is over by now, so the lock is held just for the swap. Matrix, labels
		// and both counts change together, and a click cannot combine old counts with new labels.
		std::lock_guard<std::mutex> lock(_matrixMutex);
		PCA::freeMatrix(&_matrix);
		_matrix = plotted;
		_labels = labels;
		_molecules = molecules.size();
		_residues = residues;
	}
	finishTicker();
	_ready = true;
	_running = false;
	requestRefresh();
}

void BFactors::doThings()
{
	// The 2 set by drawPlot becomes 1 on the first call and 0 on the second, which starts the
	// worker; after that the first test fails.
	if (_framesToStart > 0 && --_framesToStart == 0)
	{
		_worker.reset(new std::thread(&BFactors::calculate, this,
		                              _pendingMolecules, _pendingHeaders));
	}
	// Reads and clears the flag in one step, so a finished calculation is plotted once.
	if (_ready.exchange(false))
	{
		showPlot();
	}
	Scene::doThings();
}

void BFactors::showPlot()
{
	if (_plot != nullptr)
	{
		// Taken out of the scene before it is deleted, so that the scene is not left with a
		// dangling pointer.
		removeObject(_plot);
		delete _plot;
		_plot = nullptr;
	}
	_plot = new MatrixPlot(_matrix, _matrixMutex);
	_plot->resize(2);
	_plot->update();
	_plot->setCentre(0.5, 0.6);
	glm::vec3 low, high;
	_plot->boundaries(&low, &high);
	Line() << low << " to " << high;
	if (high.y - low.y > 1)
	{
		// Shrinks a plot that is too tall: one 1.6 high is resized by 1 / 1.6 = 0.625, to a height
		// of 1.
		_plot->resize(1 / (high.y - low.y));
	}
	addObject(_plot);
}

PCA::Matrix BFactors::matrix()
{
	std::lock_guard<std::mutex> lock(_matrixMutex);
	PCA::Matrix copy;
	// Copied under the lock because the worker may free and replace _matrix at any moment.
	PCA::copyMatrix(copy, _matrix);
	return copy;
}

std::vector<BFactors::Label> BFactors::labels()
{
	std::lock_guard<std::mutex> lock(_matrixMutex);
	return _labels;
}

size_t BFactors::moleculeCount()
{
	std::lock_guard<std::mutex> lock(_matrixMutex);
	return _molecules;
}

void BFactors::mousePressEvent(double x, double y, SDL_MouseButtonEvent button)
{
	sampleFromPlot(x, y);
	Scene::mousePressEvent(x, y, button);
}

void BFactors::sampleFromPlot(double x, double y)
{
	if (_plot == nullptr)
	{
		return;
	}
	convertToGLCoords(&x, &y);
	glm::vec3 low, high;
	_plot->boundaries(&low, &high);
	float fx = (x - low.x) / (high.x - low.x);
	float fy = (y - low.y) / (high.y - low.y);
	Line() << glm::vec3(fx, fy, 0);
	// Written as a negation so that the NaN from a plot of zero width or height is turned away
	// too. Values strictly below 1 also keep both indices below their counts.
	if (!(fx > 0 && fx < 1 && fy > 0 && fy < 1))
	{
		return;
	}
	std::lock_guard<std::mutex> lock(_matrixMutex);
	// Molecules run up the plot from its bottom edge, as the cells lie.
	size_t residue = (size_t)(fx * _residues);
	size_t molecule = (size_t)(fy * _molecules);
	// With 300 residues and 8 molecules, fx = 0.5 and fy = 0.25 give residue 150 of molecule 2, so
	// cell 2 * 300 + 150 = 750.
	size_t cell = molecule * _residues + residue;
	if (cell < _labels.size() && _labels[cell].first != nullptr)
	{
		setInformation(_labels[cell].first->id() + ": " +
		               _labels[cell].second);
	}
}
