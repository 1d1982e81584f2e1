// Ligand names, metadata rows, rules, stored paths and extraction of
// torsions as the earlier edition handles them.
#include "earlier_edition_fixture.h"
#include "models_fixtures.h"

#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/atoms/Parameter.h"
#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/entities/Ligand.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/CsvFile.h"
#include "core/files/PathRecords.h"
#include "core/files/state_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <set>
#include <string>

namespace
{

// Ubiquitin with its waters as ligands.
struct Ubiquitin
{
	EntityRegistry entities;
	Model model = Model::autoModel(data_file("1ubi.pdb"));

	Ubiquitin()
	{
		// The entity goes in before populate, which ties chain A to it by name.
		entities.add("ubiquitin", Structure("1ubi.pdb").letters("A"));
		populate(model, {{"A", "ubiquitin"}});
		Model *m = &model;
		// The lookup holds the address of this object's own model, so a copied or moved fixture
		// would leave it pointing at the wrong one. The destructor clears it for the same reason.
		Model::setLookup([m](const std::string &name)
		{
			return name == "1ubi" ? m : nullptr;
		});
	}
	~Ubiquitin() { Model::setLookup(nullptr); }
};

KeyValues row(std::initializer_list<std::pair<const std::string, Value>> cells)
{
	return KeyValues(cells);
}

// Answers from whichever table it is asked to read.
struct Asked : public HasMetadata
{
	// Keeps the tables in the order they were asked for, null included; mutable because metadata()
	// is const.
	mutable std::vector<Metadata *> sources;
	KeyValues metadata(Metadata *source) const override
	{
		sources.push_back(source);
		// The two answers share no key, so a rule's header matches only when the rule passed on
		// the expected source.
		return source ? row({{"own", "1"}}) : row({{"master", "2"}});
	}
	std::string id() const override { return "asked"; }
	bool displayable() const override { return true; }
};

std::set<std::string> keys_of(const json &j)
{
	std::set<std::string> keys;
	for (auto it = j.begin(); it != j.end(); ++it)
	{
		keys.insert(it.key());
	}
	return keys;
}

}

TEST(EarlierEdition, LigandsAreNamedWithoutTheirModel)
{
	Ubiquitin ubi;
	Ligand &water = ubi.model.ligands().front();
	std::string current = water.id();
	// The prefix is five characters long, which is why substr(5) below leaves exactly the rest of
	// the name.
	ASSERT_EQ(current.rfind("1ubi:", 0), 0u) << current;
	{
		EarlierEdition edition;
		EXPECT_EQ(water.id(), current.substr(5));
		// Polymers keep their names.
		EXPECT_EQ(ubi.model.polymers().front().id(), "1ubi_A");
	}
	EXPECT_EQ(water.id(), current);
}

TEST(EarlierEdition, MetadataAndRulesReadTheMasterTableAlone)
{
	Ubiquitin ubi;
	Model &m = ubi.model;
	Polymer &p = m.polymers().front();

	Metadata own;
	// Both tables describe the same model and differ only in "source", so that cell tells which
	// table answered.
	own.addKeyValues(row({{"model", "1ubi"}, {"source", "own"}}), false);
	Metadata master;
	master.addKeyValues(row({{"model", "1ubi"}, {"source", "master"}}), false);
	// The master is a local object here, so the pointer is taken back below before the test
	// returns.
	Metadata::setMaster(&master);

	struct Case
	{
		bool earlier;
		const char *modelSource;
		const char *instanceSource;
	} cases[] = {
	    {false, "own", "own"},
	    {true, "master", "master"},
	};
	for (const Case &c : cases)
	{
		if (c.earlier)
		{
			set_earlier_edition(true);
		}
		EXPECT_EQ(m.metadata(&own)["source"].text, c.modelSource);
		EXPECT_EQ(p.metadata(&own)["source"].text, c.instanceSource);
		// With no table given, both editions fall back on the master.
		EXPECT_EQ(m.metadata(nullptr)["source"].text, "master");
		set_earlier_edition(false);
	}
	Metadata::setMaster(nullptr);

	// A rule given a table reads it; the earlier edition's rule has none.
	Rule rule(Rule::ChangeIcon);
	rule.header = "own";
	rule.metadata = &own;
	Asked object;
	EXPECT_TRUE(rule.appliesToObject(&object));
	{
		EarlierEdition edition;
		EXPECT_EQ(rule.source(), nullptr);
		// The rule now asks with a null source and gets only the "master" cell, so its header
		// "own" finds nothing; changing the header makes it apply again.
		EXPECT_FALSE(rule.appliesToObject(&object));
		rule.header = "master";
		EXPECT_TRUE(rule.appliesToObject(&object));
	}
	// One request for each of the three appliesToObject calls: the rule's table first, then null
	// twice under the earlier edition.
	EXPECT_EQ(object.sources, (std::vector<Metadata *>{&own, nullptr, nullptr}));
	// The earlier edition only hides the rule's table; the pointer is still there afterwards.
	EXPECT_EQ(rule.source(), &own);
}

TEST(EarlierEdition, PathsAreStoredAsTheirMotionsAlone)
{
	Path full;
	// Each value differs from what the earlier reader is expected to leave, such as distances 6
	// and 9 against 8 and 15, so a key read by mistake would show.
	from_json(json::parse(R"({"model": "m", "start": "m_A", "end": "m_B",
	  "motions": [{"rt": {"entity": "E", "torsion": {"desc": "N-CA-C-N",
	  "angle": 0}, "master": {"num": 12, "insert": " "}},
	  "storage": {"wp": [0.5, -0.5], "flip": false, "angle": 30}}],
	  "twists": [], "hash": "h1", "clash_score": 2, "momentum_score": 3,
	  "activation_energy": 4, "maximum_momentum_distance": 6,
	  "maximum_clash_distance": 9})"), full);
	ASSERT_EQ(full.hash, "h1");
	const std::set<std::string> every = keys_of(json(full));
	EXPECT_EQ(every.size(), 11u);

	// This guard lasts to the end of the test. The full record further down needs the current
	// edition, so the flag is switched off for that one conversion and on again before reading.
	EarlierEdition edition;
	json earlier = json(full);
	EXPECT_EQ(keys_of(earlier),
	          (std::set<std::string>{"end", "model", "motions", "start"}));
	EXPECT_EQ(earlier["motions"], json(full)["motions"]);

	// Its reader takes the same four keys from a full record.
	set_earlier_edition(false);
	json current = json(full);
	set_earlier_edition(true);
	Path read;
	from_json(current, read);
	EXPECT_EQ(read.model_id, "m");
	EXPECT_EQ(read.start_id, "m_A");
	EXPECT_EQ(read.end_id, "m_B");
	ASSERT_EQ(read.motions.size(), 1u);
	EXPECT_EQ(read.motions.entries()[0].storage.angle, 30.f);
	// Keys outside the four are passed over even though the record holds them: the hash stays
	// empty and the scores stay at FLT_MAX.
	EXPECT_TRUE(read.hash.empty());
	EXPECT_EQ(read.clash_score, FLT_MAX);
	EXPECT_EQ(read.momentum_score, FLT_MAX);
	EXPECT_EQ(read.activation_energy, FLT_MAX);
	EXPECT_EQ(read.maximum_momentum_distance, 8);
	EXPECT_EQ(read.maximum_clash_distance, 15);
}

TEST(EarlierEdition, ExtractingExistingTorsionsKeepsStoredAnglesTheAtomsTakeOver)
{
	Ubiquitin ubi;
	Model &m = ubi.model;
	Polymer &p = m.polymers().front();

	struct Case
	{
		bool earlier;
		bool keepsStored;
	} cases[] = {
	    {false, false},
	    {true, true},
	};
	for (const Case &c : cases)
	{
		m.load(Model::Full);
		// A first extraction under the current edition gives both cases the same start; only the
		// second one, below, runs under the edition being tested.
		m.extractExisting();

		// A torsion whose value the atoms hold (not measured from them):
		// the earlier edition writes the stored angle back before
		// extracting, so a stored angle survives extraction.
		Parameter *torsion = nullptr;
		Residue *local = nullptr;
		// Takes the first torsion whose residue has a counterpart in the sequence that already
		// carries a torsion of the same description. Without that entry there would be no stored
		// angle to compare.
		for (Parameter *t : m.currentAtoms()->chain("A")->parameters())
		{
			local = p.sequence()->residueLike(t->residueId());
			if (t->isTorsion() && local != nullptr
			    && !local->copyTorsionRef(t->desc()).desc().empty())
			{
				torsion = t;
				break;
			}
		}
		ASSERT_NE(torsion, nullptr);
		torsion->setAbsorbed(true);
		const double atoms = torsion->value();
		// Moves the angle on by 20 degrees and wraps it into -180 to 180: -60 gives 140 - 180 =
		// -40, and 170 gives 10 - 180 = -170. The stored angle is thus clearly apart from the
		// atoms' own.
		const double stored = std::fmod(atoms + 200.0, 360.0) - 180.0;
		ASSERT_TRUE(local->supplyRefinedAngle(torsion->desc(), stored, false));

		set_earlier_edition(c.earlier);
		m.extractExisting();
		set_earlier_edition(false);

		double kept = local->copyTorsionRef(torsion->desc()).angle();
		double expected = c.keepsStored ? stored : atoms;
		EXPECT_NEAR(kept, expected, 1e-3) << "earlier " << c.earlier;
		torsion->setAbsorbed(false);
		m.unload();
	}
	// Each pass pairs its load with an unload, so none may remain.
	EXPECT_EQ(m.loadCount(), 0);
}

TEST(EarlierEdition, TableFilesReportTheirHeadersAndCells)
{
	std::string path = ::testing::TempDir() + "/earlier_meta_"
	                   + std::to_string(getpid()) + ".csv";
	{
		std::ofstream out(path);
		// Stray spaces, a quoted header and a third cell without a header put the trimming and the
		// surplus cell to the test.
		out << " model ,\"res\"\n1abc, 1.8 ,extra\n";
	}
	struct Case
	{
		bool earlier;
		// The earlier edition prints headers trimmed but the cell " 1.8 " with its spaces, though
		// the table holds "1.8"; the surplus cell gets no line.
		std::string printed;
	} cases[] = {
	    {false, ""},
	    {true, "header: model, header: res, \n0 model - 1abc\n1 res -  1.8 \n"},
	};
	for (const Case &c : cases)
	{
		// The edition is set before the file object is made and held until the output has been
		// captured.
		set_earlier_edition(c.earlier);
		CsvFile file(path);
		::testing::internal::CaptureStdout();
		file.parse();
		std::string printed = ::testing::internal::GetCapturedStdout();
		set_earlier_edition(false);
		EXPECT_EQ(printed, c.printed);
		// Both read the same row.
		ASSERT_EQ(file.table().rows().size(), 1u);
		EXPECT_EQ(file.table().rows().front().at("res").text, "1.8");
	}
	std::remove(path.c_str());
}

TEST(EarlierEdition, RefiningEndsWithTheEarlierExtraction)
{
	WorkingFolder folder("earlier_refine");
	EntityRegistry entities;
	Model m = Model::autoModel(write_small_model("small.pdb"));
	m.load(Model::NoRestraints);
	// The entity's sequence is read from the model's own chain, which needs the atoms loaded; the
	// model is populated only after they are unloaded again.
	entities.add("ubiquitin", m.currentAtoms()->chain("A")->fullSequence()->str());
	m.unload();
	populate(m, {{"A", "ubiquitin"}});
	Polymer &p = m.polymers().front();

	for (bool earlier : {false, true})
	{
		m.load(Model::Full);
		m.extractExisting();
		Parameter *torsion = nullptr;
		Residue *local = nullptr;
		for (Parameter *t : m.currentAtoms()->chain("A")->parameters())
		{
			local = p.sequence()->residueLike(t->residueId());
			if (t->isTorsion() && local != nullptr
			    && !local->copyTorsionRef(t->desc()).desc().empty())
			{
				torsion = t;
				break;
			}
		}
		ASSERT_NE(torsion, nullptr);
		torsion->setAbsorbed(true);
		// The same 20 degree shift as in the extraction test, so a surviving stored angle can be
		// told from a freshly extracted one.
		const double stored = std::fmod(torsion->value() + 200.0, 360.0) - 180.0;
		ASSERT_TRUE(local->supplyRefinedAngle(torsion->desc(), stored, false));

		// Refinement finishes by extracting torsions, so the edition has to be in force for the
		// whole call.
		set_earlier_edition(earlier);
		m.refine(true, false);
		set_earlier_edition(false);

		double kept = local->copyTorsionRef(torsion->desc()).angle();
		if (earlier)
		{
			EXPECT_NEAR(kept, stored, 1e-3);
		}
		else
		{
			// Refinement may move the atoms, so the exact angle isn't known beforehand; the test
			// asks only that the stored one was replaced, by more than a degree.
			EXPECT_GT(std::fabs(kept - stored), 1.0);
		}
		// Undone before unloading, so the next pass starts with the torsion measured in the usual
		// way.
		torsion->setAbsorbed(false);
		m.unload();
	}
	EXPECT_EQ(m.loadCount(), 0);
}
