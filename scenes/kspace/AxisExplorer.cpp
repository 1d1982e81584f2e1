/*
 * Shows a molecule moving along a set of torsion changes, scaled by one number from a slider.
 * Setup takes the atoms, builds the display and the calculation resources, and shows extent 0
 * before colouring the residues by the size of their angles. A slider move submits a job, waits
 * for its result and copies the new positions and density to the display. The angles in _angles
 * feed the motion, the colours and the optional conversion to atom motions. The current map in
 * _map is shared by the density display, the local motion scores and the map export, so its
 * content depends on which ran last.
 */
#include "scenes/kspace/AxisExplorer.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/data/TabulatedData.h"
#include "core/data/VisualPreferences.h"
#include "core/engine/AnchorExtension.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/BondSequence.h"
#include "core/engine/CoordManager.h"
#include "core/engine/Result.h"
#include "core/engine/Tasks.h"
#include "core/engine/TorsionBasis.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/entities/Residue.h"
#include "core/files/MtzFile.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"
#include "display/ColourLegend.h"
#include "display/DisplayUnit.h"
#include "maps/ArbitraryMap.h"
#include "maps/AtomMap.h"
#include "maps/MapSumHandler.h"
#include "maps/MapTransferHandler.h"
#include "motion/LocalMotion.h"
#include "motion/Torsion2Atomic.h"
#include "scenes/TableView.h"
#include "scenes/edition.h"
#include "toolkit/AskForText.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Menu.h"
#include "toolkit/Slider.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

namespace
{
	std::string typed_text(Button *button)
	{
		TextEntry *entry = dynamic_cast<TextEntry *>(button);
		return entry ? entry->_scratch : std::string();
	}

	// A typed number, or the fallback when it is none or not finite.
	double typed_number(Button *button, double fallback)
	{
		std::string text = typed_text(button);
		char *end = nullptr;
		double v = std::strtod(text.c_str(), &end);
		// strtod leaves end at the start when it reads no number: "abc" gives the fallback, while
		// "2x" gives 2.
		if (end == text.c_str() || !std::isfinite(v))
		{
			return fallback;
		}
		return v;
	}

	const char *caution = "Note that this slider linearly interpolates the\n"
	                      "torsion angle motions. This is rarely valid. Use "
	                      "only\nas a guide to where the boundaries between "
	                      "rigid domains\nare, not the motions themselves.";
}

// Joins the entity's visual preferences to the table by residue number when there are some, and
// otherwise copies the table. The caller owns the result either way.
TabulatedData *data_with_visuals(const TabulatedData &table,
                                 Instance *molecule)
{
	Entity *entity = molecule ? molecule->entity() : nullptr;
	if (entity != nullptr)
	{
		TabulatedData visuals = entity->visualPreferences().asData();
		if (visuals.rowCount() > 0)
		{
			return new TabulatedData(table + std::make_pair(
			    (const TabulatedData *)&visuals, std::string("Residue number")));
		}
	}
	return new TabulatedData(table);
}

AxisExplorer::AxisExplorer(Scene *parent, Instance *molecule,
                           const RTAngles &angles)
: Scene(parent), Mouse2D(parent),
  Display(parent), _angles(angles)
{
	instance = molecule;
	threads = 2;
	_postProcessing = false;
	// Matched by the unload in the destructor; the molecule must not be null.
	molecule->load();
}

AxisExplorer::~AxisExplorer()
{
	// The workers write the atoms and the watch threads read them: both
	// end before the molecule is let go.
	cleanup();
	stopGui();
	for (DisplayUnit *unit : _units)
	{
		delete unit;
	}
	_units.clear();
	_unit = nullptr;
	_map.reset();
	instance->unload();
}

void AxisExplorer::setup()
{
	_atoms = instance->currentAtoms();
	if (_atoms == nullptr)
	{
		throw std::runtime_error("The molecule has no atoms to explore.");
	}
	_atoms->recalculate();

	_unit = new DisplayUnit();
	_unit->display = this;
	_unit->loadAtoms(_atoms, instance->entity());
	_unit->displayAtoms(false, false);
	addDisplayUnit(_unit);

	Display::setup();
	prepareResources();
	setupSlider();
	// At extent 0 the angles are all multiplied by 0, so the first picture shows the structure
	// without the motion.
	submitJobAndRetrieve(0);

	// Colouring touches just the residues that have a usable angle, so the atoms are first reset
	// to 0.
	for (Atom *a : _atoms->atomVector())
	{
		a->setColourValue(0);
		a->changedPosition();
	}

	setupColoursForList(_angles);
	// Needs _colourMax, which the colouring has just worked out.
	setupColourLegend();
	if (!edition_hooks().earlierScenes)
	{
		makeMenu();
	}
	askForAtomMotions();
}

void AxisExplorer::prepareResources()
{
	resources.allocateMinimum(2);
	BondSequenceHandler *handler = resources.sequences;
	// Pieces without a bond between them cannot be built from one another, so each gets an anchor
	// of its own, added before the handler is set up.
	for (AtomGroup *piece : _atoms->connectedGroups(false))
	{
		AnchorExtension ext;
		ext.atom = piece->chosenAnchor(true);
		handler->addAnchorExtension(ext);
	}
	handler->setup();
	handler->prepareSequences();
	// Must follow prepareSequences, because it matches the angles to the torsion basis's
	// parameters.
	supplyTorsions(handler->manager());

	// Each job also sums the calculated density of the rebuilt atoms.
	auto transfer = std::make_shared<MapTransferHandler>(handler->elements(),
	                                                     2);
	transfer->supplyAtomGroup(_atoms->atomVector());
	transfer->setup();
	resources.mapTransfer = transfer;
	// The sum is built from the transfer's template segment, so the transfer is set up first.
	auto sum = std::make_shared<MapSumHandler>(2, transfer->templateSegment());
	sum->setup();
	resources.mapSum = sum;
}

// Links a job's whole task chain, from building the atoms to summing their density, and leaves its
// result under the ticket. Each call adds one to _unclaimed, which submitJobAndRetrieve counts
// down.
void AxisExplorer::submitOne(float t, int ticket)
{
	Task<Result, void *> *result = resources.calculator->submitResult(ticket);
	BaseTask *first = nullptr;
	Task<BondSequence *, BondSequence *> *last = nullptr;
	// The job's coordinates are the single number t, which the torsion transform reads back as
	// p(0).
	resources.sequences->calculate(14, {t}, &first, &last, nullptr);
	Task<BondSequence *, void *> *letGo =
	    resources.sequences->extract(Flag::ExtractList, result, last);
	if (resources.mapTransfer && resources.mapSum)
	{
		std::map<std::string, GetEle> elements;
		resources.sequences->positionsForMap(last, letGo, elements, nullptr);
		resources.mapTransfer->extract(elements);
		resources.mapSum->grab_map(elements, result, nullptr);
	}
	// Queued once the chain is linked, since a worker may start on it at once.
	resources.tasks->addTask(first);
	_unclaimed++;
}

void AxisExplorer::supplyTorsions(CoordManager *manager)
{
	const std::vector<Parameter *> &parameters =
	    resources.sequences->torsionBasis()->parameters;
	// The headers name the master's torsions; here they stand for this
	// molecule's.
	RTAngles filtered = _angles;
	for (auto &entry : filtered.entries())
	{
		entry.header._instance = instance;
		entry.header._localResidue = nullptr;
		entry.header._localSet = false;
	}
	// Puts the entries in step with the parameters: the transform looks up angle i for parameter
	// i.
	filtered.filter_according_to(parameters);

	_basisAngles.clear();
	for (const auto &entry : filtered.entries())
	{
		float angle = entry.storage.value;
		// A torsion without a finite angle gets 0 and so does not turn.
		_basisAngles.push_back(std::isfinite(angle) ? angle : 0.f);
	}

	std::vector<float> angles = _basisAngles;
	// The lambda holds its own copy of the angles, so later changes to _basisAngles do not reach
	// running jobs. An angle of 12 at extent 0.5 contributes 6, and an index outside the list
	// contributes 0.
	manager->torsionTransform = [angles](const Coord::Get &p,
	                                     const int &i) -> float {
		if (i < 0 || i >= (int)angles.size())
		{
			return 0.f;
		}
		return p(0) * angles[i];
	};
}

// Queues a job without waiting; its result is discarded by a later submitJobAndRetrieve.
void AxisExplorer::submitJob(float t, bool)
{
	if (resources.calculator == nullptr)
	{
		return;
	}
	submitOne(t, ++_ticket);
}

// Queues a job and blocks until its result arrives, then shows it. Does nothing until the
// calculator exists.
void AxisExplorer::submitJobAndRetrieve(float t, bool)
{
	if (resources.calculator == nullptr)
	{
		return;
	}
	int ticket = ++_ticket;
	submitOne(t, ticket);

	// Results of jobs submitted without waiting come first; only this
	// job's is shown.
	while (_unclaimed > 0)
	{
		Result *r = resources.calculator->acquireResult();
		if (r == nullptr)
		{
			break;
		}
		_unclaimed--;
		// With three results unclaimed, up to two from older jobs are destroyed here before this
		// one's turn.
		if (r->ticket != ticket)
		{
			r->destroy();
			continue;
		}
		if (r->failed)
		{
			print_line("Axis exploration job failed: " + r->error);
		}
		r->transplantPositions(transplantTargets);
		// Positions and map are taken before destroy() lets the result go; _map keeps the density
		// alive for the display and for later export.
		_map = r->map;
		if (_unit != nullptr)
		{
			_unit->refreshDensity(_map.get(), true);
		}
		r->destroy();
		_shownT = t;
		_jobsShown++;
		break;
	}
}

// Also called after the range changes, so an earlier slider is taken out of the scene before the
// new one is added.
void AxisExplorer::setupSlider()
{
	if (_slider != nullptr)
	{
		removeObject(_slider);
		Window::setDelete(_slider);
		_slider = nullptr;
	}
	Slider *s = new Slider();
	s->resize(0.5, false, false, true);
	s->textBefore = "Extent of motion: ";
	s->setup("Extent of motion", _min, _max, _step);
	s->setStart(0.5, 0);
	s->setCentre(0.5, 0.85);
	s->responder = this;
	addObject(s);
	_slider = s;
}

void AxisExplorer::finishedDragging(std::string, double value, double)
{
	submitJobAndRetrieve((float)value);
}

// Clears first, so residues without a usable angle do not keep an old colour.
void AxisExplorer::setupColours()
{
	for (Atom *a : _atoms->atomVector())
	{
		a->setColourValue(0);
	}
	setupColoursForList(_angles);
}

// Colours each residue by the root of its summed squared main-chain angles and builds the
// main-chain table from the same numbers. Angles of 3 and 4 in one residue give 5.
void AxisExplorer::setupColoursForList(RTAngles &angles)
{
	// Per local residue, the sum of squares of its main-chain angles.
	std::map<ResidueId, double> sums;
	for (auto &entry : angles.entries())
	{
		ResidueTorsion &header = entry.header;
		if (!header.torsion().coversMainChain())
		{
			continue;
		}
		// The headers may name the master's residues, so each is translated to this molecule's
		// own. Residues whose atom lookup fails are dropped here, which lets the loop below use
		// the reporter atom without a check.
		Residue *local = instance->equivalentLocal(header.id());
		if (local == nullptr ||
		    _atoms->atomByIdName(local->id(), "") == nullptr)
		{
			continue;
		}
		double a = entry.storage.value;
		if (std::isfinite(a))
		{
			sums[local->id()] += a * a;
		}
	}

	double total = 0;
	for (auto &pair : sums)
	{
		pair.second = std::sqrt(pair.second);
		total += pair.second * pair.second;
	}
	// Full colour stands for three times the root mean square over the residues: with two residues
	// at 5 the limit is 15, and each is coloured 0.33.
	_colourMax = 3 * std::sqrt(total / (double)sums.size());

	TabulatedData table({{"Residue number", TabulatedData::Number},
	                     {"Angle variation (deg)", TabulatedData::Number}});
	for (const auto &pair : sums)
	{
		Atom *reporter = _atoms->atomByIdName(pair.first, "");
		reporter->setColourValue(pair.second / _colourMax);
		reporter->changedPosition();
		table.addEntry({{"Residue number", pair.first.as_string()},
		                {"Angle variation (deg)", f_to_str(pair.second, 2)}});
	}
	_mainChain.reset(data_with_visuals(table, instance));
}

void AxisExplorer::setupColourLegend()
{
	if (_legend != nullptr)
	{
		removeObject(_legend);
		Window::setDelete(_legend);
	}
	_legend = new ColourLegend(Heat, true, this);
	_legend->setTitleMenu(false);
	_legend->setTitle("Torsion deviation (deg)");
	// The same limit the colour values were divided by, so the legend's top matches a value of 1.
	_legend->setLimits(0, _colourMax);
	_legend->setCentre(0.9, 0.5);
	addObject(_legend);
}

void AxisExplorer::makeMenu()
{
	TextButton *menu = new TextButton("Menu", this);
	menu->setReturnTag("menu");
	menu->setRight(0.95, 0.1);
	addObject(menu);
}

void AxisExplorer::askForAtomMotions()
{
	// The tag "adjust" comes back as "yes_adjust" when the user agrees.
	setModal(new AskYesNo(this, "Would you like to see the atom motions "
	                      "associated\nwith this torsion angle motion?",
	                      "adjust", this));
}

// Converts the torsion motion to a motion per atom and stores it as named positions, from which
// the sequence's moving targets are prepared. No job is submitted here, so the effect comes with
// the next one.
void AxisExplorer::adjustTorsions()
{
	Entity *entity = instance->entity();
	Torsion2Atomic t2a(entity, _cluster, _torsionData, instance, nullptr);
	_motions = t2a.convertAnglesSimple(instance, _angles);
	for (auto &entry : _motions.entries())
	{
		// The lookup below needs headers that refer to this molecule.
		entry.header._instance = instance;
	}

	transplantTargets = true;
	for (auto &entry : _motions.entries())
	{
		Atom *a = entry.header.atom(_atoms);
		if (a == nullptr || !_atoms->hasAtom(a))
		{
			continue;
		}
		// The moving targets read the named positions' averages.
		for (auto named : {std::make_pair("target", a->derivedPosition()),
		                   std::make_pair("moving", glm::vec3(entry.storage))})
		{
			// Both the sample list and its average are set, replacing earlier values, so a
			// repeated call does not mix old and new positions.
			WithPos &wp = a->otherPositions()[named.first].pos;
			wp.samples = {named.second};
			wp.ave = named.second;
		}
	}

	// Throws if there is no sequence; buttonPressed turns that into a message.
	BondSequence *seq = resources.sequences->sequences().at(0);
	resources.sequences->manager()->atomFetcher =
	    AtomBlock::prepareMovingTargets(seq->blocks);
}

// Scores local motion on a grid around the starting positions and shows it in place of the
// density. The next retrieved job replaces this map again, so perResidueLocalMotions has to run
// before that to average these scores.
void AxisExplorer::localMotion()
{
	glm::vec3 min(FLT_MAX), max(-FLT_MAX);
	for (Atom *a : _atoms->atomVector())
	{
		min = glm::min(min, a->initialPosition());
		max = glm::max(max, a->initialPosition());
	}
	// With no atoms the limits are still inverted, so they are set to zero and the margin alone
	// makes a box from -5 to 5.
	if (_atoms->size() == 0)
	{
		min = glm::vec3(0.f);
		max = glm::vec3(0.f);
	}
	// The margin goes on both sides: atoms spanning 0 to 20 give a box from -5 to 25.
	min -= glm::vec3(5.f);
	max += glm::vec3(5.f);
	std::ostringstream corners;
	corners << min.x << " " << min.y << " " << min.z << " to " << max.x << " "
	        << max.y << " " << max.z;
	print_line(corners.str());

	float spacing = 1;
	int nx = 0, ny = 0, nz = 0;
	AtomMap::findDimensions(nx, ny, nz, min, max, spacing);
	std::shared_ptr<AtomMap> map(new AtomMap());
	map->setDimensions(nx, ny, nz, false);
	map->setRealDim(spacing);
	map->setOrigin(min);

	LocalMotion motion(_atoms);
	for (int k = 0; k < nz; k++)
	{
		for (int j = 0; j < ny; j++)
		{
			for (int i = 0; i < nx; i++)
			{
				map->element(i, j, k)[0] = motion.scoreFor(map->real(i, j, k));
				map->element(i, j, k)[1] = 0;
			}
		}
	}
	_map = map;
	if (_unit != nullptr)
	{
		_unit->refreshDensity(_map.get(), false);
	}
}

// Averages the current map at each residue's atoms outside the core main chain. A residue with no
// such atom still gets a row, holding NaN, so the numbering has no gaps.
void AxisExplorer::perResidueLocalMotions()
{
	// These limits make the loop empty if no residue range is filled in.
	int first = 0, last = -1;
	_atoms->getLimitingResidues(&first, &last);
	TabulatedData table({{"Residue number", TabulatedData::Number},
	                     {"Local motion (AU)", TabulatedData::Number}});
	for (int n = first; n <= last; n++)
	{
		double sum = 0;
		int count = 0;
		for (Atom *a : _atoms->atomVector())
		{
			if (a->residueId().num != n || a->isCoreMainChain())
			{
				continue;
			}
			if (_map)
			{
				sum += _map->interpolate(a->derivedPosition());
			}
			count++;
		}
		double mean = (count > 0 && _map) ? sum / count : NAN;
		std::ostringstream text;
		text << std::fixed << std::setprecision(6) << mean;
		table.addEntry({{"Residue number", std::to_string(n)},
		                {"Local motion (AU)", text.str()}});
	}
	_sideChain.reset(data_with_visuals(table, instance));
	showTable(_sideChain.get(), "Side chain exposure to local motion");
}

// The table stays the caller's and is handed back unchanged; null opens no view.
TabulatedData *AxisExplorer::showTable(TabulatedData *table,
                                       const std::string &title)
{
	if (table != nullptr)
	{
		TableView *view = new TableView(this, table, title);
		view->show();
	}
	return table;
}

// A runtime error from making the folder or writing becomes a message to the user.
void AxisExplorer::savePdb(const std::string &filename)
{
	try
	{
		std::string folder = getPath(filename);
		check_path_and_make(folder);
		_atoms->writeToFile(filename);
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
	}
}

void AxisExplorer::saveMap()
{
	if (!_map)
	{
		return;
	}
	Model *model = instance->model();
	Diffraction *data = model ? model->getDiffraction("") : nullptr;
	if (data == nullptr)
	{
		return;
	}
	ArbitraryMap map(*data);
	map.setupFromDiffraction();
	// The diffraction data lend the map its layout; multiplying by 0 clears the values before the
	// current map is added.
	map.multiply(0);
	std::unique_ptr<ArbitraryMap> content((*_map)());
	map += *content;
	map.applySymmetry("");
	MtzFile file("save_map.mtz");
	file.setMap(&map);
	file.write_to_file("save_map.mtz", 2.0, {});
}

void AxisExplorer::showCaution()
{
	setModal(new BadChoice(this, caution));
}

void AxisExplorer::buttonPressed(std::string tag, Button *button)
{
	try
	{
		if (edition_hooks().earlierScenes)
		{
			// The earlier form has no options: only the atom motions.
			if (tag == "yes_adjust")
			{
				adjustTorsions();
			}
			else if (tag != "text")
			{
				showCaution();
			}
		}
		else if (tag == "menu")
		{
			Menu *menu = new Menu(this, this, "options");
			menu->addOption("Table for main chain", "main_chain");
			menu->addOption("Save state as PDB", "save_state");
			menu->addOption("Alter min / max axis", "alter_min");
			// The menu opens beside the button that was pressed, or at a fixed place when there is
			// none to measure from.
			Renderable *at = dynamic_cast<Renderable *>(button);
			if (at != nullptr)
			{
				menu->setup(at, 1);
			}
			else
			{
				menu->setup(0.9, 0.1, 1);
			}
			setModal(menu);
		}
		else if (tag == "options_main_chain")
		{
			showTable(_mainChain.get(), "Main chain torsion variation");
		}
		else if (tag == "options_save_state")
		{
			setModal(new AskForText(this, "PDB file name to save to:",
			                        "export_pdb", this, TextEntry::Anything));
		}
		else if (tag == "export_pdb")
		{
			savePdb(typed_text(button));
		}
		else if (tag == "options_alter_min")
		{
			setModal(new AskForText(this, "Enter new minimum range "
			                        "(default -1):", "altered_min", this,
			                        TextEntry::Numeric));
		}
		else if (tag == "altered_min")
		{
			// The new minimum is stored first; the slider is rebuilt after the second answer, when
			// both ends are known.
			_min = typed_number(button, -1);
			setModal(new AskForText(this, "Enter new maximum range "
			                        "(default 1):", "altered_max", this,
			                        TextEntry::Numeric));
		}
		else if (tag == "altered_max")
		{
			_max = typed_number(button, 1);
			setupSlider();
			submitJobAndRetrieve(0);
		}
		else if (tag == "options_motion_per_residue")
		{
			perResidueLocalMotions();
		}
		else if (tag == "options_local_motion")
		{
			localMotion();
		}
		else if (tag == "options_save_map")
		{
			saveMap();
		}
		else if (tag == "yes_adjust")
		{
			adjustTorsions();
		}
		else if (tag != "text")
		{
			// "text" is a question's entry finishing, right before its
			// dialog answers: no choice of the user's.
			showCaution();
		}
	}
	catch (const std::exception &err)
	{
		// Errors from the actions above end as a message here, and the base class still receives
		// the tag afterwards.
		setModal(new BadChoice(this, err.what()));
	}

	Display::buttonPressed(tag, button);
}
