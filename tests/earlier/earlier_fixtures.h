// The pentamer fixture for tests that share their program with end-to-end
// sessions: the program's entity manager comes back when the fixture goes.
#ifndef KELVO_TESTS_EARLIER_FIXTURES_H
#define KELVO_TESTS_EARLIER_FIXTURES_H

#include "../kspace/kspace_fixtures.h"

struct KeptEntityManager
{
	EntityManager *before = EntityManager::manager();

	~KeptEntityManager()
	{
		EntityManager::setManager(before);
	}
};

#endif
