// Chain assignment on 1tii with entities typed in from its chains D and
// A: every chain unassigned at first, the match of each entity with one
// decimal (a chain inside a longer entity matches wholly), an entity made
// from a chain through the entity hub, and a chain of a stored model moved
// to another entity, whose polymer is made at once.
#include <regex>

#include <gemmi/mmread.hpp>
#include <gemmi/resinfo.hpp>
#include <gtest/gtest.h>

#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/entities/PolymerEntity.h"
#include "core/files/Environment.h"
#include "entity_steps.h"
#include "kelvo_session.h"
#include "toolkit/Button.h"
#include "toolkit/Renderable.h"

namespace
{
	// Reads the deposit straight through gemmi, not through the program, so the lengths expected
	// later are an independent count. Residues that are not amino acids, such as waters filed
	// under the same chain letter, are skipped, and the letters come from residues with
	// coordinates, in file order. The chain must exist in the first model, because the result of
	// find_chain is used unchecked.
	std::string residueLetters(const std::string &chain)
	{
		gemmi::Structure st = gemmi::read_structure_file(
		    std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb");
		std::string letters;
		for (const gemmi::Residue &r : st.models.at(0).find_chain(chain)->residues)
		{
			gemmi::ResidueInfo info = gemmi::find_tabulated_residue(r.name);
			if (info.is_amino_acid())
			{
				letters += (char)tolower(info.fasta_code());
			}
		}
		return letters;
	}

	// Gives an empty string when the entity has no match button, so a missing row fails the
	// caller's comparison instead of crashing it.
	std::string matchOf(e2e::Session &s, const std::string &entity)
	{
		Button *b = s.button("sc_" + entity);
		return b ? e2e::textOf(dynamic_cast<Renderable *>(b)) : "";
	}

	// Meaningful only while the chain assignment screen is up: the list of entities to choose from
	// uses the same "entity_" prefix, followed by an entity's name instead of a chain's.
	std::string entityShown(e2e::Session &s, const std::string &chain)
	{
		Button *b = s.button("entity_" + chain);
		return b ? e2e::textOf(dynamic_cast<Renderable *>(b)) : "";
	}

	// The "OK" button, which leaves like Back.
	bool pressOk(e2e::Session &s)
	{
		// Several buttons can carry the tag "back", so the text has to pick the right one; the
		// result is false if none reads "OK".
		for (Button *b : s.buttons("back"))
		{
			if (e2e::textOf(dynamic_cast<Renderable *>(b)) == "OK")
			{
				return s.pressButton(b);
			}
		}
		return false;
	}

	// Starts and ends on the chain assignment screen. A failed ASSERT leaves only this helper, and
	// the calling test carries on.
	void assign(e2e::Session &s, const std::string &chain,
	            const std::string &entity)
	{
		ASSERT_TRUE(s.press("entity_" + chain));
		ASSERT_TRUE(s.waitForTitle("Model menu - Add model - Choose entity"));
		ASSERT_TRUE(s.press("entity_" + entity));
		ASSERT_TRUE(s.waitForTitle("Model menu - Chain assignment"));
		EXPECT_EQ(entityShown(s, chain), entity);
	}
}

TEST(ChainAssignment, AssignsTheChainsOf1tiiByTheirMatchesAndMovesOne)
{
	const std::string d = residueLetters("D"), a = residueLetters("A");
	e2e::Session s({"load=1tii.pdb"}, {"1tii.pdb"});
	ASSERT_TRUE(s.waitForLine("Found file: 1tii.pdb"));
	ASSERT_TRUE(s.press("entities"));
	ASSERT_TRUE(s.waitForTitle("Protein entities"));
	makeEntity(s, d, "bpent");
	makeEntity(s, a, "asub");
	// The chain's own letters with a tail it lacks: a match divided by the entity's length would
	// fall below 100% here.
	makeEntity(s, d + "gsgsgsgsgsgsgsgsgsgs", "bplus");
	ASSERT_TRUE(s.press("back"));

	ASSERT_TRUE(s.press("models"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	EXPECT_TRUE(s.waitForTag("tools")) << "entities exist";
	ASSERT_TRUE(s.press("add"));
	ASSERT_TRUE(s.press("choose_initial_file"));
	ASSERT_TRUE(s.press("file_1tii.pdb"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Add model"));
	EXPECT_TRUE(s.showsText("1tii")) << "named after its file";

	ASSERT_TRUE(s.press("chain_assignment"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Chain assignment"));
	for (const char *t : {"Chain", "Entity", "Sequence", "OK"})
	{
		EXPECT_TRUE(s.showsText(t)) << t;
	}
	for (const char *c : {"D", "E", "A"})
	{
		// Nothing is assigned by itself, even though bpent was made from chain D's exact letters.
		EXPECT_EQ(entityShown(s, c), "(not assigned)") << c;
	}
	Button *seq = s.button("sequence_D");
	ASSERT_NE(seq, nullptr);
	EXPECT_EQ(e2e::textOf(dynamic_cast<Renderable *>(seq)),
	          std::to_string(d.size()) + " res.");

	// The matches guide; identical and partial chains match wholly.
	ASSERT_TRUE(s.press("entity_D"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Add model - Choose entity"));
	EXPECT_EQ(matchOf(s, "bpent"), "100.0% match");
	EXPECT_EQ(matchOf(s, "bplus"), "100.0% match");
	// At most two digits before the point, so "23.4% match" passes while "100.0% match" and an
	// empty string fail.
	EXPECT_TRUE(std::regex_match(matchOf(s, "asub"),
	                             std::regex("[0-9]{1,2}\\.[0-9]% match")))
	<< matchOf(s, "asub");
	EXPECT_TRUE(s.showsText("New entity from sequence..."));
	// Looking at the sequence does not choose the entity; after going back, the entity's own
	// button still has to be pressed.
	ASSERT_TRUE(s.press("sc_bpent"));
	ASSERT_TRUE(s.waitForTitle("Sequence view"));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.press("entity_bpent"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Chain assignment"));
	EXPECT_EQ(entityShown(s, "D"), "bpent");
	assign(s, "A", "asub");

	// A new entity from chain E's sequence takes the chain.
	ASSERT_TRUE(s.press("entity_E"));
	ASSERT_TRUE(s.press("make_entity"));
	ASSERT_TRUE(s.waitForTitle("New entity"));
	// Chain E is expected to be as long as chain D, so D's count serves for both.
	EXPECT_TRUE(s.showsText(std::to_string(d.size()) + " res."));
	nameEntity(s, "echain");
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Chain assignment"));
	EXPECT_EQ(entityShown(s, "E"), "echain");

	ASSERT_TRUE(pressOk(s));
	ASSERT_TRUE(s.waitForTitle("Model menu - Add model"));
	ASSERT_TRUE(s.press("create"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	// The same pointer is used to the end of the test, so later changes must show on this stored
	// object.
	Model *model = Environment::environment().modelManager()->model("1tii");
	ASSERT_NE(model, nullptr);
	ASSERT_NE(model->polymerForChain("E"), nullptr);
	EXPECT_EQ(model->polymerForChain("E")->entityId(), "echain");
	// F was left unassigned, so storing the model made no polymer for it.
	EXPECT_EQ(model->polymerForChain("F"), nullptr);
	EntityManager *entities = EntityManager::manager();
	PolymerEntity *bpent = entities->polymerEntityManager().entity("bpent");
	PolymerEntity *echain = entities->polymerEntityManager().entity("echain");
	ASSERT_NE(bpent, nullptr);
	ASSERT_NE(echain, nullptr);
	// One each: D went to bpent and E to echain.
	EXPECT_EQ(bpent->instanceCount(), 1u);
	EXPECT_EQ(echain->instanceCount(), 1u);

	// A stored model's chain moves, with its polymer, at once.
	ASSERT_TRUE(s.press("model_1tii"));
	ASSERT_TRUE(s.waitForTitle("Model menu - edit model"));
	ASSERT_TRUE(s.press("chain_assignment"));
	ASSERT_TRUE(s.waitForTitle("Model menu - Chain assignment", 30000));
	EXPECT_EQ(entityShown(s, "E"), "echain");
	assign(s, "E", "bpent");
	// Checked before OK is pressed, since the move must not wait for the screen to be left.
	ASSERT_NE(model->polymerForChain("E"), nullptr);
	EXPECT_EQ(model->polymerForChain("E")->entityId(), "bpent");
	// A move, not a copy: bpent goes from 1 to 2 while echain drops from 1 to 0.
	EXPECT_EQ(bpent->instanceCount(), 2u);
	EXPECT_EQ(echain->instanceCount(), 0u);
	// A chain that had no entity gets its polymer at once as well.
	assign(s, "F", "bpent");
	ASSERT_NE(model->polymerForChain("F"), nullptr);
	EXPECT_EQ(model->polymerForChain("F")->entityId(), "bpent");
	// Chains D, E and F now all belong to bpent.
	EXPECT_EQ(bpent->instanceCount(), 3u);
	ASSERT_TRUE(pressOk(s));
	ASSERT_TRUE(s.press("back"));
	ASSERT_TRUE(s.waitForTitle("Model menu"));
	// Leaving the screens must give back every load of the model; the count is polled because it
	// may not reach 0 at once.
	ASSERT_TRUE(s.waitUntil([&] { return model->loadCount() == 0; }));
	quitProgram(s);
}
