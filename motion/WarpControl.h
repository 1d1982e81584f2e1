#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/utils/RunsEngine.h"
#include "motion/ParamSet.h"

class BondSequenceHandler;
class ClusterSVD;
class Parameter;
class SimplexEngine;
class Target;
class TorsionData;
class TorsionWarp;
class Warp;

// Refines a torsion warp's coefficients so that the structures its warp
// rebuilds at the target's points match the targets there: a plan of jobs,
// each a downhill simplex over the coefficients of the torsions of one
// window of the chain, run on a thread of the owner's, saving the warp
// every five jobs, until the plan ends or the owner stops it.
//
// Threads: run() (through start_run) on one thread at a time, the owner's;
// requestStop() and abandon() from any thread. The warp's workers only
// read the coefficients, during the batches run() starts.
class WarpControl : public RunsEngine
{
public:
	typedef std::function<void()> Job;

	WarpControl(Warp *warp, TorsionWarp *torsionWarp, TorsionData *data, ClusterSVD *cluster);
	~WarpControl() override;
	WarpControl(const WarpControl &) = delete;
	WarpControl &operator=(const WarpControl &) = delete;

	/** The thread body: clears the stop flag and runs the plan. An error
	 *  ends the run; its message goes to the warp's responders as
	 *  "error" (a pointer to a std::string valid during the call). */
	static void start_run(WarpControl *control, bool);
	void runFromResidueId(int, int);
	void run();

	void prepareScore();
	std::vector<Job> prepareJobList();
	float scoreBetween(int start, int end);
	ParamSet acquireParametersBetween(int start, int end, bool reset);
	void prepareComparison(bool mainChain);
	float score(bool mainChain);
	bool refineBetween(int start, int end);
	bool refineBetween(const ParamSet &set, bool mainChain);
	void replaceSimplex(std::unique_ptr<SimplexEngine> &engine, int cycles, float step);

	int parameterCount() override;
	int sendJob(const std::vector<float> &values) override;
	void transformCoordinates(std::vector<float> &v) const;

	/** Stops the run after the job under way. */
	void requestStop() { _stop = true; }
	/** Stops the run as soon as it can: the optimisation under way ends
	 *  early and nothing more of its job is done. For owners that leave. */
	void abandon();
	bool stopping() const { return _stop; }
	bool running() const { return _running; }

	void setParameterList(const std::vector<Parameter *> &list) { _parameterList = list; }
	void setParameterWeights(const std::function<float(Parameter *)> &f) { _weights = f; }

	Warp *warp() const { return _warp; }
	Target *target() const { return _target.get(); }
	BondSequenceHandler *handler() const { return _handler; }
	int blockCount() const;
	// Narrows the calculation to blocks a … b of the chain.
	void narrow(int a, int b);
	void liftDepthLimits();
	void resetJobCounter();

	const std::vector<Job> &jobList() const { return _jobs; }
	void setJobList(const std::vector<Job> &jobs, int next = 0);
	int nextJob() const { return _nextJob; }
	float startingScore() const { return _startingScore; }

	bool abandoned() const { return _abandon; }

private:

	Warp *_warp = nullptr;
	TorsionWarp *_torsionWarp = nullptr;
	std::unique_ptr<Target> _target;
	std::function<void(std::vector<float> &)> _getter;
	std::function<void(const std::vector<float> &)> _setter;
	std::function<float(Parameter *)> _weights;
	std::vector<Job> _jobs;
	int _nextJob = 0;
	std::unique_ptr<SimplexEngine> _optimiser;
	// Guards the optimiser's slot against abandon() from another thread.
	std::mutex _optimiserMutex;
	std::vector<Parameter *> _parameterList;
	std::function<float()> _scoreFunction;
	std::atomic<bool> _stop{false};
	std::atomic<bool> _abandon{false};
	std::atomic<bool> _running{false};
	float _startingScore = 0;
	BondSequenceHandler *_handler = nullptr;
};

bool is_parameter_okay(Parameter *const &p);
void prefilterParameters(std::set<Parameter *> &set);
