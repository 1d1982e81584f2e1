// Rebuilds a loop missing from one polymer while showing it: the polymer
// in a 3-D view, the loop builder on a thread of this scene's, and the
// non-clashing conformers laid out as a Kelvo space of their torsions,
// clustered on a thread of their own after every batch ("See clusters").
//
// Leaving the scene stops the builder and joins both threads before
// anything they use goes. The builder's thread notifies; the clustering
// thread writes "<polymer id>_loop_torsions.csv" and the metadata rows
// under _mutex, one clustering at a time; both hand the rest to the main
// thread as jobs, so no drawing is made or touched off the main thread.
#ifndef KELVO_SCENES_LOOPYDISPLAY_H
#define KELVO_SCENES_LOOPYDISPLAY_H

#include "core/data/Metadata.h"
#include "display/Display.h"
#include "refinement/Conformer.h"
#include "refinement/Loopy.h"
#include "scenes/kspace/SavedSpace.h"
#include "toolkit/Responder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Polymer;
class TorsionData;
struct DisplayUnit;

class LoopyDisplay : public Display, public Responder<Loopy>
{
public:
	LoopyDisplay(Scene *parent, Polymer *const &polymer);
	~LoopyDisplay() override;

	void setup() override;
	void buttonPressed(std::string tag, Button *button) override;
	void sendObject(std::string tag, void *object) override;
	// On the clustering thread, with its own copy of the list.
	void prepareConformerCluster(ListConformers list);

	Loopy &loopy() { return *_loopy; }
	bool building() const { return _building; }
	// Conformers free of self-clash so far, and the clusterings saved.
	size_t nonClashing() const { return _nonClashing; }
	int clusteringsSaved() const { return _saved; }
	SavedSpace &savedSpace() { return _space; }
	std::string csvName() const;

private:
	void showLoop(AtomGroup *atoms);
	void saveCluster(std::shared_ptr<TorsionData> data, std::shared_ptr<Metadata> rows);

	Polymer *_polymer = nullptr;
	std::unique_ptr<Loopy> _loopy;
	std::thread _loopThread;
	std::thread _clusterThread;
	SavedSpace _space;
	Metadata _metadata;
	// Guards _metadata and the CSV file.
	std::mutex _mutex;
	std::atomic<bool> _building{false};
	std::atomic<size_t> _nonClashing{0};
	int _saved = 0;
	bool _loaded = false;
	DisplayUnit *_loopUnit = nullptr;
};

#endif
