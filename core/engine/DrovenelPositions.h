#pragma once

#include <functional>
#include <set>
#include <vector>

#include "core/engine/StructureModification.h"
#include "core/utils/RunsEngine.h"

class AtomGroup;
class Parameter;
struct Result;

// The engine operation that moves one bonded piece's torsions towards its
// deposited positions: a window slides along the atom blocks and a downhill
// simplex varies the offsets of the window's torsions (degrees), scored by
// the mean distance (Angstroms) between calculated and deposited atoms.
// Driven by one thread, which also runs the jobs, one at a time.
class DrovenelPositions : public StructureModification, public RunsEngine
{
public:
	typedef std::function<void(std::vector<float> &)> Getter;
	typedef std::function<void(const std::vector<float> &)> Setter;

	explicit DrovenelPositions(AtomGroup *const &group);
	~DrovenelPositions() override;

	void setup();
	void prepareResources() override;

	int totalPositions();
	int submitJob(bool superpose);
	// The caller destroys the result.
	Result *submitJobAndRetrieve(bool superpose);
	float fullResidual();

	void getSetCoefficients(const std::set<Parameter *> &parameters,
	                        Getter &getter, Setter &setter);

	int parameterCount() override;
	int sendJob(const std::vector<float> &values) override;

	bool refineBetween(int start, int end);
	void updateAllTorsions();

	const std::vector<float> &torsionOffsets() const { return _offsets; }

private:
	// Runs every queued task on the calling thread, followers included.
	void runQueuedTasks();
	// Waits for the job's result; a failed job throws its error.
	Result *collect();

	AtomGroup *_group = nullptr;
	std::vector<float> _offsets;
	int _jobNum = 0;
	Getter _getter;
	Setter _setter;
};
