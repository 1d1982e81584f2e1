/*
 * Measures one stored path, shows the results and runs the actions on it. The constructor rebuilds
 * the route once to get validity, deviation and energy; setup() places the fixed labels and
 * buttons, and redraw() lays the measured values over them as temporary objects, so refresh() can
 * replace those alone. Export is a chain of prompts whose answers come back as tags to
 * buttonPressed(), with _ensemble and _samples keeping earlier answers until the file name
 * arrives. Measuring and exporting clean up the live route on return, while opening the explorer
 * leaves it alive for that scene.
 */
#include "scenes/paths/PathsDetail.h"

#include <gemmi/model.hpp>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "core/atoms/AtomGroup.h"
#include "core/entities/Instance.h"
#include "core/files/Environment.h"
#include "core/files/PathRecords.h"
#include "core/files/PdbFile.h"
#include "core/utils/FileReader.h"
#include "motion/PlausibleRoute.h"
#include "motion/RouteValidator.h"
#include "scenes/edition.h"
#include "scenes/paths/RouteExplorer.h"
#include "toolkit/AskForText.h"
#include "toolkit/AskMultipleChoice.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Image.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"
#include "toolkit/Window.h"

namespace
{
const char *const pathGone = "This path is no longer available.";

// Deletes the path's live route however the work on it ends.
struct LiveRoute
{
	// If toRoute() throws here, the object was never constructed and the destructor does not run,
	// so cleanupRoute() is called only after a route was obtained. Do not copy this object: each
	// copy would clean up again.
	explicit LiveRoute(Path *path) : path(path)
	{
		route = path->toRoute();
	}

	~LiveRoute()
	{
		path->cleanupRoute();
	}

	Path *path;
	PlausibleRoute *route = nullptr;
};

Image *face_at(bool happy, float y)
{
	Image *face = new Image(happy ? "assets/images/happy_face.png"
	                              : "assets/images/sad_face.png");
	face->resize(0.04);
	face->setCentre(0.83, y);
	return face;
}

// Turns a menu choice into the job level the explorer starts at; the numbers match the cases of
// RouteExplorer::scoreLabel(). "quadratic" has no branch of its own and reaches 0 through the
// final return, as does an unknown kind.
int job_level_of(const std::string &kind)
{
	if (kind == "cubic")
	{
		return 1;
	}
	if (kind == "sides")
	{
		return 2;
	}
	if (kind == "h_free_clash")
	{
		return 3;
	}
	if (kind == "h_clash")
	{
		return 4;
	}
	return 0;
}
}

PathsDetail::PathsDetail(Scene *parent, Path *path)
: Scene(parent), AddObject<Path>(parent)
{
	_obj = path;
	_existing = true;
	_deletable = true;
	// May throw, and then the destructor body does not run. Registering with the manager therefore
	// comes last, so a failed construction leaves no registration made here.
	calculateMetrics();
	PathManager::manager()->setResponder(this);
}

PathsDetail::~PathsDetail()
{
	Responder<Manager<Path> >::detachFromSenders();
	// The path is the manager's.
	_obj = nullptr;
	_existing = true;
}

std::string PathsDetail::thresholdText()
{
	return "Threshold of validity would be " +
	       f_to_str(RouteValidator::ValidResidual, 2) + " Angstroms";
}

std::string PathsDetail::deleteQuestion()
{
	return "Delete the path " + (_obj ? _obj->id() : std::string()) + "?";
}

void PathsDetail::calculateMetrics()
{
	if (_obj == nullptr)
	{
		throw std::runtime_error(pathGone);
	}
	_energy = _obj->activation_energy;
	// Declared before the validator, so the validator is destroyed first and never outlives the
	// route it refers to. The route is also cleaned up if setup() or the validation throws.
	LiveRoute live(_obj);
	live.route->setup();
	live.route->refreshScores();
	RouteValidator validator(*live.route);
	_valid = validator.validate();
	_deviation = validator.residual();
	if (edition_hooks().earlierScenes)
	{
		_linearity = validator.linearityRatio();
	}
}

void PathsDetail::setup()
{
	addTitle("Path details");
	AddObject<Path>::setup();

	Text *id = new Text(_obj ? _obj->id() : "", Font::Thin);
	id->squishToWidth(0.4);
	id->setCentre(0.5, 0.15);
	addObject(id);

	Text *validity = new Text("Route validity:", Font::Thin);
	validity->setLeft(0.2, 0.3);
	addObject(validity);

	const bool earlier = edition_hooks().earlierScenes;
	Text *energy = new Text(earlier ? "Measure of linearity:"
	                        : "VdW activation energy barrier:", Font::Thin);
	energy->setLeft(0.2, 0.5);
	addObject(energy);

	Text *note = new Text(earlier ? "Note: path validation does not currently "
	                      "include any estimation of\natomic clashes or remedy "
	                      "against them."
	                      : "Note: path validation does not currently include any "
	                      "estimation of\nelectrostatic potential, favoured "
	                      "rotamers, solvent accessibility or\ninternal "
	                      "vaccuums.", Font::Thin);
	note->squishToWidth(0.3);
	note->setLeft(0.2, 0.61);
	addObject(note);

	TextButton *view = new TextButton("View", this);
	view->setReturnTag("view");
	view->setLeft(0.2, 0.8);
	addObject(view);
	_viewButton = view;

	TextButton *exportButton = new TextButton("Export as PDB", this);
	exportButton->setReturnTag("export");
	exportButton->setRight(0.8, 0.8);
	addObject(exportButton);

	redraw();
}

void PathsDetail::redraw()
{
	// Without this, each refresh would draw the new values on top of the old ones.
	deleteTemps();

	Text *verdict = new Text(_valid ? "valid" : "not valid", Font::Thin);
	verdict->setRight(0.8, 0.3);
	if (!_valid)
	{
		verdict->recolour(0.5, 0, 0);
	}
	addTempObject(verdict);

	if (!_valid)
	{
		Text *deviation = new Text("Deviation: " + std::to_string(_deviation) +
		                           " Angstroms", Font::Thin);
		deviation->setRight(0.8, 0.36);
		deviation->addAltTag(thresholdText());
		addTempObject(deviation);
		addTempObject(face_at(false, 0.36));
	}

	if (edition_hooks().earlierScenes)
	{
		Text *linearity = new Text(std::to_string(_linearity), Font::Thin);
		linearity->setRight(0.8, 0.5);
		linearity->addAltTag("Well-refined paths usually have linearity above 0.9");
		addTempObject(linearity);
		// Both conditions must hold: a linearity of 0.95 on an invalid route gets no face. This
		// form shows no sad face beside the linearity; the one beside the deviation already marks
		// an invalid route.
		if (_linearity > 0.9 && _valid)
		{
			addTempObject(face_at(true, 0.5));
		}
		return;
	}

	Text *energy = new Text(std::to_string(_energy), Font::Thin);
	energy->setRight(0.8, 0.5);
	energy->addAltTag("in kJ/mol");
	addTempObject(energy);
	// A face is drawn either way here. An energy of 8 on a valid route smiles; 12, or 8 on an
	// invalid route, gets the sad face.
	addTempObject(face_at(_energy < 10 && _valid, 0.5));
}

void PathsDetail::refresh()
{
	try
	{
		calculateMetrics();
	}
	catch (const std::runtime_error &err)
	{
		// redraw() is skipped, so the values from the last successful measurement stay on screen
		// behind the message.
		setModal(new BadChoice(this, err.what()));
		return;
	}
	redraw();
}

void PathsDetail::sendObject(std::string tag, void *object)
{
	if (tag != "purged_path")
	{
		return;
	}
	Path *gone = static_cast<Path *>(object);
	// The address is captured by value and only compared, never followed. Clearing _obj is left to
	// the main thread because the button handlers read it there without a lock.
	auto forget = [this, gone]()
	{
		if (gone == _obj)
		{
			_obj = nullptr;
		}
	};
	if (Window::onMainThread())
	{
		forget();
	}
	else
	{
		addMainThreadJob(forget);
	}
}

void PathsDetail::openRoute(const std::string &kind)
{
	PlausibleRoute *route = nullptr;
	try
	{
		// No LiveRoute here: its destructor would clean up the route on return, while the explorer
		// goes on using it.
		route = _obj->toRoute();
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}
	if (!kind.empty())
	{
		route->jobLevel = job_level_of(kind);
	}
	RouteExplorer *explorer = new RouteExplorer(this, route);
	explorer->setPathToReplace(_obj);
	explorer->show();
}

void PathsDetail::buttonPressed(std::string tag, Button *button)
{
	TextEntry *typed = dynamic_cast<TextEntry *>(button);
	// Only a text entry carries typed text. For other senders it stays empty, which the "samples"
	// branch then rejects as zero.
	std::string text = typed ? typed->_scratch : std::string();

	// Leaving stays possible after the path was purged. Other tags stop here, so the branches
	// below may use _obj without checking it again.
	if (_obj == nullptr && tag != "back" && tag != "cancel")
	{
		setModal(new BadChoice(this, pathGone));
		Scene::buttonPressed(tag, button);
		return;
	}

	if (tag == "yes_delete")
	{
		Environment::purgePath(*_obj);
		// Cleared before back() and the base handler at the end run, so neither finds a pointer to
		// the purged path.
		_obj = nullptr;
		back(0);
	}
	else if (tag == "view" && edition_hooks().earlierScenes)
	{
		// One way in: the route as the path holds it.
		openRoute("");
	}
	else if (tag == "view")
	{
		Menu *menu = new Menu(this, this, "viewfrom");
		menu->addOption("From start (1st order momentum)", "quadratic");
		menu->addOption("2nd order momentum", "cubic");
		menu->addOption("2nd order momentum (+ sides)", "sides");
		menu->addOption("Hydrogen-free clash", "h_free_clash");
		menu->addOption("All-atom clash", "h_clash");
		// The menu is anchored to the pressed button, or to the stored View button when the tag
		// came without one. Its choices return as "viewfrom_" plus the option's tag.
		menu->setup(dynamic_cast<Renderable *>(button ? button : _viewButton), 1);
		setModal(menu);
	}
	else if (tag.rfind("viewfrom_", 0) == 0)
	{
		openRoute(Button::tagEnd(tag, "viewfrom_"));
	}
	else if (tag == "export")
	{
		AskMultipleChoice *ask = new AskMultipleChoice(this,
		    "What kind of ensemble format would you like to export?", "format", this);
		ask->addChoice("One PDB file per structure", "per_structure");
		ask->addChoice("Ensemble PDB file with all structures", "ensemble");
		setModal(ask);
	}
	else if (tag.rfind("format_", 0) == 0)
	{
		// Kept in a member because two more prompts, for the sample count and the file name, come
		// before the export itself.
		_ensemble = (Button::tagEnd(tag, "format_") == "ensemble");
		setModal(new AskForText(this, "How many samples along the path?",
		                        "samples", this, TextEntry::Numeric));
	}
	else if (tag == "samples")
	{
		// atoi() gives 0 for empty or non-numeric text, so the check for at least one sample also
		// catches those.
		_samples = atoi(text.c_str());
		if (_samples < 1)
		{
			setModal(new BadChoice(this, "Please choose at least one sample "
			                       "along the path."));
		}
		else
		{
			setModal(new AskForText(this, "PDB filename?", "filename", this,
			                        TextEntry::Anything));
		}
	}
	else if (tag == "filename")
	{
		exportPDB(text, _samples, _ensemble);
	}
	AddObject<Path>::buttonPressed(tag, button);
}

void PathsDetail::exportPDB(const std::string &filename, const int &samples,
                            const bool &ensemble)
{
	std::cout << "exporting " << filename << " with " << samples << " samples "
	          << "as " << (ensemble ? "an ensemble file" : "a file per structure")
	          << std::endl;
	try
	{
		// Checked again because this method is public and can be called without the prompts. With
		// zero samples the loops below would divide zero by zero for their first position.
		if (samples < 1)
		{
			throw std::runtime_error("Please choose at least one sample along "
			                         "the path.");
		}
		if (ensemble)
		{
			attemptEnsemble(filename, samples);
		}
		else
		{
			attemptPerStruct(filename, samples);
		}
	}
	catch (const std::runtime_error &err)
	{
		setModal(new BadChoice(this, err.what()));
		return;
	}
	setModal(new BadChoice(this, "Exported the path in " + std::to_string(samples) +
	                       " subdivisions."));
}

namespace
{
// The folder part of a typed file name, checked and made.
std::string made_folder_of(const std::string &filename)
{
	std::string folder = getPath(filename);
	if (!folder.empty())
	{
		// The helper gets a copy, so the folder returned is exactly what getPath() found, whatever
		// the helper does to its argument.
		std::string checked = folder;
		check_path_and_make(checked);
	}
	return folder;
}
}

void PathsDetail::attemptEnsemble(const std::string &filename, const int &samples)
{
	made_folder_of(filename);
	LiveRoute live(_obj);
	live.route->setup();
	AtomGroup *group = live.route->startInstance()->currentAtoms();
	gemmi::Structure structure;
	// Both ends are included, so the loop makes samples + 1 structures: 4 samples give positions
	// 0, 0.25, 0.5, 0.75 and 1, named "1" to "5". The cast to float keeps the division from
	// truncating to 0.
	for (int i = 0; i <= samples; i++)
	{
		live.route->submitJobAndRetrieve(i / (float)samples, true);
		// Each job moves the same atom group, so its positions must be taken before the next job
		// is submitted.
		PdbFile::writeAtomsToStructure(group, structure, std::to_string(i + 1), false);
	}
	// Written once after the loop, so a position that throws leaves no partial ensemble from this
	// call.
	PdbFile::writeStructure(structure, filename);
}

void PathsDetail::attemptPerStruct(const std::string &filename, const int &samples)
{
	std::string folder = made_folder_of(filename);
	std::string base = getBaseFilename(filename);
	std::string extension = getExtension(filename);
	LiveRoute live(_obj);
	live.route->setup();
	AtomGroup *group = live.route->startInstance()->currentAtoms();
	for (int i = 0; i <= samples; i++)
	{
		live.route->submitJobAndRetrieve(i / (float)samples, true);
		// File numbers start at 0, unlike the ensemble's names: base "run", extension "pdb" and 2
		// samples give run_0.pdb, run_1.pdb and run_2.pdb. No separator is added between folder
		// and base, so the folder must bring its own. Files already written stay when a later
		// position throws.
		std::string name = folder + base + "_" + std::to_string(i) + "." + extension;
		PdbFile::writeAtoms(group, name, false);
	}
}
