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
// the RMS distance (Angstroms) between the window's calculated and deposited
// atoms. Whole-piece scores are mean distances.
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

	// A trial's score: the RMS distance, in Angstroms, of the job's listed
	// heavy atoms from their targets. The root of the mean square fits
	// the window as a whole, where the mean distance would leave a few
	// atoms far off to bring many closer.
	static float windowScore(const Result &r);

	int parameterCount() override;
	int sendJob(const std::vector<float> &values) override;

	bool refineBetween(int start, int end);
	void updateAllTorsions();

	const std::vector<float> &torsionOffsets() const { return _offsets; }

private:
	// Runs every queued task on the calling thread, followers included.
	void runQueuedTasks();
	// Waits for the job's result, a failed job throwing its error, and
	// writes its positions into the atoms when `write` or its ticket is not
	// one of every fifty-first.
	Result *collect(bool write);

	AtomGroup *_group = nullptr;
	std::vector<float> _offsets;
	int _jobNum = 0;
	Getter _getter;
	Setter _setter;
};
