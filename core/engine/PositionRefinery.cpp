#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/atoms/AtomGroup.h"
#include "core/engine/AlignmentTool.h"
#include "core/engine/DrovenelPositions.h"
#include "core/engine/PositionRefinery.h"

namespace
{
// Each window reaches this many levels of the atom graph beyond its first
// block.
constexpr int WindowDepth = 8;
}

PositionRefinery::PositionRefinery(AtomGroup *group) : _group(group)
{
	if (_group != nullptr)
	{
		_group->recalculate();
	}
}

void PositionRefinery::backgroundRefine(PositionRefinery *refinery)
{
	try
	{
		refinery->refine();
	}
	catch (const std::exception &err)
	{
		// Whatever went wrong, the owner must not wait on this run for ever.
		std::cout << "Giving up: " << err.what() << std::endl;
		refinery->_finished.exchange(true);
	}
}

void PositionRefinery::refine()
{
	if (_group == nullptr)
	{
		throw std::runtime_error("Attempting to refine group, but no group specified.");
	}

	const std::vector<AtomGroup *> subgroups = _group->connectedGroups(true);
	for (AtomGroup *subgroup : subgroups)
	{
		// A stop ends the run after the piece under way: a large model does
		// not set up and score every remaining piece first.
		if (_stop.load() && _startedPiece)
		{
			break;
		}
		// What recalculation does not rebuild, refinement leaves alone.
		if (!AlignmentTool::rebuildable(*subgroup))
		{
			continue;
		}
		_startedPiece = true;
		try
		{
			refineThroughEach(subgroup);
		}
		catch (const std::runtime_error &err)
		{
			std::cout << "Giving up: " << err.what() << std::endl;
		}
	}

	_group->finishedRefining();
	_finished.exchange(true);
}

void PositionRefinery::refineThroughEach(AtomGroup *subgroup)
{
	std::unique_ptr<DrovenelPositions> positions(new DrovenelPositions(subgroup));
	positions->setup();
	const float before = positions->fullResidual();

	const int n = positions->totalPositions();
	for (int i = 0; i < n; i++)
	{
		// Windows that would reach past the last block would activate
		// nothing; they stop at the last block instead, so the tail of the
		// chain is refined from its own blocks too.
		positions->refineBetween(i, std::min(i + WindowDepth, n - 1));
		if (_stop.load())
		{
			break;
		}
	}

	positions->updateAllTorsions();
	const float after = positions->fullResidual();

	std::cout << "Overall average distance after refinement: " << before
	          << " before to " << after << " Angstroms over " << subgroup->size()
	          << " atoms." << std::endl;
}

void PositionRefinery::finish()
{
	_stop.store(true);
}
