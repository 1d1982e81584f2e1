// Runs the earlier edition for the life of the object, as drovenel's
// start-up does, and puts the current edition back afterwards.
#ifndef KELVO_TESTS_EARLIER_EDITION_FIXTURE_H
#define KELVO_TESTS_EARLIER_EDITION_FIXTURE_H

#include "core/utils/edition.h"

struct EarlierEdition
{
	EarlierEdition() { set_earlier_edition(true); }
	~EarlierEdition() { set_earlier_edition(false); }
	EarlierEdition(const EarlierEdition &) = delete;
	EarlierEdition &operator=(const EarlierEdition &) = delete;
};

#endif
