// The scene of one stored path: its id, whether its route is valid, its
// activation energy, and the actions that re-open its route in the route
// explorer at a chosen stage, export it as PDB (a file per sample or one
// ensemble file) and delete it (after asking). The path belongs to the
// path manager; when the manager purges it the scene forgets it.
// Main thread only.
#ifndef KELVO_SCENES_PATHS_PATHSDETAIL_H
#define KELVO_SCENES_PATHS_PATHSDETAIL_H

#include <string>

#include "core/entities/Manager.h"
#include "scenes/AddObject.h"
#include "toolkit/Responder.h"

class Path;

class PathsDetail : public AddObject<Path>, public Responder<Manager<Path> >
{
public:
	// Throws std::runtime_error when the path's route cannot be rebuilt.
	PathsDetail(Scene *parent, Path *path);
	~PathsDetail() override;

	void calculateMetrics();
	void setup() override;
	void redraw();
	void refresh() override;
	void buttonPressed(std::string tag, Button *button) override;
	void sendObject(std::string tag, void *object) override;

	void exportPDB(const std::string &filename, const int &samples,
	               const bool &ensemble);
	void attemptEnsemble(const std::string &filename, const int &samples);
	void attemptPerStruct(const std::string &filename, const int &samples);

	// Said on hovering over the deviation: the validator's own threshold.
	static std::string thresholdText();

	bool valid() const
	{
		return _valid;
	}

	float deviation() const
	{
		return _deviation;
	}

	float activationEnergy() const
	{
		return _energy;
	}

	// The earlier edition's measure in place of the energy.
	float linearity() const
	{
		return _linearity;
	}
protected:
	std::string deleteQuestion() override;
private:
	// An empty kind keeps the route's own job level.
	void openRoute(const std::string &kind);

	float _deviation = 0;
	float _energy = 0;
	float _linearity = 0;
	bool _valid = false;
	bool _ensemble = false;
	int _samples = 0;
	Button *_viewButton = nullptr;
};

#endif
