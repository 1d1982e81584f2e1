/*
 * Turns a form with an identity cutoff and a maximum count into a web search. run reads the count,
 * prepareQuery builds the request from the entity's sequence, and load passes it to the fetching
 * base, which gets the address from toURL and reports through processResult or handleError.
 * doThings calls deliver before the scene's own work. The cutoff is set by a modal range chooser
 * whose answer returns through buttonPressed.
 */
#include "scenes/SearchPDB.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/entities/Entity.h"
#include "core/entities/Sequence.h"
#include "core/files/web_fetch.h"
#include "core/files/web_replies.h"
#include "core/files/web_settings.h"
#include "core/utils/Line.h"
#include "scenes/CandidateView.h"
#include "toolkit/BadChoice.h"
#include "toolkit/ChooseRange.h"
#include "toolkit/Text.h"
#include "toolkit/TextButton.h"
#include "toolkit/TextEntry.h"

namespace
{
	// The leading digits of the text as a number; 0 when there are none.
	int leading_number(const std::string &text)
	{
		long n = 0;
		for (char c : text)
		{
			// Stops at the first non-digit, so "12a3" gives 12. The size test runs before a digit
			// is added, so n is at most 1000000009, which still fits an int.
			if (!isdigit((unsigned char)c) || n > 100000000)
			{
				break;
			}
			n = n * 10 + (c - '0');
		}
		return (int)n;
	}
}

SearchPDB::SearchPDB(Scene *parent, Entity *entity)
: Scene(parent), _entity(entity)
{
}

void SearchPDB::setup()
{
	addTitle("Search PDB by " + _entity->name() + " sequence");

	Text *cut = new Text("Sequence identity cutoff", Font::Thin);
	cut->setLeft(0.2, 0.3);
	addObject(cut);
	_cutoffButton = new TextButton("", this, false, Font::Thin);
	_cutoffButton->setReturnTag("get_identity_cutoff");
	addObject(_cutoffButton);

	Text *most = new Text("Maximum structures to return", Font::Thin);
	most->setLeft(0.2, 0.4);
	addObject(most);
	_maxEntry = new TextEntry(std::to_string(_max), this, this);
	_maxEntry->_validation = TextEntry::Numeric;
	_maxEntry->_scratch = std::to_string(_max);
	_maxEntry->setReturnTag("maximum");
	_maxEntry->setRight(0.8, 0.4);
	addObject(_maxEntry);

	TextButton *run = new TextButton("Run", this, false, Font::Thin);
	run->setReturnTag("run");
	run->setLeft(0.8, 0.8);
	addObject(run);

	refresh();
}

void SearchPDB::refresh()
{
	_cutoffButton->setText(std::to_string(_cutoff));
	// Placed again after each text change, so that the right edge stays at 0.8 whatever the width
	// of the number.
	_cutoffButton->setRight(0.8, 0.3);
}

void SearchPDB::doThings()
{
	deliver();
	Scene::doThings();
}

std::string SearchPDB::prepareQuery()
{
	Sequence *sequence = _entity->sequence();
	// An entity without a sequence still gives a query, with no letters in it.
	std::string letters = (sequence == nullptr) ? "" : sequence->str();
	return search_query(letters, _cutoff, _max);
}

std::string SearchPDB::toURL(std::string query)
{
	// The parameter is a copy, so encoding it in place leaves the caller's text as it was.
	urlencode(query);
	return web_host(WebService::StructureSearch) +
	       "/rcsbsearch/v2/query?json=" + query;
}

void SearchPDB::run()
{
	if (fetching())
	{
		setModal(new BadChoice(this, "Still fetching the last search"));
		return;
	}
	// The entry is read only here, so maximum() keeps its earlier value until a search is run.
	// Text that does not start with a digit gives 0.
	_max = leading_number(_maxEntry->_scratch);
	std::string query = prepareQuery();
	Line() << query;
	load(query);
}

void SearchPDB::processResult(std::string reply)
{
	std::vector<std::string> codes;
	// The codes serve only to test the reply; CandidateView receives the reply text itself.
	if (!codes_from_reply(reply, codes, false))
	{
		handleError();
		return;
	}
	(new CandidateView(this, reply))->show();
}

void SearchPDB::handleError()
{
	setModal(new BadChoice(this, "Error getting PDB codes"));
}

void SearchPDB::buttonPressed(std::string tag, Button *button)
{
	if (tag == "get_identity_cutoff")
	{
		ChooseRange *ask = new ChooseRange(this, "Choose sequence identify "
		                                   "cutoff", "set_identity_cutoff",
		                                   this, false);
		ask->_default = _cutoff;
		ask->setRange(0, 100, 100);
		setModal(ask);
	}
	else if (tag == "set_identity_cutoff")
	{
		ChooseRange *range = dynamic_cast<ChooseRange *>(button);
		if (range != nullptr)
		{
			// Rounded because a cast would cut: 97.9999 becomes 98, not 97.
			_cutoff = (int)std::lround(range->_max);
			refresh();
		}
	}
	else if (tag == "run")
	{
		run();
	}
	Scene::buttonPressed(tag, button);
}
