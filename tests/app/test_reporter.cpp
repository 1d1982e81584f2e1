// The text report, line by line, for an empty environment and one with
// entities, models, refined and unrefined chains.
#include <sstream>

#include <gtest/gtest.h>

#include "app/Reporter.h"

namespace
{
	// The reporter writes to the stream it is given, so the whole report can be compared as one
	// string, blank lines and spaces included.
	std::string reportOf(const ReportData &data)
	{
		std::ostringstream out;
		Reporter r(data, out);
		r.report();
		return out.str();
	}
}

TEST(Reporter, AnEmptyEnvironmentGivesBothHeadingsAndZeroCounts)
{
	ReportData data;
	data.userDir = "/data/user";
	EXPECT_EQ(reportOf(data), "Reading data from: /data/user\n\n"
	                          "ENTITIES\n========\nNo. of entities: 0\n\n"
	                          "MODELS\n======\nNo. of models: 0\n"
	                          "[R: refined, NR: not refined]\n\n");
}

TEST(Reporter, ListsEntitiesWithTheirModelsAndModelsWithTheirChains)
{
	ReportData data;
	ReportEntity hiv;
	hiv.name = "HIV protease";
	hiv.hasSequence = true;
	hiv.sequence = "PQITLWQRPLVTIKIGGQ";
	// Each pair is a model's name and its number of molecules; a model with 0 molecules is still
	// listed.
	hiv.models = {{"1hpv", 2}, {"1tii", 0}};
	ReportEntity toxin;
	toxin.name = "toxin";
	// Without a sequence both the residue count and the sequence line are left out, not shown as
	// zero or empty.
	toxin.hasSequence = false;
	data.entities = {hiv, toxin};

	ReportModel a;
	a.name = "1hpv";
	// perEntity runs in step with data.entities: the first list holds the chains of HIV protease,
	// the second those of toxin. An empty list still gives its line.
	a.perEntity = {{{"A", true}, {"B", false}, {"C", true}}, {}};
	ReportModel b;
	b.name = "1tii";
	b.perEntity = {{}, {{"D", false}}};
	data.models = {a, b};

	// The 18 residues are counted from the sequence's letters. Entity lines without chains keep
	// the space after the colon.
	EXPECT_EQ(reportOf(data),
	          "ENTITIES\n========\nNo. of entities: 2\n"
	          "Entity 0: HIV protease\n"
	          "    No. of residues: 18\n"
	          "    Sequence: PQITLWQRPLVTIKIGGQ\n"
	          "    No. of models: 2\n"
	          "    Models: [index, name, no. of molecules]\n"
	          "        Model 0: 1hpv (2)\n"
	          "        Model 1: 1tii (0)\n"
	          "\n"
	          "Entity 1: toxin\n"
	          "    No. of models: 0\n"
	          "    Models: [index, name, no. of molecules]\n"
	          "\n"
	          "\n"
	          "MODELS\n======\nNo. of models: 2\n"
	          "[R: refined, NR: not refined]\n"
	          "Model 0: 1hpv\n"
	          "    Entity 0 (HIV protease): A [R], B [NR], C [R]\n"
	          "    Entity 1 (toxin): \n"
	          "Model 1: 1tii\n"
	          "    Entity 0 (HIV protease): \n"
	          "    Entity 1 (toxin): D [NR]\n"
	          "\n");
}
