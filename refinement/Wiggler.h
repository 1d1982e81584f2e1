// Decides which kinds of parameters a refinement group has and writes the
// builder of one job's task graph from a parameter slice: torsions through
// the warp for a cloud of samples, then per-sample rotation and
// translation, the calculated density of all samples, optional
// anisotropic damping and the correlation with the observed map. Runs once
// per group, on the thread that sets the refinement up.
#ifndef KELVO_REFINEMENT_WIGGLER_H
#define KELVO_REFINEMENT_WIGGLER_H

#include "core/engine/CoordManager.h"
#include "refinement/RefineInfo.h"

#include <vector>

class AtomGroup;
class Sampler;

class Wiggler
{
public:
	enum Flags
	{
		Torsions = 1,
		Translation = 2,
		Rotation = 4,
		ImplicitB = 8,
		Barycentric = 16,
	};

	Wiggler(Refine::Info &info, Sampler *sampler);
	virtual ~Wiggler() {}

	void operator()();

	// Every atom of every instance; the caller owns the group.
	AtomGroup *group();
	Refine::Builder prepareSubmission();
	CoordManager coordinateManagement();

	int confParams() const;
	int transParams() const;
	int rotParams() const;
	int implicitParams() const { return 6; }
	int baryParams() const;
	std::vector<int> chopped_params() const;
	// Prints the counts and returns their sum.
	int n_params() const;

	static std::vector<std::vector<float>> split(const std::vector<float> &values,
	                                             const std::vector<int> &counts);

	Refine::Info &info;
	Sampler *sampler = nullptr;
	bool superpose = true;
	int flags = 0;
};

#endif
