// The stored form of the paths found between two conformations of one
// entity: per residue torsion a motion (way points, flip, angle) and a
// peptide twist, the path's scores and the model and instances it runs
// between; and the path manager, which keeps them, answers which paths
// exist for an entity, an instance or a pair, and drops a path whose
// instance goes. The members that make and rebuild live routes are
// defined with the routes (motion/PathRoutes.cpp), so code that calls
// them links the motion library.
//
// Main thread (or one scene worker) at a time; the manager takes no lock.
#ifndef KELVO_FILES_PATH_RECORDS_H
#define KELVO_FILES_PATH_RECORDS_H

#include "core/data/HasMetadata.h"
#include "core/data/RTVector.h"
#include "core/entities/Manager.h"

#include <cfloat>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Entity;
class Instance;
class Model;
class PathData;
class PlausibleRoute;
class Route;

// Two sine coefficients that bend a torsion's way without moving its ends.
struct WayPoints
{
	std::vector<float> params{0.f, 0.f};

	// c0 sin(pi t) + c1 sin(2 pi t); a list of other length counts the
	// coefficients it has.
	float interpolatedProgression(float t) const;
};

struct Motion
{
	WayPoints wp;
	bool flip = false;
	float angle = 0;
	// Failed nudges of this torsion at the current level.
	int locks = 0;
	// Index into the route's twists of the peptide twist this torsion
	// follows, or -1; rebuilt whenever the twist list is replaced.
	int twist = -1;
	bool twistSign = true;

	// The total change with the flip applied: the other way round.
	float flippedAngle() const;
};

struct PeptideTwist
{
	float twist = 0;
};

typedef RTVector<Motion> RTMotion;
typedef RTVector<PeptideTwist> RTPeptideTwist;

class Path : public HasMetadata, public Responder<HasMetadata>
{
public:
	Path() = default;
	// Made from a finished route: its scores recalculated, a hash drawn
	// when it has none. Defined with the routes.
	explicit Path(PlausibleRoute *route);
	// A copy holds no live route (only one path may own it) and hears its
	// instances once it is housekept.
	Path(const Path &other);
	Path &operator=(const Path &other);
	~Path() override;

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
	int path_counter = 1;

	// Found again by name; null when the project no longer has them.
	Model *model = nullptr;
	Instance *start = nullptr;
	Instance *end = nullptr;

	/** Finds the model by name, the start instance among its polymers and
	 *  the end instance among every model's polymers, and listens to both
	 *  for "purge". Does nothing once all three are known. */
	void housekeeping();

	/** "start to end". */
	std::string desc() const;
	/** desc(), then " " and the hash when there is one: the row key. */
	std::string id() const override;
	bool displayable() const override { return true; }
	/** The row keyed by id() in the table; empty without one. */
	KeyValues metadata(Metadata *table) const override;
	/** Same start and end ids; hashes and motions are not compared. */
	bool operator==(const Path &other) const;
	/** Same start and end instance objects. */
	bool sameRouteAsPath(Path *other) const;

	/** "purge" from either instance purges this path. */
	void sendObject(std::string tag, void *object) override;

	/* with the routes (motion/PathRoutes.cpp) */

	void acquireSingleProperties(Route *route);
	/** A live route of the stored motions and twists, owned by this path
	 *  until cleanupRoute. Throws when the model or an instance cannot be
	 *  found; the path is then unchanged. */
	PlausibleRoute *toRoute();
	/** Copies the live route's scores and hash back and deletes it. */
	void cleanupRoute();
	PlausibleRoute *route() const { return _route.get(); }

	/** This path's row of a path table: s (c0 + 4 twist) and s c1 per
	 *  motion, s = +1 for a flipped motion and -1 otherwise. */
	virtual void addToData(PathData *table);

private:
	void copyFields(const Path &other);

	// Shared only in that it deletes a route of a complete type wherever
	// the path goes; never shared between paths.
	std::shared_ptr<PlausibleRoute> _route;
};

class PathManager : public Manager<Path>
{
public:
	typedef std::pair<Instance *, Instance *> InstancePair;

	/** The environment's path manager. */
	static PathManager *manager();

	Path *insertIfUnique(Path &path) override;
	/** Overwrites `existing` when it is stored here, else appends a copy;
	 *  then housekeeps every path and tells the responders. A path whose
	 *  id another stored path has gets the next free hash first. */
	void insertOrReplace(Path &path, Path *existing = nullptr);
	std::list<Path> &paths() { return _objects; }
	const std::list<Path> &paths() const { return _objects; }
	size_t objectCount() const { return _objects.size(); }

	std::map<InstancePair, std::vector<Path *> > groupedPathsForEntity(Entity *entity);
	std::vector<Path *> pathsForEntity(Entity *entity);
	std::vector<Path *> pathsForInstance(Instance *instance);
	std::vector<Path *> pathsBetweenInstances(Instance *start, Instance *end);

	/** Drops the stored path at that address (nothing when it is not
	 *  here), then tells the responders "purged_path" with the address,
	 *  which they may only compare. */
	void purgePath(Path *path);
	void housekeeping();
	std::string progressName() const { return "paths"; }
};

#endif
