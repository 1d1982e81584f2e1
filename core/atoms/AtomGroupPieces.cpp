// The group operations that need the torsion engine: bonded pieces and
// recalculation of derived positions.
#include <iostream>
#include <stdexcept>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/AlignmentTool.h"
#include "core/engine/Grapher.h"
#include "core/utils/Line.h"

std::vector<AtomGroup *> &AtomGroup::connectedGroups(bool onlyPreferred)
{
	std::lock_guard<std::mutex> lock(_piecesMutex);
	std::vector<AtomGroup *> &cached = _connected[onlyPreferred ? 1 : 0];
	if (!cached.empty())
	{
		return cached;
	}

	AtomGroup copy(*this);
	std::vector<AtomGroup *> pieces;
	while (copy.size() > 0)
	{
		copy.setChosenAnchor(nullptr);
		Atom *anchor = copy.possibleAnchor(0);
		if (anchor == nullptr)
		{
			break;
		}

		Grapher grapher;
		grapher.onlyPreferred = onlyPreferred;
		AnchorExtension ext;
		ext.atom = anchor;
		ext.extension = WholeStructure;
		grapher.generateGraphs(ext);

		AtomGroup *piece = new AtomGroup();
		piece->setInheritsAll(true);
		for (Atom *atom : grapher.atoms)
		{
			if (copy.hasAtom(atom))
			{
				piece->add(atom);
				copy -= atom;
			}
		}
		if (piece->size() == 0)
		{
			delete piece;
			break;
		}
		pieces.push_back(piece);
	}

	cached = pieces;
	return cached;
}

void AtomGroup::deleteConnectedGroups()
{
	cancelRefinement();
	cleanupRefinement();
	std::lock_guard<std::mutex> lock(_piecesMutex);
	for (std::vector<AtomGroup *> &list : _connected)
	{
		for (AtomGroup *piece : list)
		{
			delete piece;
		}
		list.clear();
	}
}

bool AtomGroup::recalculate()
{
	try
	{
		// The engine grows its graphs through preferred bonds only, so disulfides
		// and links between chains are closures, not paths between pieces.
		std::vector<AtomGroup *> &pieces = connectedGroups(true);
		for (AtomGroup *piece : pieces)
		{
			// Waters, ions, unknown ligands and other pieces too small to
			// superpose are not rebuilt and keep their deposited positions.
			if (!AlignmentTool::rebuildable(*piece))
			{
				AlignmentTool::keepInitialPositions(*piece);
				continue;
			}
			Atom *anchor = piece->chosenAnchor(true);
			AlignmentTool tool(piece);
			if (!anchor->transformationSet())
			{
				tool.run(anchor, false);
			}
			if (!tool.recalculateAll())
			{
				throw std::runtime_error(tool.lastError);
			}
		}
	}
	catch (const std::runtime_error &err)
	{
		Line() << "Giving up: " << err.what();
		return false;
	}
	return true;
}
