#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/engine/AnchorExtension.h"
#include "core/engine/BondSequence.h"
#include "core/engine/FailableTask.h"
#include "core/engine/Handler.h"
#include "core/engine/MapServices.h"
#include "core/engine/Result.h"
#include "core/engine/Task.h"

class CompareDistances;
class CoordManager;

// A task that carries a bond sequence still runs after a failure upstream,
// so the sequence always reaches "let sequence go".
template <>
struct TaskFailureRule<BondSequence *>
{
	static bool mark(BondSequence *&seq, const std::string &) { return seq != nullptr; }
};

namespace Flag
{
typedef int Calc;
constexpr Calc CalcTorsions = 2;
constexpr Calc CalcTargets = 4;
constexpr Calc CalcSuperpose = 8;

typedef int Extract;
constexpr Extract ExtractList = 2;
constexpr Extract ExtractMap = 4;
constexpr Extract ExtractDeviation = 8;
}

// The front of the torsion engine: grows a template bond sequence from its
// anchors, copies it once per thread, files the sequences in pools by state
// and builds the task chains of each job. Set up on one thread; the chains
// then run on worker threads, each holding one sequence at a time.
class BondSequenceHandler
{
public:
	explicit BondSequenceHandler(int n = 1);
	~BondSequenceHandler();
	BondSequenceHandler(const BondSequenceHandler &) = delete;
	BondSequenceHandler &operator=(const BondSequenceHandler &) = delete;

	void addAnchorExtension(AnchorExtension ext);
	void setup();
	void prepareSequenceBlocks();
	void prepareSequences();
	void imposeDepthLimits(int min, int max, bool limit);

	TorsionBasis *torsionBasis() const;
	const Grapher &grapher() const;
	std::set<Parameter *> flaggedParameters();
	int activeTorsions();

	void signalToHandler(BondSequence *seq, SequenceState s);
	BondSequence *acquireSequenceOrNull();
	// Gives a sequence taken with acquireSequenceOrNull back to the idle
	// pool, as the "let sequence go" task does; any thread.
	void releaseSequence(BondSequence *seq);

	void calculate(Flag::Calc flags, const std::vector<float> &params,
	               BaseTask **first, Task<BondSequence *, BondSequence *> **last,
	               const CoordManager *manager = nullptr);
	Task<BondSequence *, void *> *
	extract(Flag::Extract flags, Task<Result, void *> *resultTask,
	        Task<BondSequence *, BondSequence *> *last,
	        Task<BondSequence *, Deviation> **deviationOut = nullptr,
	        Task<BondSequence *, std::vector<AtomWithPos> *> **listOut = nullptr,
	        Task<BondSequence *, AtomPosMap *> **mapOut = nullptr);
	Task<BondSequence *, void *> *
	extract_compare_distances(Task<Result, void *> *resultTask, CompareDistances *cmp,
	                          Task<BondSequence *, BondSequence *> *last, bool flag);
	void positionsForMap(Task<BondSequence *, BondSequence *> *last,
	                     Task<BondSequence *, void *> *letGo,
	                     std::map<std::string, GetEle> &out,
	                     const std::function<bool(Atom *const &)> &filter);
	Task<BondSequence *, void *> *letGo();

	const std::vector<BondSequence *> &sequences() const { return _sequences; }
	CoordManager *manager() { return coordManager; }
	const std::map<std::string, int> &elements() const { return _elements; }

	bool ignoreHydrogens = false;
	bool skipSections = false;
	bool onlyPreferred = true;
	size_t sampleCount = 1;
	std::function<bool(Atom *const &)> atomFilter;
	long threads = 1;
	std::map<SequenceState, Handler::Pool<BondSequence *>> pools;
	std::vector<AnchorExtension> extensions;
	CoordManager *coordManager = nullptr;

private:
	std::vector<BondSequence *> _sequences;
	std::map<std::string, int> _elements;
};

// The function of the "atom list" task.
std::function<std::vector<AtomWithPos> *(BondSequence *)> atom_list();
