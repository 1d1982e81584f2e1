// The group's position refinement, run by a refinery on the calling
// thread or on the group's own refinement thread.
#include <memory>

#include "core/atoms/AtomGroup.h"
#include "core/engine/PositionRefinery.h"

void AtomGroup::refinePositions(bool blocking, bool second)
{
	// One refinement per group at a time.
	if (_refinery != nullptr && !_refinery->isFinished())
	{
		return;
	}

	std::unique_ptr<PositionRefinery> refinery(new PositionRefinery(this));
	refinery->setSecond(second);

	if (_refinery != nullptr)
	{
		_refinery->finish();
	}
	cleanupRefinement();

	if (blocking)
	{
		refinery->refine();
		return;
	}

	_refinery = refinery.release();
	_refineThread = new std::thread(&PositionRefinery::backgroundRefine, _refinery);
}

void AtomGroup::cancelRefinement()
{
	if (_refinery != nullptr)
	{
		_refinery->finish();
	}
}

void AtomGroup::cleanupRefinement()
{
	// The thread is joined first: it uses the refinery until it ends.
	if (_refineThread != nullptr)
	{
		if (_refineThread->joinable())
		{
			_refineThread->join();
		}
		delete _refineThread;
		_refineThread = nullptr;
	}
	delete _refinery;
	_refinery = nullptr;
}

void AtomGroup::finishedRefining()
{
	triggerResponse();
}
