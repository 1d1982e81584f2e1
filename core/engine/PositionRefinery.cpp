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
#include "core/utils/Line.h"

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
		Line() << "Giving up: " << err.what();
		refinery->_finished.exchange(true);
	}
	catch (...)
	{
		Line() << "Giving up: unknown error";
		refinery->_finished.exchange(true);
	}
}

void PositionRefinery::refine()
{
	if (_group == nullptr)
	{
		throw std::runtime_error("Attempting to refine group, but no group specified.");
	}

	// The group hears that the run is over however it ends.
	auto finishing = [this]()
	{
		_group->finishedRefining();
		_finished.exchange(true);
	};
	try
	{
		refinePieces();
	}
	catch (...)
	{
		finishing();
		throw;
	}
	finishing();
}

void PositionRefinery::refinePieces()
{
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
		catch (const std::exception &err)
		{
			// A piece that fails in any way leaves the others to refine.
			Line() << "Giving up: " << err.what();
		}
	}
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

	Line() << "Overall average distance after refinement: " << before
	       << " before to " << after << " Angstroms over " << subgroup->size()
	       << " atoms.";
}

void PositionRefinery::finish()
{
	_stop.store(true);
}
