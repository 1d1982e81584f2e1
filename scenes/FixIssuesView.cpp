/*
 * Turns the chosen kinds of issue into a word of bits, hands it to a finder and runs that on a
 * worker thread. The table issue_kinds ties the parts together: setup() draws a choice per row,
 * and options() reads the choices back by row or by tag. The worker uses the finder through a raw
 * pointer, so stop() has to run before the finder is replaced or destroyed.
 */
#include "scenes/FixIssuesView.h"

#include <stdexcept>

#include "core/entities/Entity.h"
#include "core/entities/FixIssues.h"
#include "core/entities/Polymer.h"
#include "scenes/ResolveIssues.h"
#include "scenes/edition.h"
#include "toolkit/BadChoice.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TickBoxes.h"

namespace
{
struct IssueKind
{
	const char *text;
	const char *tag;
	uint32_t bit;
	bool ticked;
};

// Glutamine amides are flipped by the finder's own glutamine check.
const IssueKind issue_kinds[] = {
    {"Fix phenylalanines", "phenylalanine", FixIssues::Phenylalanine, true},
    {"Fix tyrosines", "tyrosine", FixIssues::Tyrosine, true},
    {"Fix aspartate", "aspartate", FixIssues::Aspartate, true},
    {"Fix glutamate", "glutamate", FixIssues::Glutamate, true},
    {"Fix arginine", "arginine", FixIssues::Arginine, true},
    {"Fix asparagine", "asparagine", FixIssues::Asparagine, false},
    {"Fix glutamine", "glutamine", FixIssues::Glutamine, false},
    {"Fix histidine", "histidine", FixIssues::Histidine, false},
    {"Fix peptide flips", "peptide_flips", FixIssues::PeptideFlips, false},
};
}

// Refuses a null entity or one without a sequence, so the other methods use _entity unchecked.
FixIssuesView::FixIssuesView(Scene *parent, Entity *entity)
: Scene(parent), _entity(entity)
{
	if (entity == nullptr || entity->sequence() == nullptr)
	{
		throw std::runtime_error("Entity for issue fixing does not contain "
		                         "protein");
	}
}

FixIssuesView::~FixIssuesView()
{
	stop();
}

void FixIssuesView::setup()
{
	addTitle("Fix issues in " + _entity->name());

	std::vector<Instance *> instances = _entity->instances();
	if (instances.empty())
	{
		Text *none = new Text("No instances for entity yet", Font::Thin);
		none->setLeft(0.15, 0.2);
		addObject(none);
		return;
	}
	// Null when the first instance is not a polymer; buttonPressed() then ignores "find_issues".
	_reference = dynamic_cast<Polymer *>(instances.front());

	if (edition_hooks().loneChoice)
	{
		float y = 0.2f;
		for (const IssueKind &kind : issue_kinds)
		{
			Renderable *choice = edition_hooks().loneChoice(this, kind.text,
			                                                kind.tag, kind.ticked);
			choice->setLeft(0.2, y);
			addObject(choice);
			// Stored in table order, even if the cast gives null, because options() pairs entry i
			// with row i of issue_kinds.
			_choices.push_back(dynamic_cast<Button *>(choice));
			y += 0.06f;
		}
		addFindButton();
		return;
	}

	_ticks = new TickBoxes(this, this, "");
	_ticks->_oneChoice = false;
	_ticks->_vertical = true;
	for (const IssueKind &kind : issue_kinds)
	{
		_ticks->addOption(kind.text, kind.tag, kind.ticked);
	}
	_ticks->arrange(0.2, 0.2, 1.0, 0.8);
	addObject(_ticks);
	addFindButton();
}

void FixIssuesView::addFindButton()
{
	TextButton *find = new TextButton("Find issues", this);
	find->setReturnTag("find_issues");
	find->setRight(0.8, 0.8);
	addObject(find);
}

// setup() fills either _choices or _ticks, so at most one of the loops adds bits. With the initial
// ticks the word joins the bits of the first five rows, phenylalanine to arginine.
uint32_t FixIssuesView::options()
{
	uint32_t word = 0;
	for (size_t i = 0; i < _choices.size() && edition_hooks().wasChosen; i++)
	{
		if (edition_hooks().wasChosen(_choices[i]))
		{
			word |= issue_kinds[i].bit;
		}
	}
	for (const IssueKind &kind : issue_kinds)
	{
		if (_ticks != nullptr && _ticks->isTicked(kind.tag))
		{
			word |= kind.bit;
		}
	}
	return word;
}

// The request to stop precedes the join, which would otherwise wait for the whole search. Without
// a thread to join it does nothing, so repeated calls do no harm.
void FixIssuesView::stop()
{
	if (_worker.joinable())
	{
		_finder->stop();
		_worker.join();
	}
}

void FixIssuesView::findIssues()
{
	// Without a kind the finder would end without a word.
	if (options() == 0)
	{
		setModal(new BadChoice(this, "Tick at least one kind of issue to "
		                       "find."));
		return;
	}

	// The earlier worker must have ended before reset() destroys the finder it is using.
	stop();
	_finder.reset(new FixIssues(_reference));
	_finder->setOptions(options());
	_finder->setModels(_entity->models());

	ResolveIssues *resolve = new ResolveIssues(this, _finder.get());
	// The listener is in place before the thread starts, so it misses no early report.
	_finder->setResponder(resolve);
	resolve->show();

	FixIssues *finder = _finder.get();
	_worker = std::thread([finder]() { finder->findIssues(); });
}

void FixIssuesView::buttonPressed(std::string tag, Button *button)
{
	if (tag == "find_issues" && _reference != nullptr)
	{
		findIssues();
	}
	else if (tag == "back")
	{
		stop();
	}

	Scene::buttonPressed(tag, button);
}
