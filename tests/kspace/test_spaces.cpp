// Saved spaces, the tree of spaces and the CSV a root writes.
#include "kspace_fixtures.h"

#include "core/data/Rule.h"
#include "core/utils/ClusterSVD.h"
#include "scenes/kspace/ClusterView.h"
#include "scenes/kspace/SavedSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

// A static data member needs one definition in the whole test program; a second one in another
// linked test file would be a duplicate symbol.
int PentamerSpace::_count = 0;

namespace
{
// True for a directory as well as a file, and false whenever stat fails for whatever reason.
bool exists(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

// A file that can't be opened counts as 0 lines, because the first getline fails, so a missing
// table fails the caller's comparison too.
size_t lines_in(const std::string &path)
{
	std::ifstream in(path);
	std::string line;
	size_t n = 0;
	while (std::getline(in, line))
	{
		n++;
	}
	return n;
}

// Keeps the order of the objects, so comparing the result checks order as well as membership.
std::vector<std::string> ids(const std::vector<HasMetadata *> &objects)
{
	std::vector<std::string> names;
	for (HasMetadata *o : objects)
	{
		names.push_back(o->id());
	}
	return names;
}
}

TEST(SavedSpace, KeepsOneItemPerEntityAndKindAndFreesWhatItHolds)
{
	PolymerEntity a, b;
	SavedSpace record, other;
	EXPECT_EQ(record.load(&a, kelvo::Torsions), nullptr);

	KelvoSpaceItem *first = new KelvoSpaceItem(&a);
	// The tag is copied while the item is alive. Once the record has freed the item, its pointer
	// can't be used, but looking the tag up still tells whether it is gone.
	std::string firstTag = first->tag();
	record.save(first, &a, kelvo::Torsions);
	EXPECT_EQ(record.load(&a, kelvo::Torsions), first);
	EXPECT_EQ(record.load(&a, kelvo::Positions), nullptr);
	EXPECT_EQ(record.load(&b, kelvo::Torsions), nullptr);
	EXPECT_EQ(other.load(&a, kelvo::Torsions), nullptr);

	// A second save for the pair keeps the second and frees the first.
	KelvoSpaceItem *second = new KelvoSpaceItem(&a);
	std::string secondTag = second->tag();
	record.save(second, &a, kelvo::Torsions);
	EXPECT_EQ(record.load(&a, kelvo::Torsions), second);
	EXPECT_EQ(Item::itemForTag(firstTag), nullptr);

	// Records don't share items: saving the same entity and kind in another record neither
	// replaces nor frees the one held here.
	KelvoSpaceItem *elsewhere = new KelvoSpaceItem(&a);
	other.save(elsewhere, &a, kelvo::Torsions);
	EXPECT_EQ(record.load(&a, kelvo::Torsions), second);

	Metadata table;
	KeyValues row;
	row["instance"] = Value("x");
	row["colour"] = Value("red");
	table.addKeyValues(row, true);
	EXPECT_EQ(record.associatedMetadata(), nullptr);
	record.addAssociatedMetadata(&table);
	ASSERT_NE(record.associatedMetadata(), nullptr);
	EXPECT_EQ(record.associatedMetadata()->keys().count("colour"), 1u);

	// Clearing reaches only this record's item and table; the item in the other record survives.
	record.clear();
	EXPECT_EQ(Item::itemForTag(secondTag), nullptr);
	EXPECT_EQ(record.associatedMetadata(), nullptr);
	EXPECT_EQ(record.spaceCount(), 0u);
	EXPECT_EQ(other.spaceCount(), 1u);
}

TEST(KelvoSpaceItem, TheRootWritesOneRowPerMoleculeUnderASafeName)
{
	struct Case
	{
		std::string entity;
		kelvo::ConfType kind;
		std::string file;
	};
	// In the last two names every dot and slash turns into an underscore, so "../x" becomes "___x"
	// and the table lands in the working directory, not its parent.
	const Case cases[] = {
	    {"pentamer", kelvo::Torsions, "pentamer_torsions.csv"},
	    {"pentamer", kelvo::Positions, "pentamer_positions.csv"},
	    {"pentamer", kelvo::BFactors, "pentamer_bfactors.csv"},
	    {"../x", kelvo::Torsions, "___x_torsions.csv"},
	    {"a/b", kelvo::Torsions, "a_b_torsions.csv"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.entity + " " + c.file);
		PentamerSpace p("", c.entity);
		KelvoSpaceItem *root = p.space(c.kind);
		EXPECT_EQ(root->csvFilename(), c.file);
		EXPECT_TRUE(exists(c.file));
		// One header line and five molecules.
		EXPECT_EQ(lines_in(c.file), 6u);
		EXPECT_FALSE(exists("../x_torsions.csv"));
		EXPECT_EQ(root->displayName(), "All molecules in " + c.entity);
		EXPECT_EQ(root->view()->pointCount(), 5u);
		EXPECT_EQ(root->cluster()->rows(), 5u);
		EXPECT_FALSE(root->mustCluster());
	}
}

TEST(KelvoSpaceItem, RuleGroupsCoverTheMoleculesWithTheKeyAndRangesTheirEnds)
{
	PentamerSpace p;
	p.note("D", "ligand", "yes");
	p.note("E", "ligand", "no");
	p.note("F", "ligand", "");
	p.note("D", "temp", "100");
	p.note("E", "temp", "150");
	p.note("F", "temp", "200");
	p.note("G", "temp", "250");
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	// Building the root wrote its table. Removing it here lets the check further down prove that
	// no child group wrote it again.
	std::remove(root->csvFilename().c_str());

	Rule icon(Rule::ChangeIcon);
	icon.header = "ligand";
	icon.headervalue = "yes";
	// With assigned off the value itself is compared. D matches "yes"; the inverse takes the
	// molecules that have the key with another value, E's "no" and F's empty string, while G and H
	// lack the key and join neither group.
	icon.assigned = false;
	KelvoSpaceItem *group = root->branchFromRule(&icon, false);
	KelvoSpaceItem *inverse = root->branchFromRule(&icon, true);
	EXPECT_EQ(ids(group->data()->objects()),
	          std::vector<std::string>{p.polymer("D")->id()});
	EXPECT_EQ(ids(inverse->data()->objects()),
	          (std::vector<std::string>{p.polymer("F")->id(),
	                                    p.polymer("E")->id()}));
	EXPECT_EQ(inverse->title(), "NOT " + icon.exactDesc());

	// Assigned only: an empty value counts as none, so F joins the inverse
	// with the molecules that lack the key.
	icon.assigned = true;
	// Unlike the value groups above, which cover three molecules, these two split the whole space:
	// D and E against F, G and H.
	KelvoSpaceItem *any = root->branchFromRule(&icon, false);
	KelvoSpaceItem *none = root->branchFromRule(&icon, true);
	EXPECT_EQ(any->data()->objects().size(), 2u);
	EXPECT_EQ(none->data()->objects().size(), 3u);

	Rule colour(Rule::VaryColour);
	colour.header = "temp";
	// Both ends of the range count: E at 150, F at 200 and G at 250 are in, D at 100 is out, and H
	// has no value.
	KelvoSpaceItem *range = root->branchFromRuleRange(&colour, 150, 250);
	EXPECT_EQ(range->data()->objects().size(), 3u);
	EXPECT_EQ(range->title(), "temp from 150.0 to 250.0");
	EXPECT_EQ(range->displayName(), "temp from 150.0 to 250.0 (3)");

	// Selection is a state of the molecules, which the root reads when it makes a group: two
	// selected leave three for the inverse.
	p.polymer("D")->setSelected(true);
	p.polymer("H")->setSelected(true);
	KelvoSpaceItem *hand = root->makeGroupFromSelected(false);
	EXPECT_EQ(hand->displayName(), "hand selected (2)");
	EXPECT_EQ(hand->selectedCount(), 2u);
	EXPECT_EQ(root->makeGroupFromSelected(true)->displayName(),
	          "hand selected inverse (3)");
	EXPECT_EQ(hand->view()->pointCount(), 2u);
	EXPECT_EQ(hand->cluster()->rows(), 2u);

	// Children never write a table.
	EXPECT_FALSE(std::ifstream(root->csvFilename()).good());
	// Two value groups, two assigned groups, one range and two hand-made groups. The count has to
	// come before the empty group below, which is made from the same root.
	EXPECT_EQ(root->childCount(), 7u);

	// An empty group stays empty.
	colour.header = "absent";
	EXPECT_EQ(root->branchFromRuleRange(&colour, 0, 1)
	              ->data()->objects().size(), 0u);
}

TEST(KelvoSpaceItem, GroupsKeepTheReferenceAxesOnlyWithTheirReference)
{
	PentamerSpace p;
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	// D is the reference. The group of D and E therefore has axes, while the inverse, made of the
	// other three, has none.
	Axes *axes = root->createReference(p.polymer("D"));
	ASSERT_NE(axes, nullptr);
	EXPECT_EQ(root->axes(), axes);

	p.polymer("D")->setSelected(true);
	p.polymer("E")->setSelected(true);
	EXPECT_NE(root->makeGroupFromSelected(false)->axes(), nullptr);
	EXPECT_EQ(root->makeGroupFromSelected(true)->axes(), nullptr);

	root->deleteAxes();
	EXPECT_EQ(root->axes(), nullptr);
}

TEST(KelvoSpaceItem, DeletedChildrenGoAndTheirPurgedMoleculesLeaveEverySpace)
{
	PentamerSpace p;
	KelvoSpaceItem *root = p.space(kelvo::Torsions);
	p.polymer("D")->setSelected(true);
	p.polymer("E")->setSelected(true);
	KelvoSpaceItem *hand = root->makeGroupFromSelected(false);
	// A grandchild of the root holding the same two molecules, there to show that purging and
	// deleting go deeper than one level.
	KelvoSpaceItem *deeper = hand->makeGroupFromSelected(false);
	std::string tag = deeper->tag();

	// Called on the root, the purge works down the tree: the root drops from five molecules to
	// four and the grandchild from two to one. The root then asks to be clustered again, as its
	// molecules have changed.
	root->purgeHasMetadata(p.polymer("E"));
	EXPECT_EQ(root->data()->objects().size(), 4u);
	EXPECT_EQ(deeper->data()->objects().size(), 1u);
	EXPECT_TRUE(root->mustCluster());

	// Deleting the group takes its own child along, so deeper must not be touched after this; the
	// tag saved earlier is used instead.
	hand->buttonPressed("delete", nullptr);
	EXPECT_EQ(Item::itemForTag(tag), nullptr);
	EXPECT_EQ(root->childCount(), 0u);

	// The root offers nothing to delete.
	root->buttonPressed("delete", nullptr);
	EXPECT_FALSE(root->isDeleted());
}
