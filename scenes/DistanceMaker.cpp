/*
 * Turns clicks on a sequence into a distance or an angle. A press tagged with an atom name raises
 * a question, and its yes leads to confirmAtom(), which fills the next slot of _picked and moves
 * _stage on; the last pick calls requestCalculation(). That only prepares the work: doThings()
 * counts _pendingFrames down, starts measure() on a thread and later collects the outcome from
 * _result or _failed.
 */
#include "scenes/DistanceMaker.h"

#include <stdexcept>
#include <utility>

#include "core/atoms/ResidueId.h"
#include "core/data/Metadata.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Progressor.h"
#include "core/entities/Residue.h"
#include "core/utils/Line.h"
#include "scenes/MetadataView.h"
#include "scenes/ProgressRequest.h"
#include "scenes/atom_measures.h"
#include "toolkit/AskYesNo.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ImageButton.h"
#include "toolkit/Window.h"

namespace
{
std::string picked_text(const DistanceMaker::Picked &p)
{
	return (p.residue ? p.residue->id().as_string() : "") + p.atomName;
}
}

DistanceMaker::DistanceMaker(Scene *parent, IndexedSequence *sequence)
: PickAtomFromSequence(parent, sequence)
{
}

DistanceMaker::~DistanceMaker()
{
	// The worker runs a method of this object, and destroying a std::thread that is still joinable
	// ends the program. Once it is joined, no new table can reach _result.
	stop();
	delete _result.exchange(nullptr);
}

void DistanceMaker::setEntity(Entity *entity)
{
	EntityManager *manager = EntityManager::manager();
	_entity = manager && entity ? manager->entity(entity->name()) : nullptr;
	Line() << "Entity ptr: " << _entity;
}

void DistanceMaker::setup()
{
	PickAtomFromSequence::setup();
	distanceButton();
}

void DistanceMaker::wipe()
{
	if (_modeButton != nullptr)
	{
		removeObject(_modeButton);
		delete _modeButton;
		_modeButton = nullptr;
	}
	for (Picked &p : _picked)
	{
		p = Picked();
	}
	_stage = 0;
}

void DistanceMaker::distanceButton()
{
	wipe();
	_modeButton = new ImageButton("assets/images/ruler.png", this);
	_modeButton->resize(0.03);
	_modeButton->setReturnTag("ruler");
	_modeButton->addAltTag("measuring distances");
	_modeButton->setRight(0.9, 0.1);
	addObject(_modeButton);
	_mode = 0;
}

void DistanceMaker::angleButton()
{
	wipe();
	_modeButton = new ImageButton("assets/images/protractor.png", this);
	_modeButton->resize(0.06);
	_modeButton->setReturnTag("angle");
	_modeButton->addAltTag("measuring angles");
	_modeButton->setRight(0.9, 0.1);
	addObject(_modeButton);
	_mode = 1;
}

void DistanceMaker::handleResidue(Button *button, Residue *residue)
{
	// A null residue goes on to the base but does not clear the last one chosen, which question()
	// and confirmAtom() still use.
	if (residue != nullptr)
	{
		_residue = residue;
	}
	PickAtomFromSequence::handleResidue(button, residue);
}

std::string DistanceMaker::question(const std::string &name) const
{
	// The row is the mode, the column the stage: mode 1 at stage 1 gives "Measure angle through
	// atom ". The empty text stands for a distance at stage 2, when handleAtomName() asks nothing.
	static const char *openings[2][3] = {
	    {"Measure distance from atom ", "Measure distance to atom ", ""},
	    {"Measure angle from atom ", "Measure angle through atom ",
	     "Measure angle to atom "}};
	return openings[_mode][_stage] + (_residue ? _residue->desc() : "") +
	       name + "?";
}

void DistanceMaker::handleAtomName(std::string name)
{
	// A distance at stage 2 is measuring or about to be shown: nothing is
	// left to ask for until its table has come.
	if (_mode == 0 && _stage == 2)
	{
		Line() << "Still measuring the distance";
		return;
	}
	_atomName = name;
	std::string q = question(name);
	Line() << q;
	setModal(new AskYesNo(this, q, "confirm_atom", this));
}

// _stage counts the picks confirmed so far, 0 to 2. A distance is complete on leaving stage 1, an
// angle needs one more. While an angle is measured _stage stays at 2, so confirming another atom
// replaces the third pick and starts the measure afresh.
void DistanceMaker::confirmAtom()
{
	Picked now;
	now.atomName = _atomName;
	now.residue = _residue;
	if (_stage == 0)
	{
		_picked[0] = now;
		_stage = 1;
	}
	else if (_stage == 1)
	{
		_picked[1] = now;
		_stage = 2;
		if (_mode == 0)
		{
			calculateDistance();
		}
	}
	else if (_mode == 1)
	{
		_picked[2] = now;
		calculateAngle();
	}
}

std::string DistanceMaker::header() const
{
	std::string h = picked_text(_picked[0]);
	if (_mode == 1)
	{
		return h + " through " + picked_text(_picked[1]) + " to " +
		       picked_text(_picked[2]);
	}
	return h + " to " + picked_text(_picked[1]);
}

void DistanceMaker::calculateDistance()
{
	requestCalculation(false);
}

void DistanceMaker::calculateAngle()
{
	requestCalculation(true);
}

void DistanceMaker::requestCalculation(bool angles)
{
	// The previous measure is of picks that no longer stand.
	stop();
	delete _result.exchange(nullptr);
	// The count is 0 without an entity; doThings() reports that case later, when there is a bar to
	// end.
	int models = _entity ? (int)_entity->models().size() : 0;
	progress_bar::request(models, angles ? "Calculating angles..."
	                                     : "Calculating distances...");
	if (angles)
	{
		prepareAngles();
	}
	else
	{
		prepareDistances();
	}
	// Two calls of doThings() pass before the worker starts: the first leaves 1, the second
	// reaches 0.
	_pendingFrames = 2;
}

void DistanceMaker::prepareDistances()
{
	Atom3DPosition first(_picked[0].residue, _picked[0].atomName);
	Atom3DPosition second(_picked[1].residue, _picked[1].atomName);
	// The first atom is searched in any instance, the second in the same instance, so that a pair
	// stays within one molecule. The order matters: measure() ties the stop flag to the finder in
	// front.
	_pendingFinders = {search_models_any_instance(_entity, first),
	                   search_models_same_instance(_entity, second)};
	_pendingHeader = header();
	_pendingAngles = false;
}

void DistanceMaker::prepareAngles()
{
	_pendingFinders.clear();
	for (int i = 0; i < 3; i++)
	{
		Atom3DPosition p(_picked[i].residue, _picked[i].atomName);
		_pendingFinders.push_back(i == 0 ? search_models_any_instance(_entity, p)
		                                 : search_models_same_instance(_entity, p));
	}
	_pendingHeader = header();
	_pendingAngles = true;
}

void DistanceMaker::measure(std::vector<Entity::Finder> finders,
                            std::string header, bool angles)
{
	finders[0] = stoppable(finders[0], &_stopping);

	try
	{
		Metadata *table = _entity->funcBetweenAtoms(finders, header,
		                                            angles ? angle_between
		                                                   : distance_between,
		                                            closest_to(0));
		_result = table;
	}
	catch (const std::exception &e)
	{
		// The bar waits for a "done" that the table never sent.
		Progressor().finishTicker();
		// An exception during a stop is not reported. Otherwise _failure is written before _failed
		// is set, since doThings() reads the text once it sees the flag.
		if (!_stopping)
		{
			Line() << "Measuring failed: " << e.what();
			_failure = e.what();
			_failed = true;
		}
	}
}

void DistanceMaker::stop()
{
	if (_pendingFrames > 0 && Window::_myWindow != nullptr)
	{
		// The bar is still to be made by a window job: it ends after it.
		Window::_myWindow->addMainThreadJob([] { Progressor().finishTicker(); });
	}
	_pendingFrames = 0;
	if (_worker.joinable())
	{
		// The flag goes back to false only after the join, ready for the next measure. A table
		// finished in the meantime stays in _result for the caller to delete.
		_stopping = true;
		_worker.join();
		_stopping = false;
	}
}

void DistanceMaker::back(int levels)
{
	stop();
	// A table finished just before the stop is not shown any more.
	delete _result.exchange(nullptr);
	PickAtomFromSequence::back(levels);
}

void DistanceMaker::doThings()
{
	if (_pendingFrames > 0 && --_pendingFrames == 0)
	{
		if (_entity == nullptr)
		{
			Progressor().finishTicker();
			setModal(new BadChoice(this, "This entity is no longer known."));
			_stage = 0;
		}
		else
		{
			_worker = std::thread(&DistanceMaker::measure, this,
			                      std::move(_pendingFinders), _pendingHeader,
			                      _pendingAngles);
			_pendingFinders.clear();
		}
	}

	if (_failed.exchange(false))
	{
		_worker.join();
		_stage = 0;
		setModal(new BadChoice(this, "Could not measure: " + _failure));
	}

	Metadata *result = _result.exchange(nullptr);
	if (result != nullptr)
	{
		// The table is the worker's last step, so this join is short; without it measuring() would
		// stay true after the table is shown.
		_worker.join();
		_stage = 0;
		// The view owns the table from here.
		(new MetadataView(this, result))->show();
	}
	PickAtomFromSequence::doThings();
}

void DistanceMaker::buttonPressed(std::string tag, Button *button)
{
	if (tag.rfind("atomname_", 0) == 0)
	{
		handleAtomName(tag.substr(9));
		return;
	}

	const std::string yes = "yes_";
	Line() << "Yes: " << (tag.rfind(yes, 0) == 0 ? tag.substr(yes.size()) : "");

	// The tag names the mode being left: pressing the ruler turns to angles.
	if (tag == "ruler")
	{
		angleButton();
	}
	else if (tag == "angle")
	{
		distanceButton();
	}
	else if (tag == "yes_confirm_atom")
	{
		confirmAtom();
	}
	else
	{
		PickAtomFromSequence::buttonPressed(tag, button);
	}
}
