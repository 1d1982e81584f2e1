// The record of one refinement group: the instances refined together,
// their anchors and atoms, and the job builders whose parameter slices
// make up the group's parameter vector. Plain data, filled by a Wiggler
// and read by the group's Unit on the refinement thread.
#ifndef KELVO_REFINEMENT_REFINEINFO_H
#define KELVO_REFINEMENT_REFINEINFO_H

#include "core/data/OpSet.h"
#include "core/engine/Coord.h"
#include "core/engine/StructureModification.h"

#include <functional>
#include <string>
#include <vector>

class Atom;
class BaseTask;
class Barycentric;
class Instance;
class Unit;
struct Result;
template <class In, class Out>
class Task;

namespace Refine
{
typedef std::function<BaseTask *(StructureModification::Resources &,
                                 Task<Result, void *> *, const std::vector<float> &)>
    Builder;
typedef std::function<BaseTask *(StructureModification::Resources &, Task<Result, void *> *)>
    Job;

struct Binding
{
	Builder builder;
	Job job;
	int count = 0;
};

// The torsion motions of an instance over a low-dimensional space: the
// change of torsion t at the point whose coordinates are c. A warp that
// has learnt nothing moves no torsion.
struct WarpMotions
{
	int dimensions = 2;
	std::function<float(const Coord::Get &, int)> bondMotions;
};

// The warp of an instance; until warp files are read it is always the
// warp of a missing file, which moves no torsion. The caller owns it.
WarpMotions *warp_from_file(Instance *instance, const std::string &filename);

struct Info
{
	std::vector<Instance *> instances;
	Unit *unit = nullptr;
	OpSet<Atom *> anchors;
	OpSet<Atom *> atoms;
	std::vector<Binding> bindings;
	int samples = 120;
	int dims = 3;
	float resolution = -1.0f;
	WarpMotions *warp = nullptr;
	Barycentric *barycentric = nullptr;
	int flags = 0;

	// Binds each builder to its slice of all, in order; all holds at
	// least the sum of the counts.
	void bind_parameters(const std::vector<float> &all);
};
}

#endif
