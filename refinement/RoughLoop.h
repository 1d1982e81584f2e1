// One rough solution of a loop: random start values for the driver's
// working conformer, then a downhill simplex over its main-chain, peptide
// and anchor torsions that brings the atoms after the loop back to where
// they were deposited. Each trial is one job on the driver's engine; the
// score is the jobs' weighted mean deviation. The rebuilding thread only.
#ifndef KELVO_REFINEMENT_ROUGHLOOP_H
#define KELVO_REFINEMENT_ROUGHLOOP_H

#include "core/engine/StructureModification.h"
#include "core/utils/RunsEngine.h"
#include "refinement/Conformer.h"

#include <atomic>
#include <functional>
#include <random>
#include <utility>
#include <vector>

class Loopy;
class SimplexEngine;

class RoughLoop : public RunsEngine
{
public:
	RoughLoop(Loopy *loopy, Conformer &conformer);
	// On engine resources of a worker's own, drawing from its generator:
	// the atoms are not moved; the last placed positions are kept instead.
	RoughLoop(StructureModification::Resources *resources, Conformer &conformer,
	          std::mt19937 &random);
	~RoughLoop() override;

	std::function<float(Atom *)> calculateWeights();
	int parameterCount() override;
	int submitJob(bool withList, const std::vector<float> &values);
	int sendJob(const std::vector<float> &values) override;
	float getResult(int *ticket) override;
	float refine(const LoopStage &stage);
	std::pair<Conformer *, float> roughLoop();

	// Once `halt` is raised, from any thread, the search under way stops
	// after its simplex iteration in progress and scores its best point.
	void setHalt(const std::atomic<bool> *halt) { _halt = halt; }

	// Simplex cycles allowed for a loop of n residues.
	static int cycles_for(int residues) { return 300 * residues + 600; }
	// The atoms as the last job with an atom list placed them (kept only
	// when the atoms are not moved).
	const std::vector<AtomWithPos> &placed() const { return _placed; }

private:
	int ticket = 0;
	int outstanding = 0;
	Conformer *conformer = nullptr;
	Loopy *loopy = nullptr;
	StructureModification::Resources *resources = nullptr;
	std::mt19937 *_random = nullptr;
	bool _moveAtoms = true;
	std::vector<AtomWithPos> _placed;
	const std::atomic<bool> *_halt = nullptr;
	// The search of refine, while it runs.
	SimplexEngine *_search = nullptr;
};

#endif
