/*
 * Checks a table in which each row of values belongs to an object with metadata, and where the
 * object list and the rows have to stay in the same order. Adding, purging and narrowing to a
 * white list change both together, while key lookups go through each object's metadata. Rows can
 * also be put in groups that are averaged separately. A fixture supplies four molecules with
 * simple values, and a minimal instance type shows that instances and other objects can share one
 * table.
 */
#include "core/data/DataFloat.h"
#include "core/data/ObjectTypedData.h"
#include "core/entities/Instance.h"
#include "Column.h"
#include "molecules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace
{
struct Set : public ObjectTypedData<DataFloat, Column>
{
	Set() : ObjectTypedData<DataFloat, Column>(1) { addHeaders({"v"}); }
	std::string csvFirstLine() override { return "id,v"; }
};

struct FakeInstance : public Instance
{
	FakeInstance(std::string n, Metadata *t) : name(std::move(n)), table(t) {}

	std::string name;
	Metadata *table;
	std::string id() const override { return name; }
	KeyValues metadata(Metadata *source) const override
	{
		// A given source takes precedence over the instance's own table; with neither, the
		// metadata are empty.
		Metadata *from = source ? source : table;
		return from ? from->rowForInstance(name, "", "") : KeyValues();
	}

	Entity *entity() override { return nullptr; }
	Residue *equivalentMaster(const ResidueId &) override { return nullptr; }
	Residue *equivalentLocal(Residue *) override { return nullptr; }
	Residue *localForLocalId(const ResidueId &) override { return nullptr; }
	bool hasSequence() const override { return true; }
	Residue *localResidueForResidueTorsion(const ResidueTorsion &) override
	{
		return nullptr;
	}
	void load() override {}
	void unload() override {}
	AtomGroup *currentAtoms() override { return nullptr; }
};

std::vector<std::string> row_names(const Set &set)
{
	std::vector<std::string> names;
	for (const auto &e : set.entries)
	{
		names.push_back(e.name);
	}
	return names;
}

std::vector<std::string> object_ids(const Set &set)
{
	std::vector<std::string> ids;
	for (const HasMetadata *o : set.objects())
	{
		ids.push_back(o->id());
	}
	return ids;
}

// Four molecules a, b, c, d with the values 1, 2, 10 and 20.
struct FourMolecules : public ::testing::Test
{
	FourMolecules()
	{
		table.addKeyValues(molecule_row("a", "res", "1.5"), true);
		table.addKeyValues(molecule_row("b", "res", "2.5"), true);
		table.addKeyValues(molecule_row("c", "res", "high"), true);
		float v = 1;
		for (Molecule *m : {&a, &b, &c, &d})
		{
			set.addMetadataArray(m, {DataFloat(v)});
			// Steps through 1, 2, 10 and 20 as the loop goes. d has a value but no row in the
			// metadata table, which the key test relies on.
			v = (v == 1) ? 2 : (v == 2 ? 10 : 20);
		}
	}

	// The molecules point to the table and the set to the molecules, so this order destroys each
	// before what it points to.
	Metadata table;
	Molecule a{"a", &table}, b{"b", &table}, c{"c", &table}, d{"d", &table};
	Set set;
};
}

TEST_F(FourMolecules, KeepsObjectsAndRowsInStep)
{
	EXPECT_EQ(object_ids(set), (std::vector<std::string>{"a", "b", "c", "d"}));
	EXPECT_EQ(row_names(set), object_ids(set));

	Molecule e("e", &table);
	// Two values for a table of one column are refused, and neither the object nor a row may be
	// left behind.
	EXPECT_THROW(set.addMetadataArray(&e, {DataFloat(1), DataFloat(2)}),
	             std::runtime_error);
	EXPECT_EQ(set.objects().size(), 4u);
	EXPECT_EQ(set.vectorCount(), 4u);

	EXPECT_FALSE(set.purgeObject(&e));
	EXPECT_TRUE(set.purgeObject(&b));
	EXPECT_EQ(object_ids(set), (std::vector<std::string>{"a", "c", "d"}));
	EXPECT_EQ(row_names(set), object_ids(set));
	// Row 1 was b's and is now c's, with 10.
	EXPECT_FLOAT_EQ(set.entries[1].values[0], 10);
}

TEST_F(FourMolecules, GivesNumbersForAKeyFromEachDefaultRow)
{
	std::vector<float> res = set.numbersForKey("res");
	ASSERT_EQ(res.size(), 4u);
	EXPECT_FLOAT_EQ(res[0], 1.5f);
	EXPECT_FLOAT_EQ(res[1], 2.5f);
	EXPECT_FLOAT_EQ(res[2], 0.f) << "a text gives its number, 0";
	EXPECT_TRUE(std::isnan(res[3]));

	// An unknown key gives one not-a-number per object rather than a shorter list.
	for (float f : set.numbersForKey("absent"))
	{
		EXPECT_TRUE(std::isnan(f));
	}
	EXPECT_EQ(set.numbersForKey("absent").size(), 4u);
}

TEST_F(FourMolecules, NarrowsToAWhiteList)
{
	Molecule stranger("x", &table);

	// An empty list leaves the set alone, whereas a list with only strangers, as at the end,
	// empties it.
	set.setWhiteList(std::vector<HasMetadata *>{});
	EXPECT_EQ(set.objects().size(), 4u);

	set.setSeparateAverage({&a});
	set.setWhiteList(std::vector<HasMetadata *>{&d, &b, &stranger, &d});
	// The set's own order is kept, and the repeated d and the stranger have no effect; the group
	// made before is dropped.
	EXPECT_EQ(object_ids(set), (std::vector<std::string>{"b", "d"}));
	EXPECT_EQ(row_names(set), object_ids(set));
	EXPECT_EQ(set.numGroups(), 0);

	set.setWhiteList(std::vector<HasMetadata *>{&stranger});
	EXPECT_TRUE(set.objects().empty());
	EXPECT_EQ(set.vectorCount(), 0u);
}

TEST_F(FourMolecules, MakesSeparateAverageGroups)
{
	set.setSeparateAverage({});
	EXPECT_EQ(set.numGroups(), 0);
	EXPECT_EQ(set.groups.size(), 4u);

	set.setSeparateAverage({&c, &d});
	// a and b average 1.5, c and d average 15, so the differences are 1-1.5 = -0.5, 0.5, 10-15 =
	// -5 and 5.
	set.findDifferences();
	// Differences from the average of each row's own group.
	std::vector<float> expected = {-0.5, 0.5, -5, 5};
	for (size_t i = 0; i < 4; i++)
	{
		EXPECT_FLOAT_EQ(set.entries[i].differences[0], expected[i]);
	}

	set.setSeparateAverage({&b, &c});
	EXPECT_EQ(set.numGroups(), 2);
	// The earlier group is kept: c moves from group 1 to the new group 2 with b, d stays in 1, and
	// a stays in 0, which numGroups does not count.
	EXPECT_EQ(set.groups, (std::vector<int>{0, 2, 2, 1}));

	set.purgeObject(&a);
	EXPECT_EQ(set.numGroups(), 0);

	set.setSeparateAverage({&b});
	set.clearAverages();
	EXPECT_EQ(set.numGroups(), 0);
}

TEST_F(FourMolecules, CopiesWorkOnTheirOwnTable)
{
	int menus = 0, requests = 0;
	std::unique_ptr<Set> source(new Set(set));
	source->editMenuHook = [&](Axes *, Menu *) { menus++; };
	source->requestHook = [&](Axes *, const std::string &) { requests++; };

	Set copy(*source);
	Set assigned;
	assigned = *source;

	// A copy starts with empty hooks; an assignment takes them.
	copy.editMenu(nullptr, nullptr);
	copy.doRequest(nullptr, "flip");
	EXPECT_EQ(menus + requests, 0);
	assigned.editMenu(nullptr, nullptr);
	assigned.doRequest(nullptr, "flip");
	EXPECT_EQ(menus, 1);
	EXPECT_EQ(requests, 1);

	// Rows leave the copy's table, not the source's.
	EXPECT_TRUE(copy.purgeObject(&b));
	assigned.setWhiteList(std::vector<HasMetadata *>{&a});
	EXPECT_EQ(source->vectorCount(), 4u);
	EXPECT_EQ(row_names(*source), object_ids(*source));
	EXPECT_EQ(row_names(copy), (std::vector<std::string>{"a", "c", "d"}));
	EXPECT_EQ(row_names(assigned), (std::vector<std::string>{"a"}));

	// copy must now manage without the source. It holds 1, 10 and 20; with c set apart, a and d
	// average 10.5, and a differs by 1-10.5 = -9.5.
	source.reset();
	copy.setSeparateAverage({&c});
	EXPECT_EQ(copy.numGroups(), 1);
	EXPECT_EQ(copy.groups.size(), 3u);
	copy.findDifferences();
	EXPECT_FLOAT_EQ(copy.entries[0].differences[0], -9.5f);
}

TEST_F(FourMolecules, TellsPathEndsInstancesAndWritesItsTable)
{
	Molecule stranger("x", &table);
	EXPECT_TRUE(set.coversPath(&a, &d));
	EXPECT_FALSE(set.coversPath(&a, &stranger));
	EXPECT_FALSE(set.coversPath(&stranger, &a));

	FakeInstance i1("i1", &table), i2("i2", &table);
	set.addMetadataArray(&i1, {DataFloat(3)});
	set.addMetadataArray(&i2, {DataFloat(4)});
	std::vector<Instance *> instances = set.asInstances();
	// A molecule that is no instance leaves a null in its place, so indices match the rows and i1
	// is found at 4.
	ASSERT_EQ(instances.size(), 6u);
	EXPECT_EQ(instances[0], nullptr) << "a molecule that is no instance";
	EXPECT_EQ(instances[4], static_cast<Instance *>(&i1));

	set.setWhiteList(std::vector<Instance *>{&i2});
	EXPECT_EQ(object_ids(set), (std::vector<std::string>{"i2"}));

	std::string path = ::testing::TempDir() + "/kelvo_set_"
	                   + std::to_string(getpid()) + ".csv";
	set.write_data(path);
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	// The first line comes from the column headers and not from csvFirstLine, which would give
	// "id,v".
	EXPECT_EQ(text.str(), ",v,\ni2,4,\n");
	std::remove(path.c_str());
}
