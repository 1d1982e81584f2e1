// Names one model and its data file and offers "Create", which loads the
// data into a new refinement, prepares it and opens the watching scene.
// The refinement is shared with the watching scene, so it lives until the
// thread that runs it has been joined. A "Create" while a refinement still
// runs is refused. Main thread only.
#ifndef KELVO_SCENES_SETUPREFINEMENT_H
#define KELVO_SCENES_SETUPREFINEMENT_H

#include <atomic>
#include <memory>

#include "scenes/AddObject.h"

class Model;
class Refinement;

class SetupRefinement : public AddObject<Refinement>
{
public:
	SetupRefinement(Scene *parent, Model &model);
	~SetupRefinement() override;

	void setup() override;
	void buttonPressed(std::string tag, Button *button) override;

	void checkValues();
	void prepareRefinement();

	// Whether the refinement made by the last "Create" still runs.
	bool running() const { return _running && *_running; }

private:
	Model &_model;
	std::shared_ptr<Refinement> _refinement;
	std::shared_ptr<std::atomic<bool>> _running;
};

#endif
