// State-file records read and written on their own, without an environment.
#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/entities/Ligand.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/PathRecords.h"
#include "core/files/state_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

// A transform may be stored as one number, a short array or all sixteen values, and each form must
// fill the whole matrix. Reading into the same m again also shows that values from the previous
// form do not linger.
TEST(StateRecords, TransformsReadEveryFormTheFileMayHold)
{
	glm::mat4 m;
	json(2.5).get_to(m);
	for (int i = 0; i < 16; i++)
	{
		// Element i sits at column i / 4, row i % 4, so i = 6 is m[1][2].
		EXPECT_EQ(m[i / 4][i % 4], 2.5f);
	}
	json twelve = json::array();
	for (int i = 0; i < 12; i++)
	{
		twelve.push_back(i + 1);
	}
	twelve.get_to(m);
	EXPECT_EQ(m[0][1], 2.f);
	// The twelfth value has index 11, which is column 2, row 3. Index 12, the start of column 3,
	// has no value in the array and must read as zero.
	EXPECT_EQ(m[2][3], 12.f);
	EXPECT_EQ(m[3][0], 0.f);
	// Entries that are not numbers still take up their place: null, [] and {} fill indexes 1 to 3,
	// so the 5 has index 4 and lands in m[1][0].
	json::parse("[1, null, [], {}, 5]").get_to(m);
	EXPECT_EQ(m[0][0], 1.f);
	EXPECT_EQ(m[0][1], 0.f);
	EXPECT_EQ(m[1][0], 5.f);
	// The JSON library's own exceptions do not derive from std::runtime_error, so this passes only
	// if the conversion throws its own error for text.
	EXPECT_THROW(json("text").get<glm::mat4>(), std::runtime_error);
	EXPECT_EQ(json(glm::mat4(1.f)).dump(),
	          "[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0]");
	// A float is widened to double before it is written, which is why the digits of the nearest
	// float to 0.1 appear.
	EXPECT_EQ(json(0.1f).dump(), "0.10000000149011612");
}

// The record mixes a singular chain_id with a list of chain_ids, and its first residue has a
// number where the torsion list belongs. Such oddities must be tolerated, while a missing sequence
// or an entity_id of the wrong kind must throw.
TEST(StateRecords, PolymersAndResiduesReadOlderAndMalformedForms)
{
	const char *record = R"({"chain_id": "B", "chain_ids": ["A"],
	  "entity_id": "E", "model_id": "m1",
	  "sequence": {"residues": [
	    {"id": {"num": 3, "insert": " "}, "chain": "B", "code": "GLY",
	     "nothing": true, "nout": false, "torsions": 5},
	    {"id": {"num": 4, "insert": " "}, "chain": "B", "code": "ALA",
	     "nothing": false, "nout": true,
	     "torsions": [{"desc": "N-CA-C-O", "angle": 10.5}, {"angle": 3}]}],
	   "master": []},
	  "refined": true, "transforms": {"B-GLY3:N": 1.0}})";
	Polymer p;
	from_json(json::parse(record), p);
	// The id joins model_id and chain_id; the "A" in chain_ids plays no part in it.
	EXPECT_EQ(p.id(), "m1_B");
	EXPECT_FALSE(p.isProlined());
	EXPECT_TRUE(p.isRefined());
	EXPECT_EQ(p.transforms().size(), 1u);
	// The sequence object in the record names no entity, so this value has to come from the
	// polymer's entity_id.
	EXPECT_EQ(p.sequence()->entityName(), "E");
	std::deque<Residue> &res = p.sequence()->residues();
	ASSERT_EQ(res.size(), 2u);
	EXPECT_TRUE(res[0].nothing());
	// The torsions value 5 is not a list and gives no torsions, without failing the residue.
	EXPECT_EQ(res[0].torsionCount(), 0u);
	EXPECT_FALSE(res[1].nothing());
	// The second entry has no desc and is counted all the same.
	EXPECT_EQ(res[1].torsionCount(), 2u);

	// Written again, it reads back the same.
	Polymer again;
	from_json(json(p), again);
	// Compared as JSON, so the check covers what the writer puts out.
	EXPECT_EQ(json(again), json(p));

	json noSequence = json::parse(record);
	noSequence.erase("sequence");
	Polymer bad;
	EXPECT_THROW(from_json(noSequence, bad), json::out_of_range);
	json wrongKind = json::parse(record);
	wrongKind["entity_id"] = 12;
	EXPECT_THROW(from_json(wrongKind, bad), json::type_error);
}

TEST(StateRecords, LigandsKeepTheirEntity)
{
	Ligand l;
	l.setModelId("1hpv");
	l.setChain("A");
	l.setCode("478");
	l.setAnchorDesc("A-478200:C1");
	l.setResidueIds({ResidueId(200)});
	l.setEntityId("inhibitor");
	Ligand back;
	from_json(json(l), back);
	EXPECT_EQ(back.id(), "1hpv:A-478200:C1");
	EXPECT_EQ(back.entityId(), "inhibitor");
	EXPECT_EQ(back.residueIds(), l.residueIds());

	// A record without the entity_id key must still load, so the reader cannot demand that key.
	json older = json(l);
	older.erase("entity_id");
	Ligand old;
	from_json(older, old);
	EXPECT_EQ(old.entityId(), "");
}

TEST(StateRecords, RulesReadWhatIsThereAndKeepDefaultsForTheRest)
{
	struct SchemeCase { json value; int scheme; };
	for (SchemeCase c : {SchemeCase{nullptr, 0}, SchemeCase{"blueorange", 0},
	                     SchemeCase{"heat", 2}, SchemeCase{"cluster4x", 3},
	                     SchemeCase{"orangewhitepurple", 1}, SchemeCase{"pink", 0}})
	{
		// Null and names that are not known, such as "pink", both fall back to scheme 0.
		EXPECT_EQ(scheme_from_json(c.value), c.scheme) << c.value.dump();
	}
	// Scheme 0 is written as null rather than by name, and null reads back as 0, so the round trip
	// holds.
	EXPECT_TRUE(scheme_to_json(0).is_null());
	EXPECT_EQ(scheme_to_json(3), "cluster4x");

	Rule rule(Rule::LineSeries);
	// The type in the record replaces the LineSeries given to the constructor, and the label 1.7
	// is cut to 1. The keys that are absent, such as min and max, keep their defaults.
	from_json(json::parse(R"({"type": 2, "scheme": "heat", "label": 1.7})"), rule);
	EXPECT_EQ(rule.type, Rule::VaryColour);
	EXPECT_EQ(rule.scheme, 2);
	EXPECT_EQ(rule.label, 1);
	EXPECT_EQ(rule.min, 4.0f);
	EXPECT_EQ(rule.max, 6.8f);
	EXPECT_TRUE(rule.assigned);
	EXPECT_EQ(rule.point_type, 1);
	Rule wrong(Rule::LineSeries);
	EXPECT_THROW(from_json(json::parse(R"({"type": "two"})"), wrong),
	             json::type_error);
}

TEST(StateRecords, MetadataKeepsRowsKeysAndRules)
{
	Metadata m;
	m.setSource("master");
	m.addKeyValues({{"filename", Value("1tii.pdb")}, {"resolution", Value("1.9")}},
	               false);
	Rule rule(Rule::VaryColour);
	rule.header = "resolution";
	m.ruler().addRule(rule);
	json j = m;
	EXPECT_TRUE(j["ruler"]["rules"][0]["scheme"].is_null());

	Metadata back;
	from_json(j, back);
	back.housekeeping();
	EXPECT_EQ(back.source(), "master");
	EXPECT_EQ(back.keys(), m.keys());
	ASSERT_EQ(back.rows().size(), 1u);
	// The value was given as the text "1.9"; its numeric form must be there after loading too.
	EXPECT_FLOAT_EQ(back.rows().front().at("resolution").number, 1.9f);
	ASSERT_EQ(back.ruler().rules().size(), 1u);
	EXPECT_EQ(back.ruler().rules()[0], m.ruler().rules()[0]);

	j.erase("ruler");
	Metadata noRuler;
	from_json(j, noRuler);
	EXPECT_EQ(noRuler.rows().size(), 1u);
	EXPECT_TRUE(noRuler.ruler().rules().empty());
}

TEST(StateRecords, PathsOfTheEarlierEditionLoadWithDefaults)
{
	Path old;
	from_json(json::parse(R"({"model": "m", "start": "m_A", "end": "m_B",
	  "motions": [{"rt": {"entity": "E", "torsion": {"desc": "N-CA-C-N",
	  "angle": 0}, "master": {"num": 12, "insert": " "}},
	  "storage": {"wp": {}, "flip": true, "angle": 30}}]})"), old);
	// This record has no hash, and the scores and distances checked below are then the defaults.
	EXPECT_TRUE(old.hash.empty());
	EXPECT_EQ(old.clash_score, FLT_MAX);
	EXPECT_EQ(old.momentum_score, FLT_MAX);
	EXPECT_EQ(old.activation_energy, FLT_MAX);
	EXPECT_EQ(old.maximum_momentum_distance, 8);
	EXPECT_EQ(old.maximum_clash_distance, 15);
	EXPECT_EQ(old.twists.size(), 0u);
	ASSERT_EQ(old.motions.size(), 1u);
	const RTMotion::HeaderValue &entry = old.motions.entries()[0];
	// An empty wp object still yields two parameters, both zero.
	EXPECT_EQ(entry.storage.wp.params, (std::vector<float>{0, 0}));
	EXPECT_TRUE(entry.storage.flip);
	EXPECT_TRUE(entry.header._masterSet);
	// Only a master residue is in the record, so the local one must stay marked as unset.
	EXPECT_FALSE(entry.header._localSet);
	EXPECT_EQ(entry.header._master.num, 12);

	Path back;
	from_json(json(old), back);
	EXPECT_EQ(json(back), json(old));

	Path hashOnly;
	// A hash announces a record with the further fields, so one that has a hash but lacks them is
	// refused.
	EXPECT_THROW(from_json(json::parse(R"({"model": "m", "start": "a",
	  "end": "b", "motions": [], "hash": "h"})"), hashOnly), json::out_of_range);
	Path scoresOnly;
	from_json(json::parse(R"({"model": "m", "start": "a", "end": "b",
	  "motions": [], "clash_score": 2})"), scoresOnly);
	// Without a hash the clash_score of 2 is passed over and the default stands.
	EXPECT_EQ(scoresOnly.clash_score, FLT_MAX);

	PathManager manager;
	manager.insertIfUnique(old);
	// Loading replaces the manager's contents: an empty list removes the path inserted just
	// before.
	from_json(json::parse(R"({"paths": []})"), manager);
	EXPECT_TRUE(manager.paths().empty());
}
