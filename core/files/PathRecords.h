// The stored form of the paths found between two conformations of one
// entity: per residue torsion a motion (way points, flip, angle) and a
// peptide twist, the path's scores and the model and instances it runs
// between. The engines that find and refine paths build on these records;
// here they are only kept, saved and restored. Plain values; the path
// manager is for one thread at a time.
#ifndef KELVO_FILES_PATH_RECORDS_H
#define KELVO_FILES_PATH_RECORDS_H

#include "core/data/RTVector.h"
#include "core/entities/Manager.h"

#include <cfloat>
#include <string>
#include <vector>

class Instance;
class Model;

struct WayPoints
{
	std::vector<float> params{0.f, 0.f};
};

struct Motion
{
	WayPoints wp;
	bool flip = false;
	float angle = 0;
};

struct PeptideTwist
{
	float twist = 0;
};

typedef RTVector<Motion> RTMotion;
typedef RTVector<PeptideTwist> RTPeptideTwist;

struct Path
{
	std::string model_id;
	std::string start_id;
	std::string end_id;
	RTMotion motions;
	RTPeptideTwist twists;
	std::string hash;
	float clash_score = FLT_MAX;
	float momentum_score = FLT_MAX;
	float activation_energy = FLT_MAX;
	float maximum_momentum_distance = 8;
	float maximum_clash_distance = 15;

	// Found again by name; null when the project no longer has them.
	Model *model = nullptr;
	Instance *start = nullptr;
	Instance *end = nullptr;

	/** Finds the model by name and the start and end instances in it. */
	void housekeeping();
};

class PathManager : public Manager<Path>
{
public:
	/** The environment's path manager. */
	static PathManager *manager();

	Path *insertIfUnique(Path &path) override;
	std::list<Path> &paths() { return _objects; }
	const std::list<Path> &paths() const { return _objects; }
	/** Tells the responders "purged_path" with the path, then drops it. */
	void purgePath(Path *path);
	void housekeeping();
};

#endif
