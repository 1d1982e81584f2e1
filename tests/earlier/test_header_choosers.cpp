// The earlier edition's header choosers filled from an entity by name:
// the keys of its molecules' rows with their counts, and a header's values
// from its models' rows before its instances'.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "earlier_fixtures.h"
#include "core/data/Rule.h"
#include "earlier/HeaderChoosers.h"

namespace
{
	void addRow(const std::string &idKey, const std::string &id,
	            const std::string &key, const std::string &value)
	{
		KeyValues row;
		row[idKey] = Value(id);
		row[key] = Value(value);
		Metadata::master()->addKeyValues(row, true);
	}
}

TEST(EarlierHeaderChoosers, FillFromTheNamedEntity)
{
	KeptEntityManager kept;
	PentamerSpace p("", "choosers");
	Metadata master;
	Metadata *before = Metadata::master();
	Metadata::setMaster(&master);
	addRow("model", p.model.name(), "ehc_both", "from model");
	addRow("model", p.model.name(), "ehc_model", "model only");
	for (const char *chain : {"D", "E", "F"})
	{
		addRow("instance", p.polymer(chain)->id(), "ehc_both",
		       std::string("chain ") + chain);
		addRow("instance", p.polymer(chain)->id(), "ehc_instance",
		       chain[0] == 'F' ? "odd" : "even");
	}

	// Keys and counts of the instances' rows; an unknown entity adds none.
	struct KeyCase
	{
		const char *entity;
		const char *key;
		const char *count; // nullptr: not listed
	};
	const KeyCase keyCases[] = {
		{"nobody", "ehc_instance", nullptr},
		{"choosers", "ehc_instance", "3"},
	};
	for (const KeyCase &c : keyCases)
	{
		earlier::ChooseHeader chooser(nullptr, true);
		chooser.setEntity(c.entity);
		std::string count;
		for (size_t i = 0; i < chooser.keys().size(); i++)
		{
			if (chooser.keys()[i] == c.key)
			{
				count = chooser.counts()[i];
			}
		}
		if (c.count == nullptr)
		{
			EXPECT_TRUE(chooser.keys().empty()) << c.entity;
			EXPECT_EQ(chooser.entity(), nullptr);
		}
		else
		{
			EXPECT_EQ(count, c.count) << c.entity << " " << c.key;
			EXPECT_TRUE(std::is_sorted(chooser.keys().begin(),
			                           chooser.keys().end()));
		}
	}

	// Model rows first; instances only when no model row holds the header.
	struct ValueCase
	{
		const char *entity;
		const char *header;
		std::vector<std::string> values, counts;
	};
	const ValueCase valueCases[] = {
		{"choosers", "ehc_both", {"from model"}, {"1"}},
		{"choosers", "ehc_model", {"model only"}, {"1"}},
		{"choosers", "ehc_instance", {"even", "odd"}, {"2", "1"}},
		{"choosers", "ehc_absent", {}, {}},
		{"nobody", "ehc_both", {}, {}},
	};
	for (const ValueCase &c : valueCases)
	{
		Rule rule(Rule::ChangeIcon);
		rule.header = c.header;
		earlier::ChooseHeaderValue chooser(nullptr, rule);
		chooser.setEntity(c.entity);
		EXPECT_EQ(chooser.values(), c.values) << c.entity << " " << c.header;
		EXPECT_EQ(chooser.counts(), c.counts) << c.entity << " " << c.header;
	}
	Metadata::setMaster(before);
}
