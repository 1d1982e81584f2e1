// The entity's sequence, on which two atoms (a distance) or three (an
// angle) are picked, each confirmed by a question; the measure is then
// taken within every molecule of the entity in every model on a worker,
// with the window's progress bar, and shown as a metadata table.
// Main thread only, but for the worker: it works on copies of the picks
// and hands its table over through an atomic slot. Leaving the scene, or
// starting another measure, stops the worker and joins it.
#ifndef KELVO_SCENES_DISTANCEMAKER_H
#define KELVO_SCENES_DISTANCEMAKER_H

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/entities/Entity.h"
#include "scenes/PickAtomFromSequence.h"

class ImageButton;
class Metadata;

class DistanceMaker : public PickAtomFromSequence
{
public:
	DistanceMaker(Scene *parent, IndexedSequence *sequence);
	virtual ~DistanceMaker();

	// Keeps the entity of that name held by the entity manager, or none.
	void setEntity(Entity *entity);

	virtual void setup();
	virtual void doThings();
	virtual void back(int levels = 0);
	virtual void buttonPressed(std::string tag, Button *button);
	virtual void handleResidue(Button *button, Residue *residue);

	void distanceButton();
	void angleButton();
	void handleAtomName(std::string name);
	void confirmAtom();
	void calculateDistance();
	void calculateAngle();
	// Stops a running measure at its next model and joins it.
	void stop();

	struct Picked
	{
		std::string atomName;
		Residue *residue = nullptr;
	};

	int mode() const
	{
		return _mode;
	}

	int stage() const
	{
		return _stage;
	}

	const Picked &picked(int i) const
	{
		return _picked[i];
	}

	Entity *entity() const
	{
		return _entity;
	}

	bool measuring() const
	{
		return _pendingFrames > 0 || _worker.joinable();
	}

	// "10CA to 20CB", or "10CA through 20CB to 15CA" for an angle.
	std::string header() const;
	// The question asked for the atom name at the current stage.
	std::string question(const std::string &name) const;
private:
	void wipe();
	void requestCalculation(bool angles);
	// The finders and header of the picks as they stand, for the worker.
	void prepareDistances();
	void prepareAngles();
	void measure(std::vector<Entity::Finder> finders, std::string header,
	             bool angles);

	int _mode = 0;
	int _stage = 0;
	std::string _atomName;
	Residue *_residue = nullptr;
	Picked _picked[3];
	Entity *_entity = nullptr;
	ImageButton *_modeButton = nullptr;

	// The bar is made by a window job: the worker starts once that ran.
	int _pendingFrames = 0;
	bool _pendingAngles = false;
	std::vector<Entity::Finder> _pendingFinders;
	std::string _pendingHeader;
	std::thread _worker;
	std::atomic<bool> _stopping{false};
	std::atomic<Metadata *> _result{nullptr};
	std::atomic<bool> _failed{false};
	std::string _failure;
};

#endif
