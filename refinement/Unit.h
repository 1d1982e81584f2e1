// The refinement of one group of instances against the current map: a
// downhill simplex proposes parameter vectors, each becomes one job on the
// unit's own worker pool, and each job scores the correlation of the
// density of all sample conformations with the map. Driven from the
// refinement thread only; the jobs run on the unit's workers, which are
// stopped and joined before the resources they use are rebuilt or freed.
#ifndef KELVO_REFINEMENT_UNIT_H
#define KELVO_REFINEMENT_UNIT_H

#include "core/engine/StructureModification.h"
#include "core/utils/RunsEngine.h"
#include "refinement/RefineInfo.h"
#include "refinement/Sampler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ArbitraryMap;
class SimplexEngine;

class Unit : public StructureModification, public RunsEngine
{
public:
	Unit(ArbitraryMap *map, Refine::Info *info);
	~Unit() override;

	void prepareResources() override;
	int parameterCount() override;
	int sendJob(const std::vector<float> &offsets) override;
	float getResult(int *ticket) override;

	// An empty vector means the current parameters. The caller destroys
	// the result.
	Result *submitJobAndRetrieve(const std::vector<float> &offsets);
	void submitJob();
	void retrieveJobs();
	void setGetterSetters();
	// One simplex search; throws when there is no map.
	void runEngine();

	// Any thread: ends a running search after its current step, and keeps
	// later ones from starting.
	void stop();

	// The samples of a job are built in runs of consecutive samples, each
	// by a sequence handler of its own, at once; the first is the
	// resources' own. The runs are fixed by the sample count alone.
	struct SamplePart
	{
		BondSequenceHandler *sequences = nullptr;
		int first = 0;
		int count = 0;
	};
	const std::vector<SamplePart> &sampleParts() const { return _parts; }

	void setMap(ArbitraryMap *map) { this->map = map; }
	Sampler *samplerPtr() { return &sampler; }
	const std::vector<float> &currentParameters() const { return parameters; }
	int lastTicket() const { return ticket; }

	ArbitraryMap *map = nullptr;
	Refine::Info *info = nullptr;

private:
	int ticket = 0;
	Sampler sampler;
	std::vector<float> parameters;
	std::function<void(std::vector<float> &)> getter;
	std::function<void(const std::vector<float> &)> setter;

	// Freed only once the workers that use them have stopped.
	std::vector<std::unique_ptr<BondSequenceHandler>> _moreSequences;
	std::vector<SamplePart> _parts;

	std::mutex _engineMutex;
	SimplexEngine *_engine = nullptr;
	bool _stopped = false;
};

#endif
