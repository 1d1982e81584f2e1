// Completes one polymer whose model lacks residues its entity's sequence
// has: finds every gap between two modelled residues, and rebuilds one at
// a time from random conformers of the missing residues that are roughly
// refined to close the chain, filtered by self-clash and crystal contacts
// and correlated with the observed map, batch by batch. Accepted positions
// go out as multi-model PDB files ("rough", "no_self_clash", "no_contacts").
//
// The loop is built on atoms of the driver's own: copies of the polymer's
// atoms joined to the new residues, so the model's atoms never change and
// everything built here is freed with the driver.
//
// Constructed on one thread; operator() (or run()) then belongs to one
// rebuilding thread, which its starter owns and joins before the driver
// goes. stop() may be called from any thread: the run ends after the
// attempt in progress. "non_clash" and "non_contact" carry a const
// ListConformers * of the driver's own lists, sent on the rebuilding
// thread once per batch; a receiver copies what it keeps before
// returning. The conformers themselves live as long as the driver.
// "prepared" (the AtomGroup * of atoms()) follows the joining of the loop,
// before its first batch. run() sends "error" with a std::string * and
// then "done" (null).
#ifndef KELVO_REFINEMENT_LOOPY_H
#define KELVO_REFINEMENT_LOOPY_H

#include "core/engine/StructureModification.h"
#include "refinement/Conformer.h"
#include "refinement/Loop.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

class ArbitraryMap;
class AtomGroup;
class Diffraction;
class Polymer;
class SequenceComparison;

class Loopy : public HasResponder<Responder<Loopy> >, public StructureModification
{
public:
	explicit Loopy(Polymer *polymer);
	~Loopy() override;
	Loopy(const Loopy &) = delete;
	Loopy &operator=(const Loopy &) = delete;

	// Rebuilds the loop of that index; throws on a bad index.
	void operator()(int index);
	// The thread body: operator() with any error sent under "error",
	// then "done".
	void run(int index);
	void stop() { _stop = true; }
	bool stopped() const { return _stop; }

	void findLoops();
	void getLoop(SequenceComparison *comparison, int first, int past);
	void processLoop(Loop &loop);
	ListConformers generateRoughs(int count);
	void copyPositions(const std::string &label);
	void writeOutPositions(const std::string &label);
	void progressReport();

	// Preparation of a loop, its engine and its maps.
	void prepareLoop(const Loop &loop);
	void prepareResources() override;
	void grabNewParameters();
	void prepareMaps(bool wholeModel);
	void loadDensityMap();
	void fCalcMap();

	Polymer *polymer() const { return _polymer; }
	const std::vector<Loop> &loops() const { return _loops; }
	// The polymer's atoms joined to the rebuilt residues; null before
	// prepareLoop.
	AtomGroup *atoms() const { return _atoms.get(); }
	const Loop *preparedLoop() const { return _prepared; }
	Conformer &working() { return _working; }
	float rmsdLimit() const { return _rmsdLimit; }
	void setRmsdLimit(float limit) { _rmsdLimit = limit; }
	std::mt19937 &random() { return _random; }
	ArbitraryMap *contactMap() const { return _contactMap.get(); }
	ArbitraryMap *observedMap() const { return _observedMap.get(); }

	const ListConformers &allConformers() const { return _all; }
	const ListConformers &nonClash() const { return _nonClash; }
	const ListConformers &nonContact() const { return _nonContact; }

	// Rebuilding ends when this many conformers pass both filters, after
	// this many batches, or when a batch has made this many attempts per
	// conformer asked for without filling up.
	size_t wanted = 1000;
	int maxBatches = 200;
	int attemptsPerConformer = 50;
	// Rough solutions searched for side by side, each on engine resources
	// of its own over the same atoms; set before the loop is rebuilt.
	int workers = 1;
	// Batches made so far by the current loop.
	int batches() const { return _batches; }

private:
	Conformer *keep(const Conformer &c);
	void freeAtoms();
	// The torsion engine over the working atoms, aimed at the atoms after
	// the loop; maps are set up apart.
	// With `workers` false the engine's tasks run on its searching thread.
	void prepareEngine(StructureModification &engine, int lastResidue, bool workers = true);
	ListConformers generateRoughsSideBySide(int count);

	Polymer *_polymer = nullptr;
	bool _loaded = false;
	std::vector<Loop> _loops;
	ListConformers _all;
	ListConformers _nonClash;
	ListConformers _nonContact;
	std::vector<std::unique_ptr<Conformer> > _owned;
	std::unique_ptr<ArbitraryMap> _contactMap;
	std::unique_ptr<Diffraction> _diffraction;
	std::unique_ptr<ArbitraryMap> _observedMap;
	Conformer _working;
	int _mapTicket = 0;
	int _nextNumber = 0;
	float _rmsdLimit = 0.1f;
	int _batches = 0;
	std::atomic<bool> _stop{false};
	std::mt19937 _random{47};

	// The working atoms: copies of the polymer's, then the fragment's.
	std::vector<std::unique_ptr<StructureModification> > _engines;
	std::unique_ptr<AtomGroup> _atoms;
	std::unique_ptr<AtomGroup> _fragment;
	std::vector<Atom *> _ownedAtoms;
	const Loop *_prepared = nullptr;
};

#endif
