/*
 * Rebuilds a group's atoms from an engine calculation and fits the outcome to their initial
 * positions. Both routes go through resultForAnchors(), which sets up a handler, queues one job
 * and waits for its result. The run() route calculates a small neighbourhood of each piece's
 * anchor, fits it here and registers the transformation with the group, which recalculates once at
 * the end. recalculateAll() puts the anchors of all rebuildable pieces into a single job and then
 * checks which heavy atoms came out.
 */
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/AlignmentTool.h"
#include "core/engine/BondCalculator.h"
#include "core/engine/CoordManager.h"
#include "core/engine/Tasks.h"
#include "core/engine/atom_filters.h"
#include "core/utils/Superpose.h"

namespace
{
// Atoms closer than this to the line through the others fix no rotation
// about it.
constexpr float OffLine = 0.1f;

bool is_hydrogen(const Atom *a)
{
	return a->elementSymbol() == "H";
}

bool finite(const glm::vec3 &v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}

// Heavy atoms count whether or not their deposit is finite, but the line test sees finite deposits
// alone. Deposits at (0,0,0), (1.2,0,0) and (2.4,0,0) lie on one axis and give false; with the
// last at (2.4,0.5,0) the middle one is about 0.24 off the axis, more than OffLine, and the answer
// is true.
bool AlignmentTool::rebuildable(const AtomGroup &g)
{
	size_t heavy = 0;
	std::vector<glm::vec3> deposits;
	for (const Atom *a : g.atomVector())
	{
		if (is_hydrogen(a))
		{
			continue;
		}
		heavy++;
		if (finite(a->initialPosition()))
		{
			deposits.push_back(a->initialPosition());
		}
	}
	if (heavy < 3)
	{
		return false;
	}

	// The line from the first deposit to the one farthest from it.
	glm::vec3 axis(0.f);
	float reach = 0;
	for (const glm::vec3 &p : deposits)
	{
		const float d = glm::length(p - deposits[0]);
		if (d > reach)
		{
			reach = d;
			axis = p - deposits[0];
		}
	}
	// Also catches a group with no finite deposit, where reach stays 0, and keeps the division
	// below from dividing by zero.
	if (reach < OffLine)
	{
		return true;
	}
	axis /= reach;
	for (const glm::vec3 &p : deposits)
	{
		const glm::vec3 v = p - deposits[0];
		if (glm::length(v - glm::dot(v, axis) * axis) > OffLine)
		{
			return true;
		}
	}
	return false;
}

void AlignmentTool::keepInitialPositions(const AtomGroup &g)
{
	for (Atom *a : g.atomVector())
	{
		a->setDerivedPosition(a->initialPosition());
	}
}

AlignmentTool::AlignmentTool(AtomGroup *g) : group(g)
{
	resources.allocateMinimum(threads);
}

void AlignmentTool::prepareResources()
{
	cleanup();
	resources.allocateMinimum(threads);
}

// Counts the layers of bonded neighbours needed to see five heavy atoms, or as many as the bonds
// reach. From the end of a five-atom chain the atoms seen go 2, 3, 4, 5 and the answer is 4; from
// its middle they go 3, 5 and the answer is 2. A hydrogen anchor gives 0.
unsigned long AlignmentTool::calculateExtension(Atom *anchor)
{
	std::set<Atom *> frontier{anchor};
	std::set<Atom *> seen;
	unsigned long layers = 0;
	while (seen.size() <= 4)
	{
		const size_t before = seen.size();
		std::set<Atom *> next;
		for (Atom *x : frontier)
		{
			if (is_hydrogen(x))
			{
				continue;
			}
			seen.insert(x);
			next.insert(x);
			for (size_t i = 0; i < x->bondLengthCount(); i++)
			{
				Atom *y = x->connectedAtom(static_cast<int>(i));
				if (!is_hydrogen(y))
				{
					seen.insert(y);
					next.insert(y);
				}
			}
		}
		if (seen.size() == before)
		{
			break;
		}
		frontier = next;
		layers++;
	}
	return layers;
}

Result *AlignmentTool::resultForAnchor(Atom *anchor, unsigned long extension)
{
	Flag::Calc flags = 14;
	if (extension != WholeStructure)
	{
		flags = 6;
		if (extension == 0)
		{
			extension = calculateExtension(anchor);
		}
	}
	AnchorExtension ext;
	ext.atom = anchor;
	ext.extension = extension;
	return resultForAnchors({ext}, flags);
}

Result *AlignmentTool::resultForAnchors(const std::vector<AnchorExtension> &anchors, int flags)
{
	delete resources.sequences;
	resources.sequences = new BondSequenceHandler(1);
	BondSequenceHandler *handler = resources.sequences;

	handler->atomFilter = kelvo::atom_is_not_hydrogen();
	for (AnchorExtension ext : anchors)
	{
		handler->addAnchorExtension(ext);
	}
	handler->setup();
	handler->prepareSequences();
	// The fetcher refers to the first sequence's blocks, so it is made after prepareSequences(),
	// and the handler has to stay alive in resources while the job runs.
	handler->manager()->atomFetcher =
	    AtomBlock::prepareTargetsAsInitial(handler->sequences()[0]->blocks);

	Task<Result, void *> *r = resources.calculator->submitResult(0);
	BaseTask *first = nullptr;
	Task<BondSequence *, BondSequence *> *last = nullptr;
	handler->calculate(flags, {}, &first, &last, nullptr);
	handler->extract(Flag::ExtractList, r, last);
	// Queued last, because the link counts of a task graph must be fixed before its first task can
	// run.
	resources.tasks->addTask(first);
	return resources.calculator->acquireResult();
}

glm::mat4 AlignmentTool::superposition(Result *r, bool)
{
	// Reflections are refused: a mirror image would invert every chiral
	// centre of the rebuilt group.
	Superpose pose;
	pose.forbidReflection = true;
	for (AtomWithPos &entry : r->atomList)
	{
		if (std::isnan(entry.wp.target.x) || std::isnan(entry.wp.ave.x))
		{
			continue;
		}
		pose.addPositionPair(entry.wp.target, entry.wp.ave);
	}
	pose.superpose();
	return pose.transformation;
}

void AlignmentTool::updatePositions(Result *r, glm::mat4 m)
{
	for (auto &entry : r->atomPositions)
	{
		entry.first->setDerivedPosition(glm::vec3(m * glm::vec4(entry.second.ave, 1.f)));
	}
}

void AlignmentTool::run(Atom *anchor, bool force)
{
	// An atom without bonds has nothing to superpose: its frame is a pure translation, so an
	// initial position of (1,2,3) becomes the fourth column (1,2,3,1). This comes before the check
	// for an existing transformation and is therefore redone on every call.
	if (anchor->bondLengthCount() == 0)
	{
		glm::mat4 m(1.f);
		m[3] = glm::vec4(anchor->initialPosition(), 1.f);
		anchor->setAbsoluteTransformation(m);
		group->addTransformedAnchor(anchor, glm::mat4(1.f));
		return;
	}
	if (anchor->transformationSet() && !force)
	{
		return;
	}

	Result *r = resultForAnchor(anchor, 0);
	if (r == nullptr)
	{
		throw std::runtime_error("No result for anchor " + anchor->desc());
	}
	// Copied out because the result is given back before the throw.
	const bool failed = r->failed;
	const std::string error = r->error;
	glm::mat4 t = superposition(r, false);
	r->destroy();
	if (failed)
	{
		throw std::runtime_error(error);
	}
	group->addTransformedAnchor(anchor, t);
}

void AlignmentTool::run()
{
	for (AtomGroup *piece : group->connectedGroups(true))
	{
		if (AlignmentTool::rebuildable(*piece))
		{
			run(piece->chosenAnchor(true), false);
		}
	}
	group->recalculate();
}

bool AlignmentTool::recalculateAll()
{
	placed = 0;
	if (!rebuildable(*group))
	{
		keepInitialPositions(*group);
		return true;
	}

	// The engine grows its graphs through preferred bonds only: a piece
	// reached from the rest only through a disulfide or a link between
	// chains gets an anchor of its own and is superposed on its own deposit.
	std::vector<AnchorExtension> anchors;
	std::vector<AtomGroup *> kept;
	for (AtomGroup *piece : group->connectedGroups(true))
	{
		if (!rebuildable(*piece))
		{
			kept.push_back(piece);
			continue;
		}
		AnchorExtension ext;
		ext.atom = piece->chosenAnchor(true);
		anchors.push_back(ext);
	}
	// The group can pass as a whole while no piece does: three waters off one line have three
	// heavy atoms together but one each.
	if (anchors.empty())
	{
		keepInitialPositions(*group);
		return true;
	}
	const std::string where = "the group anchored at " + anchors.front().atom->desc();

	Result *r = resultForAnchors(anchors, 14);
	if (r == nullptr)
	{
		lastError = "No result for " + where + ".";
		return false;
	}
	if (r->failed)
	{
		lastError = r->error;
		r->destroy();
		return false;
	}
	r->transplantPositions(false);
	for (AtomGroup *piece : kept)
	{
		keepInitialPositions(*piece);
	}

	// A heavy atom the engine did not place would keep a stale position
	// while the call reported success.
	std::set<Atom *> built, left;
	for (const AtomWithPos &entry : r->atomList)
	{
		if (finite(entry.wp.ave))
		{
			built.insert(entry.atom);
		}
	}
	r->destroy();
	// Pieces that kept their initial positions count neither as placed nor as missing. With ten
	// heavy atoms, one kept and eight calculated, placed becomes 8 and the remaining atom makes
	// the call answer false.
	for (AtomGroup *piece : kept)
	{
		left.insert(piece->atomVector().begin(), piece->atomVector().end());
	}
	size_t missing = 0;
	const Atom *first = nullptr;
	for (Atom *a : group->atomVector())
	{
		if (is_hydrogen(a) || left.count(a))
		{
			continue;
		}
		if (built.count(a))
		{
			placed++;
			continue;
		}
		first = first ? first : a;
		missing++;
	}
	if (missing > 0)
	{
		lastError = std::to_string(missing) + " heavy atoms of " + where +
		            " were not placed, " + first->desc() + " among them.";
		return false;
	}
	return true;
}
