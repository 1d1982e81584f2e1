/*
 * Checks the life of a model's atoms: counted loads, failed reads, reloads, refinement, sharing
 * between threads, export and removal of instances. A first load reads the file and gives the
 * instances their atom groups, later loads raise a counter, and the unload that brings it to zero
 * frees the atoms. Pointers to atoms are therefore valid only while a load is held, and the tests
 * read what they need before the last unload. Operations that load for themselves, such as
 * refining and exporting, must restore the count, also when they throw.
 */
#include "models_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/GeometryTable.h"
#include "core/files/File.h"
#include "core/files/PdbFile.h"

#include <gemmi/pdb.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace
{

// Tuples compare member by member, so two whole lists can be checked at once, order included.
typedef std::tuple<std::string, std::string, std::string, std::string, char,
                   bool> AtomKey;

// Chain, residue number and code, name, alternate location and het flag
// of every atom of every model.
std::vector<AtomKey> atom_keys(const gemmi::Structure &st,
                               std::vector<gemmi::Position> *waters = nullptr)
{
	std::vector<AtomKey> keys;
	for (const gemmi::Model &m : st.models)
		for (const gemmi::Chain &c : m.chains)
			for (const gemmi::Residue &r : c.residues)
				for (const gemmi::Atom &a : r.atoms)
				{
					keys.emplace_back(c.name, r.seqid.str(), r.name, a.name,
					                  a.altloc, r.het_flag == 'H');
					// Positions are gathered in file order, which lets two structures be compared
					// index by index.
					if (waters && r.name == "HOH")
					{
						waters->push_back(a.pos);
					}
				}
	return keys;
}

}

TEST(Model, CountsLoadsAndReadsOnlyOnTheFirst)
{
	Model m = Model::autoModel(data_file("1ubi.pdb"));
	EXPECT_EQ(m.name(), "1ubi");
	// The result says whether this call freed the atoms, so it is false both when nothing is
	// loaded and when other loads remain.
	EXPECT_FALSE(m.unload()); // nothing to unload
	EXPECT_EQ(m.loadCount(), 0);

	m.load(Model::NoRestraints);
	AtomContent *atoms = m.currentAtoms();
	ASSERT_NE(atoms, nullptr);
	EXPECT_EQ(atoms->bondLengthCount(), 0u);
	m.load(Model::Full); // only counts: the atoms stay unrestrained
	EXPECT_EQ(m.currentAtoms(), atoms);
	EXPECT_EQ(m.currentAtoms()->bondLengthCount(), 0u);
	EXPECT_EQ(m.loadCount(), 2);

	EXPECT_FALSE(m.unload());
	EXPECT_TRUE(m.hasAtoms());
	EXPECT_TRUE(m.unload());
	EXPECT_FALSE(m.hasAtoms());
	EXPECT_EQ(m.loadCount(), 0);

	// With the atoms gone, this load reads again and its own option counts, which is why there are
	// bonds now.
	m.load(Model::Full);
	EXPECT_GT(m.currentAtoms()->bondLengthCount(), 0u);
	EXPECT_TRUE(m.unload());
}

TEST(Model, IsNamedAfterItsFileUnlessNamedAlready)
{
	EXPECT_EQ(Model::autoModel("/data/1abc.pdb").name(), "1abc");
	Model m;
	m.setName("mine");
	m.setFilename("/data/1abc.pdb");
	EXPECT_EQ(m.name(), "mine");
	EXPECT_EQ(m.filename(), "/data/1abc.pdb");
}

TEST(Model, AFailedReadLeavesTheModelUnloaded)
{
	WorkingFolder folder("failed");
	{
		std::ofstream garbage("garbage.pdb");
		garbage << "nothing that is an atom\n";
	}
	// An extension that isn't a structure's, a file that doesn't exist, and one that exists but
	// has no atoms.
	const char *names[] = {"structure.xyz", "absent.pdb", "garbage.pdb"};
	for (const char *name : names)
	{
		Model m = Model::autoModel(name);
		EXPECT_THROW(m.load(Model::Full), std::runtime_error) << name;
		EXPECT_EQ(m.loadCount(), 0) << name;
		EXPECT_FALSE(m.hasAtoms()) << name;
		EXPECT_FALSE(m.unload()) << name;

		// The same model loads once its file is there.
		m.setFilename(data_file("1ubi.pdb"));
		m.load(Model::NoRestraints);
		EXPECT_EQ(m.loadCount(), 1);
		EXPECT_TRUE(m.unload());
	}
}

TEST(Instance, FindsItsModelByNameInAnyCaseAndItsEntityExactly)
{
	EntityRegistry entities;
	entities.add("ubiquitin", Structure("1ubi.pdb").letters("A"));
	Model m = Model::autoModel(data_file("1ubi.pdb"));
	Model::setLookup([&m](const std::string &name)
	{
		return name == "1ubi" ? &m : nullptr;
	});

	// The lookup compares with lower case "1ubi" exactly, so the instance has to lower its model's
	// name before asking.
	Polymer p("1UBI", "A", "ubiquitin", nullptr);
	EXPECT_EQ(p.model(), &m);
	EXPECT_NE(p.entity(), nullptr);
	Polymer q("1ubi", "A", "Ubiquitin", nullptr);
	EXPECT_EQ(q.entity(), nullptr);

	p.setModelId("2abc");
	// Makes the instance drop the model it found earlier; the lookup knows no "2abc", so null
	// remains.
	p.housekeeping();
	EXPECT_EQ(p.model(), nullptr);
	Model::setLookup(nullptr);
}

TEST(Instance, BuildsItsAtomsAfreshAtEachFirstLoad)
{
	EntityRegistry entities;
	entities.add("ubiquitin", Structure("1ubi.pdb").letters("A"));
	Model m = Model::autoModel(data_file("1ubi.pdb"));
	populate(m, {{"A", "ubiquitin"}});
	Polymer &p = m.polymers().front();
	Ligand &water = m.ligands().front();
	EXPECT_EQ(p.currentAtoms(), nullptr);

	p.load();
	AtomGroup *first = p.currentAtoms();
	ASSERT_NE(first, nullptr);
	std::vector<Atom *> expected;
	// Pointers are compared, not values: the instance's group shares the model's atoms and keeps
	// their order.
	for (Atom *a : m.currentAtoms()->atomVector())
	{
		if (a->chain() == "A" && !a->isHetatm())
		{
			expected.push_back(a);
		}
	}
	EXPECT_EQ(first->atomVector(), expected);
	ASSERT_NE(water.currentAtoms(), nullptr);
	EXPECT_EQ(water.currentAtoms()->size(), 1u);
	EXPECT_TRUE(p.unloadFreed());
	EXPECT_EQ(p.currentAtoms(), nullptr);
	EXPECT_EQ(water.currentAtoms(), nullptr);

	p.load();
	ASSERT_NE(p.currentAtoms(), nullptr);
	// The pointers in expected are stale since the unload, so just their number is used.
	EXPECT_EQ(p.currentAtoms()->size(), expected.size());
	EXPECT_EQ(p.currentAtoms()->atomVector()[0], m.currentAtoms()->atomVector()[0]);
	p.unload();
	EXPECT_EQ(m.loadCount(), 0);
}

TEST(Model, ReloadsOnlyForItsSoleHolder)
{
	EntityRegistry entities;
	entities.add("ubiquitin", Structure("1ubi.pdb").letters("A"));
	Model m = Model::autoModel(data_file("1ubi.pdb"));
	populate(m, {{"A", "ubiquitin"}});
	Polymer &p = m.polymers().front();

	// Nobody holds it: reload loads, and the caller owns that load.
	EXPECT_TRUE(m.reload());
	EXPECT_EQ(m.loadCount(), 1);

	// Three holders: the atoms they use stay, and so does the count.
	m.load();
	m.load();
	AtomContent *held = m.currentAtoms();
	AtomGroup *subset = p.currentAtoms();
	Atom *ca = subset->atomByIdName(ResidueId(10), "CA", "A");
	glm::vec3 pos = ca->initialPosition();
	EXPECT_FALSE(m.reload());
	EXPECT_FALSE(p.reload());
	EXPECT_EQ(m.loadCount(), 3);
	EXPECT_EQ(m.currentAtoms(), held);
	EXPECT_EQ(p.currentAtoms(), subset);
	EXPECT_EQ(ca->initialPosition(), pos); // still there to read
	// Two of the three loads are given back, which leaves the one taken by reload.
	m.unload();
	m.unload();

	// The sole holder gets freshly read atoms, and so do the instances.
	ca->setInitialPosition(pos + glm::vec3(5.f));
	EXPECT_TRUE(m.reload());
	EXPECT_EQ(m.loadCount(), 1);
	Atom *fresh = p.currentAtoms()->atomByIdName(ResidueId(10), "CA", "A");
	EXPECT_EQ(fresh->initialPosition(), pos);
	EXPECT_TRUE(p.currentAtoms()->hasAtom(fresh));
	EXPECT_TRUE(m.unload());
}

TEST(Model, RefiningReleasesTheLoadItTakes)
{
	WorkingFolder folder("refine");
	EntityRegistry entities;
	Model m = Model::autoModel(write_small_model("small.pdb"));
	m.load(Model::NoRestraints);
	entities.add("ubiquitin", m.currentAtoms()->chain("A")->fullSequence()->str());
	m.unload();
	populate(m, {{"A", "ubiquitin"}});
	RowSink sink;

	for (bool sameThread : {true, false})
	{
		// Cleared so that the flag checked below comes from this pass and not from the one before.
		m.polymers().front().setRefined(false);
		m.refine(sameThread, false);
		// Refinement may still be running on another thread, so counts and atoms can't be checked
		// before this returns.
		m.waitForRefinement();
		EXPECT_EQ(m.loadCount(), 0) << sameThread;
		EXPECT_FALSE(m.hasAtoms()) << sameThread;
		EXPECT_TRUE(m.polymers().front().isRefined()) << sameThread;
	}

	// A holder's load is left as it was.
	m.load();
	m.refine(false, false);
	m.waitForRefinement();
	EXPECT_EQ(m.loadCount(), 1);
	EXPECT_TRUE(m.unload());

	const kelvo::MetadataRow *row = sink.forMolecule("small_A", "rmsd");
	ASSERT_NE(row, nullptr);
	EXPECT_LT(std::stod(row->at("rmsd")), 1.0);
}

TEST(Model, RefiningOrExtractingThatThrowsGivesItsLoadBack)
{
	WorkingFolder folder("refine_throws");
	EntityRegistry entities;
	Model m = Model::autoModel(write_small_model("small.pdb"));
	m.load(Model::NoRestraints);
	entities.add("ubiquitin", m.currentAtoms()->chain("A")->fullSequence()->str());
	m.unload();
	populate(m, {{"A", "ubiquitin"}});
	// The table refuses the RMSD row, after the atoms were read.
	kelvo::set_metadata_sink([](const kelvo::MetadataRow &, bool)
	{
		throw std::runtime_error("The table refuses rows");
	});
	EXPECT_THROW(m.extractTorsions(), std::runtime_error);
	EXPECT_EQ(m.loadCount(), 0);
	m.polymers().front().setRefined(false);
	// Runs on the calling thread, because an exception thrown on another one would not reach this
	// check.
	EXPECT_THROW(m.refine(true, false), std::runtime_error);
	EXPECT_EQ(m.loadCount(), 0);
	EXPECT_FALSE(m.hasAtoms());
	// The sink is global and would make later tests throw.
	kelvo::set_metadata_sink(nullptr);
}

TEST(Model, ManyThreadsShareOneLoadAndTheLastUnloadFrees)
{
	EntityRegistry entities;
	entities.add("ubiquitin", Structure("1ubi.pdb").letters("A"));
	Model m = Model::autoModel(data_file("1ubi.pdb"));
	populate(m, {{"A", "ubiquitin"}});
	std::vector<Instance *> instances = m.instances();
	const int threads = 6, rounds = 8;

	// Every worker loads, reads every atom of an instance and unloads; on
	// the first pass the test holds a load all along, so nothing is freed.
	for (bool held : {true, false})
	{
		if (held)
		{
			m.load(Model::NoRestraints);
		}
		AtomContent *atoms = m.currentAtoms();
		// Workers just count, and the checks are made on the main thread after the join.
		std::atomic<int> freed{0};
		std::atomic<int> seen{0};
		std::vector<std::thread> workers;
		for (int t = 0; t < threads; t++)
		{
			workers.emplace_back([&, t]()
			{
				for (int r = 0; r < rounds; r++)
				{
					// Spreads the threads over the instances: thread 2 in round 3 takes number 2 *
					// 8 + 3 = 19, wrapped to the size of the list.
					Instance *inst = instances[(t * rounds + r) % instances.size()];
					// Odd threads load through an instance and even ones through the model, since
					// both must feed the same counter.
					if (t % 2)
					{
						inst->load();
					}
					else
					{
						m.load(Model::NoRestraints);
					}
					// Valid until this worker's own unload, even if other threads give up their
					// loads meanwhile.
					AtomGroup *group = inst->currentAtoms();
					float sum = 0;
					for (Atom *a : group->atomVector())
					{
						sum += a->initialPosition().x;
					}
					seen += std::isfinite(sum) && group->size() > 0;
					freed += inst->unloadFreed();
				}
			});
		}
		for (std::thread &w : workers)
		{
			w.join();
		}
		EXPECT_EQ(seen, threads * rounds);
		if (held)
		{
			EXPECT_EQ(freed, 0);
			EXPECT_EQ(m.currentAtoms(), atoms);
			EXPECT_EQ(m.loadCount(), 1);
			EXPECT_TRUE(m.unload());
		}
		else
		{
			// How often the count falls to zero depends on scheduling, but the very last unload is
			// certain to free.
			EXPECT_GE(freed, 1);
		}
		EXPECT_EQ(m.loadCount(), 0);
		EXPECT_FALSE(m.hasAtoms());
		for (Instance *i : instances)
		{
			EXPECT_EQ(i->currentAtoms(), nullptr);
		}
	}
}

TEST(Model, ExportsItsRefinedAtomsBesideTheProject)
{
	WorkingFolder folder("export");
	struct Case
	{
		const char *source;
		const char *name;
		const char *prefix;
		const char *written;
	};
	// Dots, slashes, spaces and wildcards in prefix and name turn into underscores, and a prefix
	// that isn't empty is joined by one more. "../../" thus gives six underscores, seven with the
	// joint after "kelvo", and ".." with "../up" gives "___up", "_" and "__". No name can lead out
	// of the folder.
	const Case cases[] = {
		{"1hpv.pdb", "1hpv", "kelvo", "kelvo_1hpv.pdb"},
		{"1ejg.pdb", "1ejg", "", "1ejg.pdb"},
		{"1ubi.pdb", "../../escape", "kelvo", "kelvo_______escape.pdb"},
		{"1ubi.pdb", "a/b c*?", "", "a_b_c__.pdb"},
		{"1ubi.pdb", "..", "../up", "___up___.pdb"},
	};

	// A set keeps the lines sorted for the comparison with the whole listing, which also shows
	// that no stray file was written.
	std::set<std::string> names;
	for (const Case &c : cases)
	{
		Model m = Model::autoModel(data_file(c.source));
		m.setName(c.name);
		EXPECT_EQ(m.export_refined(c.prefix), c.written);
		EXPECT_EQ(m.loadCount(), 0);
		names.insert(std::string("./inner/") + c.written + "\n");
	}
	std::string expected;
	for (const std::string &n : names)
	{
		expected += n;
	}
	EXPECT_EQ(folder.listing(), expected);

	for (int i = 0; i < 2; i++)
	{
		std::vector<gemmi::Position> before, after;
		// The deposit as the project reads it (its legacy columns cleaned),
		// the export as gemmi reads any PDB file.
		std::vector<AtomKey> source =
		    atom_keys(PdbFile::readStructure(data_file(cases[i].source)), &before);
		std::vector<AtomKey> written =
		    atom_keys(gemmi::read_pdb_file(cases[i].written), &after);
		EXPECT_EQ(written, source) << cases[i].source;
		// Waters are not rebuilt and keep their deposited places.
		ASSERT_EQ(after.size(), before.size());
		// The 80 waters of the first case make sure the distance loop has something to compare;
		// the second case has none.
		EXPECT_EQ(after.size(), i == 0 ? 80u : 0u);
		for (size_t j = 0; j < after.size(); j++)
		{
			EXPECT_LT(after[j].dist(before[j]), 1e-3) << cases[i].source;
		}
	}
	size_t alternates = 0;
	for (const AtomKey &k : atom_keys(gemmi::read_pdb_file(cases[1].written)))
	{
		// Element 4 is the alternate location, which gemmi leaves as a null character when there
		// is none.
		alternates += std::get<4>(k) != '\0';
	}
	EXPECT_GT(alternates, 100u);

	// An mmCIF source is written as mmCIF.
	Model cif = Model::autoModel(data_file("1a8o.cif"));
	EXPECT_EQ(cif.export_refined("kelvo"), "kelvo_1a8o.cif");
	names.insert("./inner/kelvo_1a8o.cif\n");
	expected.clear();
	for (const std::string &n : names)
	{
		expected += n;
	}
	EXPECT_EQ(folder.listing(), expected);
}

TEST(Model, ThrowsOutInstancesAndEntities)
{
	EntityRegistry entities;
	Structure s("1hpv.pdb");
	MasterEntity *protease = entities.add("protease", s.letters("A"));
	Model m = Model::autoModel(data_file("1hpv.pdb"));
	populate(m, {{"A", "protease"}, {"B", "protease"}});
	size_t ligands = m.ligands().size();

	// A ligand from the middle of the list goes, and only that one.
	auto it = std::next(m.ligands().begin(), 5);
	// Copied first, because the instance and the iterator to it are gone after the removal.
	std::string id = it->id();
	m.throwOutInstance(&*it);
	EXPECT_EQ(m.ligands().size(), ligands - 1);
	EXPECT_EQ(m.instanceWithId(id), nullptr);

	EXPECT_EQ(m.instanceCountForEntity("protease"), 2u);
	// Both chains belong to this entity and go in one call, while the ligands stay.
	m.throwOutEntity(protease);
	EXPECT_TRUE(m.polymers().empty());
	EXPECT_EQ(m.polymerForChain("A"), nullptr);
	EXPECT_EQ(m.entityForChain("A"), "");
	EXPECT_FALSE(m.hasEntity("protease"));
	EXPECT_EQ(m.ligands().size(), ligands - 1);
}
