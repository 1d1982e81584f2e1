// Refines every instance of one model against the model's own diffraction
// data: the instances are grouped into units, each cycle runs every unit's
// search in turn, and after each cycle the units' calculated maps are
// summed, corrected for bulk solvent, scaled, reported as R factors and
// recombined with the data into the next map, which is written as
// "recombined.mtz" and sent to the responders under "swap_map".
//
// Set up on one thread (loadDiffraction, then setup); run() then belongs
// to one refinement thread, which its starter owns and joins. stop() may
// be called from any thread. "swap_map" carries a std::shared_ptr<
// ArbitraryMap> * whose map a receiver may keep by copying the pointer;
// "error" carries a std::string * with the reason a run ended early, and
// "done" (null) ends every run. All are sent on the refinement thread.
#ifndef KELVO_REFINEMENT_REFINEMENT_H
#define KELVO_REFINEMENT_REFINEMENT_H

#include "refinement/RefineInfo.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ArbitraryMap;
class Diffraction;
class Instance;
class Model;
class Unit;

class Refinement : public HasResponder<Responder<Refinement>>
{
public:
	Refinement();
	~Refinement() override;
	Refinement(const Refinement &) = delete;
	Refinement &operator=(const Refinement &) = delete;

	void setModel(Model *model) { _model = model; }
	Model *model() const { return _model; }

	// Reads the model's own data file (the name is not consulted) and
	// makes the first map from it; throws when there are no reflections.
	void loadDiffraction(const std::string &file);
	void setup();
	void prepareInstanceDetails();
	Refine::Info &prepareInstance(Instance *instance);
	void setupRefiner(Refine::Info &info);

	// The thread body: one map update, then ten cycles. Catches what
	// goes wrong and reports it under "error".
	static void run(Refinement *refinement);
	void play();
	void updateMap();
	// The summed calculated map of all units, and its reflections to
	// the limit when out is given; the caller owns both.
	ArbitraryMap *calculatedMapAtoms(Diffraction **out, float limit);
	void swapMap(std::shared_ptr<ArbitraryMap> map);

	// Any thread: ends a run after the step in progress.
	void stop();
	bool stopped() const { return _stop; }

	Diffraction *data() const { return _data.get(); }
	std::shared_ptr<ArbitraryMap> map() const;
	const std::list<Refine::Info> &infos() const { return _infos; }
	// The overall R factor of the latest map update; NaN before one.
	float lastR() const { return _lastR; }
	int mapUpdates() const { return _updates; }

	// Worker threads of each unit (5); set before setup.
	int workers = 5;

private:
	void addUnit(Refine::Info &info);

	Model *_model = nullptr;
	std::unique_ptr<Diffraction> _data;
	std::shared_ptr<ArbitraryMap> _map;
	mutable std::mutex _mapMutex;
	std::list<Refine::Info> _infos;

	std::vector<std::unique_ptr<Unit>> _units;
	std::vector<std::unique_ptr<Refine::WarpMotions>> _warps;
	std::vector<Instance *> _loaded;
	bool _modelLoaded = false;
	std::atomic<bool> _stop{false};
	std::atomic<float> _lastR;
	std::atomic<int> _updates{0};
};

#endif
