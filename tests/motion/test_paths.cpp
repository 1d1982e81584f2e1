#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/data/Metadata.h"
#include "core/data/PathData.h"
#include "core/files/PathRecords.h"
#include "core/files/state_file.h"
#include "motion/NewPath.h"
#include "motion/PathGroup.h"
#include "motion/PlausibleRoute.h"
#include "route_fixtures.h"

namespace
{

// What the path manager told its views.
struct ManagerView : Responder<Manager<Path> >
{
	~ManagerView() override { detachFromSenders(); }
	void sendObject(std::string tag, void *object) override
	{
		tags.push_back(tag);
		objects.push_back(object);
	}
	std::vector<std::string> tags;
	std::vector<void *> objects;
};

// A set-up route between the two models whose motions are bent by hand,
// so that a stored copy has something to keep.
std::unique_ptr<PlausibleRoute> customised_route(RouteProject &project)
{
	std::unique_ptr<PlausibleRoute> route(NewPath(project.instances[0],
	                                              project.instances[1])());
	Captured quiet;
	route->setup();
	for (size_t i = 0; i < route->motionCount(); i += 3)
	{
		route->motion(i).wp.params = {0.5f * i, -0.25f};
		route->motion(i).flip = (i % 2 == 0);
	}
	for (auto &t : route->twists().entries())
	{
		t.storage.twist = 3.f;
	}
	return route;
}

std::string path_failure(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &err)
	{
		return err.what();
	}
	return "";
}

// The motions as text, headers included, readable after their entity goes.
std::vector<std::string> described(const RTMotion &motions)
{
	std::vector<std::string> out;
	for (const auto &e : motions.entries())
	{
		const Motion &m = e.storage;
		std::string text = e.header.desc() + (m.flip ? " flipped " : " ") +
		                   std::to_string(m.angle);
		for (float p : m.wp.params)
		{
			text += " " + std::to_string(p);
		}
		out.push_back(text);
	}
	return out;
}
}

// A path made from a route survives the state file and rebuilds the same
// route in the environment read back; an earlier edition's four-key record
// rebuilds too, with fresh twists.
TEST(Paths, RouteRoundTripsThroughTheStateFile)
{
	RouteProject project("paths_trip", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	std::unique_ptr<PlausibleRoute> route = customised_route(project);
	Path path;
	{
		Captured quiet;
		path = Path(route.get());
	}
	EXPECT_EQ(path.id(), path.desc() + " " + route->hash());
	EXPECT_EQ(path.desc(), "model1_A to model2_A");
	EXPECT_TRUE(std::isfinite(path.clash_score));
	EXPECT_EQ(route->jobLevel, 0) << "saving must not move the optimisation on";
	const std::vector<std::string> motions = described(route->motions());
	const RTPeptideTwist twists = route->twists();
	ASSERT_GT(twists.size(), 0u);
	route.reset();

	PathManager::manager()->insertOrReplace(path);
	ASSERT_EQ(PathManager::manager()->objectCount(), 1u);
	Project::env().save("kelvo.json");
	Project::env().clear();
	Project::env().load("kelvo.json");
	ASSERT_EQ(PathManager::manager()->objectCount(), 1u);

	Path &stored = PathManager::manager()->paths().front();
	PlausibleRoute *back = stored.toRoute();
	EXPECT_EQ(back->hash(), path.hash);
	EXPECT_EQ(described(back->motions()), motions);
	ASSERT_EQ(back->twists().size(), twists.size());
	for (size_t i = 0; i < twists.size(); i++)
	{
		EXPECT_EQ(back->twists().entries()[i].storage.twist, twists.entries()[i].storage.twist);
	}
	{
		Captured quiet;
		back->setup();
	}
	stored.cleanupRoute();
	EXPECT_EQ(stored.route(), nullptr);

	json record = json::object();
	json full = stored;
	for (const char *key : {"start", "end", "model", "motions"})
	{
		record[key] = full[key];
	}
	Path old;
	from_json(record, old);
	PlausibleRoute *rebuilt = old.toRoute();
	EXPECT_EQ(described(rebuilt->motions()), motions);
	EXPECT_EQ(rebuilt->twists().size(), twists.size());
	for (const auto &t : rebuilt->twists().entries())
	{
		EXPECT_EQ(t.storage.twist, 0.f);
	}
	old.cleanupRoute();
}

// Purging the start instance purges its path and tells the manager's views
// once; a copy kept elsewhere cannot be rebuilt and says why.
TEST(Paths, PurgedInstanceTakesItsPathsAlong)
{
	RouteProject project("paths_purge", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	std::unique_ptr<PlausibleRoute> route = customised_route(project);
	Path path;
	{
		Captured quiet;
		path = Path(route.get());
	}
	route.reset();
	PathManager *manager = PathManager::manager();
	manager->insertOrReplace(path);
	Path kept = manager->paths().front();
	kept.housekeeping();
	EXPECT_EQ(manager->pathsForInstance(project.instances[0]).size(), 1u);
	EXPECT_EQ(manager->pathsBetweenInstances(project.instances[0],
	                                         project.instances[1]).size(), 1u);

	ManagerView view;
	manager->setResponder(&view);
	Path *address = &manager->paths().front();
	Environment::purgeInstance(project.instances[0]);
	EXPECT_EQ(manager->objectCount(), 0u);
	ASSERT_GE(view.tags.size(), 1u);
	EXPECT_EQ(view.tags[0], "purged_path");
	EXPECT_EQ(view.objects[0], address);
	EXPECT_EQ(path_failure([&]() { kept.toRoute(); }), "Unable to find model/instance in environment.");
}

// Paths of one pair as a data set and as metadata rows of their scores.
TEST(Paths, GroupsTabulateWayPointsAndScores)
{
	RouteProject project("paths_table", 'A', ubiquitin_models);
	ASSERT_EQ(project.instances.size(), 2u);
	std::unique_ptr<PlausibleRoute> route = customised_route(project);
	Path scored, unscored;
	{
		Captured quiet;
		scored = Path(route.get());
	}
	unscored = scored;
	unscored.hash = "other";
	unscored.clash_score = FLT_MAX;
	unscored.momentum_score = FLT_MAX;
	route.reset();
	PathManager *manager = PathManager::manager();
	manager->insertOrReplace(scored);
	manager->insertOrReplace(unscored);

	// A second route of the pair drew the first one's hash: stored, it
	// takes the next one; replacing a path keeps its own.
	Path twin = scored;
	manager->insertOrReplace(twin);
	EXPECT_NE(twin.id(), scored.id());
	EXPECT_LE(twin.hash.size(), 8u);
	Path *stored = &manager->paths().back();
	Path again = *stored;
	manager->insertOrReplace(again, stored);
	EXPECT_EQ(manager->paths().back().id(), twin.id());
	manager->paths().pop_back();

	auto groups = manager->groupedPathsForEntity(project.instances[0]->entity());
	ASSERT_EQ(groups.size(), 1u);
	PathGroup group(groups.begin()->second.begin(), groups.begin()->second.end());
	ASSERT_EQ(group.size(), 2u);
	EXPECT_TRUE(*group[0] == *group[1]);
	EXPECT_NE(group[0]->id(), group[1]->id());

	Captured out;
	std::unique_ptr<PathData> table(group.preparePathData());
	ASSERT_TRUE(table);
	EXPECT_EQ(table->csvFirstLine(), "residue_id,quadratic,cubic");
	EXPECT_NE(out.str().find("Header size: " + std::to_string(group[0]->motions.size())),
	          std::string::npos);
	EXPECT_EQ(table->vectorCount(), 2u);

	std::unique_ptr<Metadata> rows(group.prepareMetadata());
	for (Path *p : group)
	{
		const KeyValues *row = rows->valuesForInstance(p->id());
		ASSERT_NE(row, nullptr) << p->id();
		for (const char *key : {"clash", "momentum", "activation energy"})
		{
			ASSERT_TRUE(row->count(key)) << key;
			EXPECT_LT(row->at(key).number, FLT_MAX) << key;
		}
	}
	EXPECT_EQ(PathGroup().preparePathData(), nullptr);
}
