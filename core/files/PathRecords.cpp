/*
 * Ties stored paths to the loaded models, turns them into table rows and keeps the list of them. A
 * path is known by its text ids until housekeeping looks these up through the model manager and
 * registers the path with the instances found. A "purge" from such an instance then runs through
 * sendObject to purgePath, which erases the list entry. Copies start unresolved, so both insert
 * methods housekeep after storing, and lookups by instance or pair rely on that having been done.
 */
#include "core/files/PathRecords.h"

#include "core/data/Metadata.h"
#include "core/data/PathData.h"
#include "core/entities/Instance.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/files/Environment.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

float WayPoints::interpolatedProgression(float t) const
{
	float sum = 0;
	for (size_t i = 0; i < params.size(); i++)
	{
		// Each term is zero at t = 0 and t = 1, which keeps the ends fixed. With params {0.5,
		// 0.2}, t = 0.5 gives 0.5 and t = 0.25 gives about 0.354 + 0.2 = 0.554.
		sum += params[i] * std::sin(static_cast<float>(M_PI) * (i + 1) * t);
	}
	return sum;
}

float Motion::flippedAngle() const
{
	if (!flip)
	{
		return angle;
	}
	// 90 becomes -270 and -90 becomes 270; an angle of exactly 0 takes the second branch and
	// becomes a full turn of 360.
	return angle > 0 ? angle - 360.f : angle + 360.f;
}

Path::Path(const Path &other)
: HasMetadata(other), Responder<HasMetadata>(other)
{
	copyFields(other);
}

Path &Path::operator=(const Path &other)
{
	if (this != &other)
	{
		// The instances it listened to may not be the new ones.
		detachFromSenders();
		HasMetadata::operator=(other);
		copyFields(other);
	}
	return *this;
}

Path::~Path()
{
	detachFromSenders();
}

void Path::copyFields(const Path &other)
{
	model_id = other.model_id;
	start_id = other.start_id;
	end_id = other.end_id;
	motions = other.motions;
	twists = other.twists;
	hash = other.hash;
	clash_score = other.clash_score;
	momentum_score = other.momentum_score;
	activation_energy = other.activation_energy;
	maximum_momentum_distance = other.maximum_momentum_distance;
	maximum_clash_distance = other.maximum_clash_distance;
	path_counter = other.path_counter;
	// Resolved again (and listened to) by the copy's own housekeeping.
	model = nullptr;
	start = nullptr;
	end = nullptr;
}

void Path::housekeeping()
{
	// A path with any of the three still missing is looked up afresh on every call, so it can
	// resolve later, once its model has been loaded.
	if (model && start && end)
	{
		return;
	}

	ModelManager *models = Environment::environment().modelManager();
	std::string lowered = model_id;
	std::transform(lowered.begin(), lowered.end(), lowered.begin(),
	               [](unsigned char c) { return (char)std::tolower(c); });
	model = models->model(lowered);
	if (model == nullptr)
	{
		return;
	}

	for (Polymer &p : model->polymers())
	{
		if (p.id() == start_id)
		{
			start = &p;
		}
	}
	for (Model &m : models->models())
	{
		for (Polymer &p : m.polymers())
		{
			if (p.id() == end_id)
			{
				end = &p;
			}
		}
	}

	for (Instance *i : {start, end})
	{
		if (i != nullptr)
		{
			i->setResponder(this);
		}
	}
}

void Path::addToData(PathData *table)
{
	const size_t n = table->entryCount;
	std::vector<DataFloat> values(n, DataFloat(0.f));
	// Motion i fills columns 2i and 2i + 1. Motions beyond the table's width are dropped, and
	// columns without a motion stay 0.
	for (size_t i = 0; i < motions.size() && 2 * i + 1 < n; i++)
	{
		const Motion &m = motions.entries()[i].storage;
		const float s = m.flip ? 1.f : -1.f;
		float twist = 0;
		if (m.twist >= 0 && m.twist < (int)twists.size())
		{
			twist = twists.entries()[m.twist].storage.twist;
		}
		const float c0 = m.wp.params.size() > 0 ? m.wp.params[0] : 0.f;
		const float c1 = m.wp.params.size() > 1 ? m.wp.params[1] : 0.f;
		// Unflipped with c0 = 0.5, c1 = 0.2 and twist = 0.25, the pair is -(0.5 + 1) = -1.5 and
		// -0.2; flipped, it is 1.5 and 0.2.
		values[2 * i] = DataFloat(s * (c0 + 4 * twist));
		values[2 * i + 1] = DataFloat(s * c1);
	}
	table->addMetadataArray(this, values);
}

std::string Path::desc() const
{
	return start_id + " to " + end_id;
}

std::string Path::id() const
{
	return hash.empty() ? desc() : desc() + " " + hash;
}

KeyValues Path::metadata(Metadata *table) const
{
	if (table == nullptr)
	{
		return KeyValues();
	}
	const KeyValues *row = table->valuesForInstance(id());
	return row ? *row : KeyValues();
}

bool Path::operator==(const Path &other) const
{
	return start_id == other.start_id && end_id == other.end_id;
}

bool Path::sameRouteAsPath(Path *other) const
{
	// Compares resolved pointers, so two paths that are both unresolved count as the same route;
	// operator== compares the ids instead.
	return other && start == other->start && end == other->end;
}

void Path::sendObject(std::string tag, void *)
{
	if (tag == "purge")
	{
		// A copy kept elsewhere must not hold on to the instance either.
		model = nullptr;
		start = nullptr;
		end = nullptr;
		// Destroys this path when it is stored: nothing may touch it
		// afterwards.
		PathManager::manager()->purgePath(this);
	}
}

Path *PathManager::insertIfUnique(Path &path)
{
	_objects.push_back(path);
	// The stored copy is housekept, not the argument, because the instances must hear the object
	// that stays in the list. The returned pointer holds until that entry is erased, as list nodes
	// do not move.
	_objects.back().housekeeping();
	triggerResponse();
	return &_objects.back();
}

namespace
{
// Routes between one pair draw their first hash from one seed: a stored
// path whose id another already has takes the next free hash, so rows
// keyed by id stay apart.
void make_id_unique(Path &path, const std::list<Path> &stored,
                    const Path *existing)
{
	auto taken = [&](const std::string &id) {
		for (const Path &p : stored)
		{
			if (&p != existing && p.id() == id)
			{
				return true;
			}
		}
		return false;
	};
	if (!taken(path.id()))
	{
		return;
	}
	char *end = nullptr;
	unsigned long value = strtoul(path.hash.c_str(), &end, 16);
	// The hash counts as hexadecimal only if strtoul consumed all of it: "ff" moves on to "100",
	// while "12g" becomes "12g-1".
	const bool hex = !path.hash.empty() && end && *end == '\0';
	const std::string base = path.hash;
	for (unsigned long n = 1; taken(path.id()); n++)
	{
		if (hex)
		{
			char text[16];
			// The mask keeps the number within 31 bits, so "7fffffff" wraps round to "0".
			snprintf(text, sizeof(text), "%lx", (value + n) & 0x7ffffffful);
			path.hash = text;
		}
		else
		{
			path.hash = base + "-" + std::to_string(n);
		}
	}
}
}

void PathManager::insertOrReplace(Path &path, Path *existing)
{
	// This may change the hash of the caller's path too. The entry about to be overwritten is not
	// compared, so a path can keep its own id when it replaces itself.
	make_id_unique(path, _objects, existing);
	bool replaced = false;
	for (Path &p : _objects)
	{
		if (&p == existing)
		{
			p = path;
			replaced = true;
			break;
		}
	}
	if (!replaced)
	{
		_objects.push_back(path);
	}
	housekeeping();
	triggerResponse();
}

std::map<PathManager::InstancePair, std::vector<Path *> >
PathManager::groupedPathsForEntity(Entity *entity)
{
	std::map<InstancePair, std::vector<Path *> > groups;
	for (Path *p : pathsForEntity(entity))
	{
		groups[InstancePair(p->start, p->end)].push_back(p);
	}
	return groups;
}

std::vector<Path *> PathManager::pathsForEntity(Entity *entity)
{
	std::vector<Path *> found;
	for (Path &p : _objects)
	{
		// Resolving first lets a path whose instances were loaded after it was stored be found
		// here.
		p.housekeeping();
		if (p.start && entity && p.start->entity() == entity)
		{
			found.push_back(&p);
		}
	}
	return found;
}

std::vector<Path *> PathManager::pathsForInstance(Instance *instance)
{
	std::vector<Path *> found;
	for (Path &p : _objects)
	{
		// Nothing is resolved here, unlike in pathsForEntity: a path not yet housekept has a null
		// start and matches only a null instance.
		if (p.start == instance)
		{
			found.push_back(&p);
		}
	}
	return found;
}

std::vector<Path *> PathManager::pathsBetweenInstances(Instance *start, Instance *end)
{
	std::vector<Path *> found;
	for (Path &p : _objects)
	{
		if (p.start == start && p.end == end)
		{
			found.push_back(&p);
		}
	}
	return found;
}

void PathManager::purgePath(Path *path)
{
	for (auto it = _objects.begin(); it != _objects.end(); it++)
	{
		if (&*it == path)
		{
			_objects.erase(it);
			// The erased iterator is invalid, so the loop must not advance it.
			break;
		}
	}
	sendResponse("purged_path", path);
}

void PathManager::housekeeping()
{
	for (Path &p : _objects)
	{
		p.housekeeping();
	}
}
