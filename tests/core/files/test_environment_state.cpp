/*
 * Builds a small project from coordinate files, entities, metadata, a rule and a path, then tests
 * how that state is saved to and loaded from JSON. The round trip runs across two processes: the
 * parent saves, then starts its own test binary again so that the load begins with empty managers,
 * and the two sides exchange results through files in the project directory. A flattened
 * description of the live objects is compared as well as the saved bytes. The other tests cover a
 * write that fails midway, input that cannot be loaded, and a hand-written layout with many keys
 * absent.
 */
#include "environment_fixtures.h"

#include "core/data/Metadata.h"
#include "core/entities/Polymer.h"
#include "core/files/PathRecords.h"
#include "core/files/state_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace
{
// Everything a round trip must keep, read through the objects themselves
// rather than the writer.
json describe(Environment &env)
{
	// Starts as null and gains keys as they are assigned. A list with no elements therefore leaves
	// its key out altogether, which still compares equal when both sides are empty.
	json d;
	d["files"] = env.fileManager()->fileList();
	for (Model &m : env.modelManager()->models())
	{
		json jm;
		jm["name"] = m.name();
		jm["file"] = m.filename();
		jm["chains"] = m.chainToEntity();
		for (Polymer &p : m.polymers())
		{
			json jp;
			jp["id"] = p.id();
			jp["entity"] = p.entityId();
			jp["refined"] = p.isRefined();
			// A polymer that lost its link to its model shows up as an empty name instead of
			// crashing the description.
			jp["model"] = p.model() ? p.model()->name() : "";
			for (auto &t : p.transforms())
			{
				std::vector<float> v;
				// glm indexes by column first, so the sixteen values run column by column; the
				// entry t[3][0] set in build_project lands at index 12.
				for (int i = 0; i < 16; i++) v.push_back(t.second[i / 4][i % 4]);
				jp["transforms"][t.first] = v;
			}
			for (Residue &r : p.sequence()->residues())
			{
				std::string torsions;
				for (const TorsionRef &t : r.torsionRefs())
				{
					// std::to_string prints six decimals, so smaller differences in an angle do
					// not show here.
					torsions += t.desc() + "=" + std::to_string(t.angle()) + ";";
				}
				// The asterisk keeps a residue flagged as nothing() distinct from an ordinary one
				// with the same description.
				jp["residues"].push_back(r.desc() + r.id().insert +
				                         (r.nothing() ? "*" : "") + torsions);
			}
			for (Residue &r : p.sequence()->masterList())
			{
				jp["master"].push_back(r.desc() + (r.nothing() ? "*" : ""));
			}
			jm["polymers"].push_back(jp);
		}
		for (Ligand &l : m.ligands())
		{
			jm["ligands"].push_back(l.id() + "/" + l.desc());
		}
		d["models"].push_back(jm);
	}
	EntityManager *em = env.entityManager();
	for (size_t i = 0; i < em->objectCount(); i++)
	{
		Entity *e = em->object(i);
		d["entities"].push_back(e->name() + ":" + e->sequence()->str());
	}
	d["metadata"] = env.metadata()->asCSV();
	d["source"] = env.metadata()->source();
	for (const Rule &r : env.metadata()->ruler().rules())
	{
		d["rules"].push_back(r.desc() + "/" + std::to_string(r.scheme));
	}
	for (const Path &p : env.pathManager()->paths())
	{
		// Eight plain values in braces make a JSON array, not an object. Pointers differ between
		// processes, so only whether start was resolved is recorded, and motions and twists are
		// reduced to their sizes.
		json jp = {p.model_id, p.start_id, p.end_id, p.hash, p.clash_score,
		           p.motions.size(), p.twists.size(), p.start != nullptr};
		d["paths"].push_back(jp);
	}
	return d;
}

// Fills the project in dependency order: entities and files come before autoModel, and the model
// it makes must exist before its first polymer can be altered and named in the path. The toxin's
// note holds a comma inside quotes, so the metadata also tests that such a value stays one field.
void build_project(Project &project)
{
	project.entity("B-pentamer", seqres_letters("1tii.pdb", "D"));
	project.entity("A-subunit", seqres_letters("1tii.pdb", "AC"));
	project.entity("HIV protease", seqres_letters("1hpv.pdb", "A"));
	project.add("1tii.pdb");
	project.add("1hpv.pdb");
	write_text("meta.csv", "filename,resolution,note\n1tii.pdb,1.9,\"toxin, cholera\"\n"
	                       "1hpv.pdb,2.0,protease\n");
	{
		Captured quiet;
		Environment::autoModel();
	}
	Project::env().addMetadata("meta.csv");
	Model *m = Project::models().model("1hpv");
	Polymer &p = m->polymers().front();
	p.setRefined(true);
	glm::mat4 t(1.f);
	// 0.1 has no exact binary form, so this entry shows whether a float survives being written as
	// text and read back.
	t[3][0] = 0.1f;
	p.setTransforms({{"A-PRO1:N", t}});

	Rule rule(Rule::VaryColour);
	rule.header = "resolution";
	rule.scheme = 2;
	Project::env().metadata()->ruler().addRule(rule);

	Path path;
	path.model_id = "1hpv";
	path.start_id = "1hpv_A";
	path.end_id = "1hpv_B";
	path.hash = "abc";
	path.clash_score = 2.5;
	ResidueTorsion rt;
	rt._entityName = "HIV protease";
	rt._master = ResidueId(12);
	rt._masterSet = true;
	// Takes the first torsion of the fourth residue, so the chain needs at least four. With no
	// torsions there, a default TorsionRef is used because begin() of an empty set must not be
	// dereferenced.
	rt.setTorsion(p.sequence()->residues()[3].torsionRefs().empty()
	              ? TorsionRef() : *p.sequence()->residues()[3].torsionRefs().begin());
	Motion motion;
	motion.angle = 12.5;
	motion.flip = true;
	path.motions.addResidueTorsion(rt, motion);
	// Motions and twists share the same residue torsion as key, so each container ends up with one
	// entry.
	path.twists.addResidueTorsion(rt, PeptideTwist{0.25f});
	Project::env().pathManager()->insertIfUnique(path);
}

// Runs the matching tests in a new process and returns its exit code, or -1 if a signal ended it.
// A fork alone would inherit the parent's loaded managers; the exec replaces them with a fresh
// program image.
int run_self(const std::string &filter, const std::string &dir,
             const std::string &start)
{
	pid_t pid = fork();
	if (pid == 0)
	{
		if (chdir(start.c_str()) != 0)
		{
			_exit(126);
		}
		// The environment survives exec, so this is how the child test learns which project
		// directory to use.
		setenv("KELVO_STATE_DIR", dir.c_str(), 1);
		std::string f = "--gtest_filter=" + filter;
		// "child" only fills argv[0]. The cast on the terminator matters because a variadic call
		// does not convert a bare null to a pointer.
		execl("/proc/self/exe", "child", f.c_str(), (char *)nullptr);
		// Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
		// from the parent, which would otherwise run or be flushed twice.
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

// Run only as the child of RoundTrip: loads the state in a fresh process.
TEST(EnvironmentStateChild, LoadDescribeAndSaveAgain)
{
	// An ordinary run of the whole suite has no such variable and skips this test; run_self sets
	// it.
	const char *dir = getenv("KELVO_STATE_DIR");
	if (!dir)
	{
		GTEST_SKIP() << "run by EnvironmentState.RoundTrip";
	}
	// Done before the chdir, so any relative path used here resolves from the start directory and
	// not from the project.
	GeometryTable::getAllGeometry();
	ASSERT_EQ(chdir(dir), 0);
	Captured out;
	Environment::environment().load("kelvo.json");
	EXPECT_TRUE(out.has("Loading json environment kelvo.json..."));
	EXPECT_TRUE(out.has("done."));
	write_text("described.json", describe(Environment::environment()).dump(1));
	// A separate name leaves the parent's kelvo.json untouched.
	Environment::environment().save("second.json");
}

TEST(EnvironmentState, RoundTripInANewProcessKeepsEverythingAndSavesTheSameBytes)
{
	Project project("roundtrip");
	build_project(project);
	Project::env().save();
	std::string first = read_text("kelvo.json");
	ASSERT_FALSE(first.empty());
	EXPECT_EQ(first.back(), '\n');
	json doc = json::parse(first);
	EXPECT_EQ(doc.begin().key(), "entity_manager");

	// An assertion, because the comparisons below need the two files that the child writes.
	ASSERT_EQ(run_self("EnvironmentStateChild.*", project.path, project.previous), 0);
	json mine = describe(Project::env());
	json theirs = json::parse(read_text("described.json"));
	// The diff is a JSON patch, empty when both sides agree, so a failure prints the paths that
	// differ.
	EXPECT_EQ(json::diff(mine, theirs), json::array());
	// Comparing bytes also covers what describe reduces to a count, such as the angle and flip of
	// a motion, as far as the file holds it.
	EXPECT_EQ(read_text("second.json"), first);
}

TEST(EnvironmentState, AFailedWriteLeavesTheOldFileWhole)
{
	Project project("atomic");
	build_project(project);
	Project::env().save();
	std::string old = read_text("kelvo.json");
	Project::env().metadata()->addKeyValues({{"filename", Value("x.pdb")},
	                                         {"note", Value(std::string(4096, 'x'))}},
	                                        false);

	// The file size limit stops the write part of the way through.
	pid_t pid = fork();
	// The limit is set in a child because it applies to the whole process and would hinder later
	// tests.
	if (pid == 0)
	{
		// By default this signal kills the process. Once it is ignored, the write fails with an
		// error that save() can report.
		signal(SIGXFSZ, SIG_IGN);
		// The limit is 1024 bytes and the note added above is 4096 characters on its own, so the
		// new state cannot fit.
		struct rlimit limit = {1024, 1024};
		setrlimit(RLIMIT_FSIZE, &limit);
		try
		{
			Project::env().save();
		}
		catch (const std::runtime_error &err)
		{
			// Exit code 3 means an error naming the file, 4 another runtime error, and 0 a save
			// that went through. Leaving by _exit keeps the child from running the rest of the
			// suite.
			_exit(std::string(err.what()).find("kelvo.json") != std::string::npos
			      ? 3 : 4);
		}
		_exit(0);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	EXPECT_EQ(WEXITSTATUS(status), 3);
	EXPECT_EQ(read_text("kelvo.json"), old);
	// system() returns a wait status: grep exits with 1 when nothing matches, which is stored as 1
	// * 256.
	EXPECT_EQ(system("ls | grep -q tmp"), 256) << "temporary file left behind";
}

TEST(EnvironmentState, BadFilesAreRefusedAndTheProjectStaysAsItWas)
{
	Project project("bad");
	build_project(project);
	Project::env().save();
	std::string good = read_text("kelvo.json");
	json before = describe(Project::env());

	struct Case { const char *name; std::string text; };
	json noName = json::parse(good);
	noName["model_manager"]["models"][0].erase("name");
	// The first three are not JSON at all; the last two parse but lack required keys. The binary
	// text gives its length, 10, since a plain literal would end at its first null byte.
	const Case cases[] = {
		{"truncated", good.substr(0, good.size() / 2)},
		{"not json", "models: 1tii\n"},
		{"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
		{"model without a name", noName.dump()},
		{"missing key", "{\"file_manager\": {\"files\": []}}"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		write_text("broken.json", c.text);
		Captured out;
		try
		{
			Project::env().load("broken.json");
			ADD_FAILURE() << "loaded";
		}
		catch (const std::runtime_error &err)
		{
			// The JSON library's own exceptions do not derive from runtime_error, so a raw parse
			// error would escape this handler and fail the test.
			EXPECT_NE(std::string(err.what()).find("broken.json"), std::string::npos);
		}
		// Checked after each case, so a load that changed part of the project before failing is
		// pinned to the text that caused it.
		EXPECT_EQ(describe(Project::env()), before);
	}

	// A text that is not UTF-8 cannot be saved; the old file stays.
	Project::env().metadata()->addKeyValues({{"filename", Value("1ubi.pdb")},
	                                         {"note", Value("caf\xe9")}}, false);
	try
	{
		Project::env().save();
		ADD_FAILURE() << "saved";
	}
	catch (const std::runtime_error &err)
	{
		EXPECT_NE(std::string(err.what()).find("kelvo.json"), std::string::npos);
	}
	EXPECT_EQ(read_text("kelvo.json"), good);

	Captured out;
	// A file that does not exist is only reported in the output; unlike a broken one it does not
	// throw.
	Project::env().load("nowhere.json");
	EXPECT_TRUE(out.has("Could not find json environment."));
}

TEST(EnvironmentState, OlderLayoutsAndOptionalKeysLoad)
{
	Project project("older");
	// Here "torsions" is a number where a list would be expected; the residue must still load,
	// with a torsion count of 0.
	std::string residue = "{\"id\": {\"num\": 3, \"insert\": \" \"}, "
	                      "\"chain\": \"A\", \"code\": \"GLY\", \"nothing\": true, "
	                      "\"nout\": false, \"torsions\": 5}";
	std::string polymer = "{\"chain_id\": \"B\", \"chain_ids\": [\"A\"], "
	                      "\"entity_id\": \"E\", \"model_id\": \"m1\", "
	                      "\"sequence\": {\"residues\": [" + residue + "], \"master\": []}}";
	std::string doc = "{\"file_manager\": {\"files\": [\"m1.pdb\"]},"
	  "\"model_manager\": {\"models\": [{\"name\": \"m1\", \"filename\": \"m1.pdb\","
	  " \"chain_to_entity\": {\"B\": \"E\"}, \"molecules\": [" + polymer + "]}]},"
	  "\"entity_manager\": {\"entities\": [{\"name\": \"E\", \"sequence\": "
	  "{\"residues\": [], \"master\": []}}]},"
	  "\"path_manager\": {\"paths\": [{\"model\": \"m1\", \"start\": \"m1_B\", "
	  "\"end\": \"m1_B\", \"motions\": []}]},"
	  "\"metadata\": {\"source\": \"master\", \"data\": [{\"model\": {\"text\": \"m1\"}}], "
	  "\"headers\": [\"model\"]}}";
	write_text("old.json", doc);
	Captured out;
	Project::env().load("old.json");
	EXPECT_TRUE(out.has("Trying to fix problem"));
	EXPECT_EQ(Environment::entityCount(), 1u);
	// The stored name is "m1", so this look-up also shows that case is ignored.
	Model *m = Project::models().model("M1");
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->polymers().size(), 1u);
	Polymer &p = m->polymers().front();
	// The id joins model_id and chain_id; the "A" in chain_ids and in the residue plays no part.
	EXPECT_EQ(p.id(), "m1_B");
	EXPECT_FALSE(p.isProlined());
	EXPECT_FALSE(p.isRefined());
	EXPECT_TRUE(m->ligands().empty());
	Residue &r = p.sequence()->residues().front();
	EXPECT_TRUE(r.nothing());
	EXPECT_EQ(r.torsionCount(), 0u);
	ASSERT_EQ(Project::env().pathManager()->paths().size(), 1u);
	const Path &path = Project::env().pathManager()->paths().front();
	// The path in the text has only its model, ends and empty motions, so these are the values a
	// loaded path takes for absent keys.
	EXPECT_EQ(path.clash_score, FLT_MAX);
	EXPECT_EQ(path.maximum_momentum_distance, 8);
	EXPECT_EQ(path.maximum_clash_distance, 15);
	EXPECT_TRUE(path.hash.empty());
	EXPECT_TRUE(Project::env().metadata()->ruler().rules().empty());
	EXPECT_EQ(Project::env().metadata()->source(), "master");
}

