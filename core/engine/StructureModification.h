#pragma once

#include <cfloat>
#include <map>
#include <memory>
#include <vector>

#include "core/engine/AtomBlock.h"
#include "core/engine/BondSequenceHandler.h"

class BondCalculator;
class Instance;
class Tasks;

// Base of every operation that drives the torsion engine on one instance:
// owns the engine's resources, submits jobs and gathers their results into
// scores per point. Its methods run on one controlling thread; the jobs'
// tasks run on its workers, which cleanup() stops before anything they
// use is deleted.
class StructureModification
{
public:
	struct Resources
	{
		BondCalculator *calculator = nullptr;
		BondSequenceHandler *sequences = nullptr;
		std::shared_ptr<MapTransferHandler> mapTransfer;
		std::shared_ptr<MapSumHandler> mapSum;
		std::shared_ptr<ImplicitBHandler> implicitB;
		std::shared_ptr<CorrelationHandler> correlationHandler;
		std::shared_ptr<ElectricFielder> electricFielder;
		Tasks *tasks = nullptr;

		// `n` sequences and as many task workers; with `workers` false the
		// pool has none, and the controlling thread runs each job's tasks
		// itself (Tasks::runQueuedHere), costing no hand-over per job.
		void allocateMinimum(int n, bool workers = true);
	};

	struct Score
	{
		float mean = 0;
		float max = -FLT_MAX;
		float min = FLT_MAX;
		int count = 0;
	};

	StructureModification() = default;
	StructureModification(const StructureModification &) = delete;
	StructureModification &operator=(const StructureModification &) = delete;
	virtual ~StructureModification();

	virtual void retrieve();
	virtual bool handleAtomMap(AtomPosMap &map) { return true; }
	virtual bool handleAtomList(std::vector<AtomWithPos> &list) { return true; }
	virtual void prepareResources() {}

	Task<Result, void *> *submitSingleAxisJob(float value, float ticket, Flag::Extract extract,
	                                          Task<BondSequence *, BondSequence *> **lastOut = nullptr,
	                                          Task<BondSequence *, void *> **letGoOut = nullptr);
	void cleanup();

	Instance *instance = nullptr;
	int threads = 1;
	Resources resources;
	bool transplantTargets = false;
	std::map<int, int> tickets;
	std::map<int, Score> scores;
	// Results whose job failed during the last retrieve(), with the error
	// of the first of them.
	int failedResults = 0;
	std::string lastError;
};
