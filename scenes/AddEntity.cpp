/*
 * Shows a form for a new polymer entity or pages of tools for an existing one; the constructors
 * choose between them through _existing. setup draws the title, the name field if needed and the
 * first page. The tools on a page are temporary objects, cleared when the page changes. Presses
 * arrive in buttonPressed as tags, which edit _obj, switch pages or open another scene, and are
 * then passed on to the base class. Tools that need models call checkForModels first, and what it
 * throws ends up in a dialog.
 */
#include "scenes/AddEntity.h"

#include <stdexcept>

#include "core/atoms/Chain.h"
#include "core/entities/EntityManager.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "scenes/CalculateMetadata.h"
#include "scenes/DisplayOptions.h"
#include "scenes/DistanceMaker.h"
#include "scenes/FixIssuesView.h"
#include "scenes/PathFinding.h"
#include "scenes/SearchPDB.h"
#include "scenes/SequenceView.h"
#include "scenes/SerialRefiner.h"
#include "scenes/kspace/BFactors.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/kspace/SavedSpace.h"
#include "scenes/paths/PathsMenu.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "scenes/edition.h"
#include "toolkit/Menu.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"

namespace
{
	const char *noModels = "No models detected, have you modelled your "
	                       "entities?";
	const char *placeholder = "Enter...";
}

// With a null chain, or one that has no full sequence, the entity starts without a sequence and
// the form leaves out the sequence row.
AddEntity::AddEntity(Scene *parent, Chain *chain)
: Scene(parent), AddObject<PolymerEntity>(parent), _chain(chain)
{
	_obj = new PolymerEntity();
	_existing = false;
	_deletable = true;
	if (chain != nullptr && chain->fullSequence() != nullptr)
	{
		_obj->setSequence(chain->fullSequence());
	}
}

AddEntity::AddEntity(Scene *parent, std::string sequence)
: Scene(parent), AddObject<PolymerEntity>(parent)
{
	_obj = new PolymerEntity();
	_existing = false;
	_deletable = true;
	Sequence letters(sequence, 0);
	_obj->setSequence(&letters);
}

// Works on the given entity itself, not on a copy, so changes made by the tools show up wherever
// else it is used.
AddEntity::AddEntity(Scene *parent, PolymerEntity *entity)
: Scene(parent), AddObject<PolymerEntity>(parent)
{
	_obj = entity;
	_existing = true;
	_deletable = true;
}

void AddEntity::textOrChoose(std::string &text, std::string fallback)
{
	if (text.empty())
	{
		text = fallback;
	}
}

void AddEntity::setup()
{
	addTitle(_existing ? "Entity - " + _obj->name() : "New entity");

	// An existing entity gets no name field, which is why code that uses _nameEntry tests it for
	// null.
	if (!_existing)
	{
		Text *label = new Text("Entity name:", Font::Thin);
		label->setLeft(0.15, 0.3);
		label->addAltTag("Unique identifier for entity");
		addObject(label);

		_nameEntry = new TextEntry(placeholder, this, this);
		_nameEntry->setReturnTag("enter_name");
		_nameEntry->setRight(0.85, 0.3);
		addObject(_nameEntry);
		refreshInfo();
	}

	showFirstPage();
	AddObject<PolymerEntity>::setup();
}

void AddEntity::refreshInfo()
{
	if (_nameEntry == nullptr)
	{
		return;
	}
	std::string shown = _obj->name();
	// The placeholder goes into a copy, so an unnamed entity keeps its empty name.
	textOrChoose(shown, placeholder);
	_nameEntry->setText(shown);
	// New text can change the width of the field, so its right edge is set again.
	_nameEntry->setRight(0.85, 0.3);
}

// Both the icon and its caption are temporary, so the next deleteTemps removes the whole tool. The
// scale applies to the icon alone; the caption shares its x but has a fixed size and its own
// height.
void AddEntity::addToolButton(std::string tag, std::string image,
                              double scale, double x, double y,
                              std::string caption, double captionY)
{
	ImageButton *b = new ImageButton(image, this);
	b->setReturnTag(tag);
	b->resize(scale, false, false, true);
	b->setCentre(x, y);
	addTempObject(b);

	Text *t = new Text(caption, Font::Thin);
	t->resize(0.8);
	t->setCentre(x, captionY);
	addTempObject(t);
}

void AddEntity::showFirstPage()
{
	deleteTemps();

	// A new entity comes here only once, from setup, because the page tags are ignored unless
	// _existing is set. The row is made of permanent objects, which a second call would add again.
	if (!_existing)
	{
		// The reference-sequence row belongs to the form, not to a page.
		if (_obj->hasSequence())
		{
			Text *label = new Text("Reference sequence:", Font::Thin);
			label->setLeft(0.15, 0.38);
			label->addAltTag("Models of this entity will align to this sequence");
			addObject(label);

			TextButton *seq = SequenceView::button(_obj->sequence(), this);
			seq->setReturnTag("sequence");
			seq->setRight(0.85, 0.38);
			addObject(seq);
		}
		return;
	}

	Text *counts = new Text(std::to_string(_obj->models().size()) +
	                        " models / " +
	                        std::to_string(_obj->instanceCount()) +
	                        " molecules", Font::Thin);
	counts->resize(0.8);
	counts->setCentre(0.5, 0.15);
	addTempObject(counts);

	// Tools that depend on a reference sequence are left out when there is none. The others have
	// fixed places, so the layout does not shift.
	bool seq = _obj->hasSequence();
	if (seq)
	{
		addToolButton("sequence", "assets/images/sequence.png", 0.2, 0.2, 0.3,
		              "Sequence", 0.4);
	}
	addToolButton("conf_space", "assets/images/confspace.png", 0.2, 0.4, 0.3,
	              "Kelvo space", 0.4);
	addToolButton("search_pdb", "assets/images/search.png", 0.2, 0.6, 0.3,
	              "Search PDB", 0.4);
	addToolButton("metadata", "assets/images/misc_data.png", 0.2, 0.8, 0.3,
	              "Add metadata", 0.4);
	addToolButton("refine", "assets/images/us28.png", 0.12, 0.2, 0.6,
	              "Refine all", 0.7);
	addToolButton("display_options", "assets/images/eye.png", 0.2, 0.4, 0.6,
	              "Display options", 0.7);
	if (seq)
	{
		addToolButton("fix_issues", "assets/images/phenylalanine.png", 0.15,
		              0.6, 0.6, "Fix issues", 0.7);
		addToolButton("path_finding", "assets/images/map.png", 0.15, 0.79,
		              0.58, "Pathfinding", 0.7);
	}

	ImageButton *next = ImageButton::arrow(-90, this,
	                                       "assets/images/big_button.png");
	next->resize(3);
	next->setCentre(0.92, 0.5);
	next->setReturnTag("second_page");
	addTempObject(next);
}

void AddEntity::showSecondPage()
{
	// The tools of the first page go first, since the new ones take the same places on screen.
	deleteTemps();
	addToolButton("b_factors", "assets/images/bee.png", 0.19, 0.2, 0.3,
	              "B factors", 0.4);
	if (_obj->hasSequence())
	{
		addToolButton("refinement", "assets/images/tube_1.5ml.png", 0.15,
		              0.4, 0.3, "Refinement prep", 0.4);
	}

	ImageButton *prev = ImageButton::arrow(90, this,
	                                       "assets/images/big_button.png");
	prev->resize(3);
	prev->setCentre(0.08, 0.5);
	prev->setReturnTag("first_page");
	addTempObject(prev);
}

// Reports a problem by throwing, so callers need a handler; buttonPressed shows the message in a
// dialog. The busy test comes before the list of models is read, because that list may be changing
// at the time.
void AddEntity::checkForModels()
{
	// Automatic modelling changes the entity's models on the command
	// thread: the tools wait for it.
	ModelManager *models = ModelManager::manager();
	if (models != nullptr && models->busy())
	{
		throw std::runtime_error("Busy modifying models, please wait");
	}
	if (_obj->models().empty())
	{
		throw std::invalid_argument(noModels);
	}
}

// Only two kinds set the type. Others, such as conf_space from a plain press or refined_torsions
// from the menu, leave the view with the type it was made with.
void AddEntity::loadConfSpaceView(std::string kind)
{
	ConfSpaceView *view = new ConfSpaceView(this, _obj,
	                                        SavedSpace::_defaultSpace);
	if (kind == "atom_positions")
	{
		view->type = kelvo::Positions;
	}
	else if (kind == "b_factor_space")
	{
		view->type = kelvo::BFactors;
	}
	view->show();
}

void AddEntity::serialRefinement()
{
	SerialRefiner *refiner = new SerialRefiner(this, _obj);
	refiner->setJobType(kelvo::RefineModelFlagged);
	refiner->show();
}

void AddEntity::searchPdb()
{
	(new SearchPDB(this, _obj))->show();
}

std::string AddEntity::deleteQuestion()
{
	return "Delete entity " + _obj->name() + " and its molecules?";
}

// A name that was typed but not confirmed is picked up here. If the insertion throws a
// runtime_error, its message is shown and the form stays open for another try; the scene closes
// only on success.
void AddEntity::create()
{
	if (_obj->name().empty() && _nameEntry != nullptr)
	{
		// The typed text only: the placeholder is never a name.
		_obj->setName(_nameEntry->_scratch);
	}
	try
	{
		EntityManager::manager()->insertIfUnique(*_obj);
	}
	catch (const std::runtime_error &e)
	{
		setModal(new BadChoice(this, e.what()));
		return;
	}
	back(0);
}

// Tags are handled in two steps: first the actions that need models, inside a try block, then the
// rest. The tag reaches the base class at the end even if the first step failed.
void AddEntity::buttonPressed(std::string tag, Button *button)
{
	try
	{
		// Searching backwards from position 0 tests for a prefix. Thus conf_space_atom_positions
		// gives atom_positions, while plain conf_space lacks the last underscore and falls through
		// to the branches below.
		if (tag.rfind("conf_space_", 0) == 0)
		{
			checkForModels();
			loadConfSpaceView(Button::tagEnd(tag, "conf_space_"));
		}
		else if (tag == "conf_space" && button != nullptr && !button->left())
		{
			// Any press but a left one opens the menu. Models are not checked yet, only once an
			// option comes back with the longer tag.
			Menu *m = new Menu(this, this, "conf_space");
			m->addOption("refined torsions", "refined_torsions");
			m->addOption("atom positions", "atom_positions");
			if (!edition_hooks().earlierScenes)
			{
				m->addOption("B factors", "b_factor_space");
			}
			m->setup(dynamic_cast<Renderable *>(button), 1);
			setModal(m);
		}
		else if (tag == "conf_space")
		{
			checkForModels();
			loadConfSpaceView("conf_space");
		}
		else if (tag == "refine")
		{
			checkForModels();
			serialRefinement();
		}
	}
	catch (const std::exception &e)
	{
		setModal(new BadChoice(this, e.what()));
	}

	if (tag == "enter_name" && _nameEntry != nullptr)
	{
		// The name is taken from the typed text and then shown again, so an empty entry brings the
		// placeholder back.
		_obj->setName(_nameEntry->_scratch);
		refreshInfo();
	}
	else if (tag == "second_page" && _existing)
	{
		showSecondPage();
	}
	else if (tag == "first_page" && _existing)
	{
		showFirstPage();
	}
	else if (tag == "sequence")
	{
		if (_existing)
		{
			// For an existing entity the sequence leads to the distance tool; a new one only gets
			// a view of it.
			DistanceMaker *maker = new DistanceMaker(this, _obj->sequence());
			maker->setEntity(_obj);
			maker->show();
		}
		else
		{
			(new SequenceView(this, _obj->sequence()))->show();
		}
	}
	else if (tag == "b_factors")
	{
		(new BFactors(this, _obj))->show();
	}
	else if (tag == "search_pdb")
	{
		searchPdb();
	}
	else if (tag == "metadata")
	{
		(new CalculateMetadata(this, _obj))->show();
	}
	else if (tag == "fix_issues")
	{
		(new FixIssuesView(this, _obj))->show();
	}
	else if (tag == "display_options")
	{
		(new DisplayOptions(this, _obj))->show();
	}
	else if (tag == "path_finding")
	{
		(new PathsMenu(this, _obj, std::vector<PathGroup>()))->show();
	}
	else if (tag == "refinement")
	{
		// This branch lies outside the try block above, so it catches its own exceptions to show
		// them in a dialog.
		try
		{
			(new PathFinding(this, _obj))->show();
		}
		catch (const std::exception &e)
		{
			setModal(new BadChoice(this, e.what()));
		}
	}
	else if (tag == "create" && !_existing)
	{
		create();
	}
	else if (tag == "yes_delete" && _existing)
	{
		// The list redraws as this scene leaves: the entity goes first,
		// with the spaces opened on it, which a later entity at the same
		// address would otherwise find.
		SavedSpace::_defaultSpace.forget(_obj);
		ConfSpaceView::forgetSavedSpaces(_obj);
		Environment::purgeEntity(_obj->name());
		// The calls above need the address and the name, so the pointer is cleared only after
		// them.
		_obj = nullptr;
		back(0);
	}
	else if (tag == "back" && _existing)
	{
		// The manager gets the entity's current state before the base class handles the tag. A new
		// entity is skipped here, as it is registered only through create.
		EntityManager::manager()->update(*_obj);
	}

	AddObject<PolymerEntity>::buttonPressed(tag, button);
}
