// drovenel's metadata scenes on 1tii's B pentamer with a table of
// temperatures and ligands: the metadata summary exports its table as CSV
// in place of its table views, and the B-factor plot, the rule editor and
// the icon options choose their keys and values from the entity they work
// on. The B-factor plot reads each residue's CA.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "../e2e/toxin_steps.h"
#include "core/data/Metadata.h"
#include "core/entities/Entity.h"
#include "core/entities/Instance.h"
#include "core/utils/PCA.h"
#include "earlier/HeaderChoosers.h"
#include "earlier/MetadataView.h"
#include "earlier/edition.h"
#include "kelvo_session.h"
#include "scenes/kspace/BFactors.h"

namespace
{
	std::string contents(const std::string &path)
	{
		std::ifstream in(path);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	template <class T>
	T *shown(e2e::Session &s)
	{
		return dynamic_cast<T *>(s.scene());
	}
}

TEST(DrovenelData, TheSummaryExportsAndTheChoosersFillFromTheEntity)
{
	install_earlier_edition();
	{
		std::string folder = toxin_steps::notes_folder("drovenel_data");
		e2e::Session s({"load=1tii.pdb", "add=notes.csv"}, {"1tii.pdb"}, folder);
		toxin_steps::open_toxin_hub(s);
		if (HasFatalFailure())
		{
			remove_earlier_edition();
			return;
		}

		// The summary: "Export" where "View data" stood.
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.press("metadata"));
		ASSERT_TRUE(s.waitForTitle("Metadata summary - master"));
		ASSERT_NE(shown<earlier::MetadataView>(s), nullptr);
		EXPECT_EQ(s.button("view"), nullptr);
		EXPECT_EQ(s.button("copy_csv"), nullptr);
		ASSERT_TRUE(s.press("export"));
		ASSERT_TRUE(s.waitForDialog("File name to save to:"));
		s.typeText("master.csv");
		s.key(SDLK_RETURN);
		ASSERT_TRUE(s.waitForDialog("Exported file"));
		EXPECT_EQ(contents(folder + "/master.csv"), Metadata::master()->asCSV());
		EXPECT_NE(contents(folder + "/master.csv").find("1tii_G"), std::string::npos);
		closeMessage(s);
		// Its key list is as in kelvo.
		ASSERT_TRUE(s.press("headers"));
		ASSERT_TRUE(s.waitForTitle("Choose header"));
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Metadata summary - master"));
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.press("entities"));
		ASSERT_TRUE(s.press("entity_toxin"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));

		// The B-factor plot's keys: the entity's, counted per molecule.
		ASSERT_TRUE(s.press("second_page"));
		ASSERT_TRUE(s.press("b_factors"));
		ASSERT_TRUE(s.waitForTitle("B factor plot"));
		BFactors *plot = shown<BFactors>(s);
		ASSERT_NE(plot, nullptr);
		ASSERT_TRUE(s.press("choose_header"));
		ASSERT_TRUE(s.waitForTitle("Choose header"));
		earlier::ChooseHeader *keys = shown<earlier::ChooseHeader>(s);
		ASSERT_NE(keys, nullptr);
		ASSERT_NE(keys->entity(), nullptr);
		EXPECT_EQ(keys->entity()->name(), "toxin");
		const std::vector<std::string> &names = keys->keys();
		auto at = std::find(names.begin(), names.end(), "temperature");
		ASSERT_NE(at, names.end());
		EXPECT_EQ(keys->counts()[at - names.begin()], "5");
		EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
		ASSERT_TRUE(s.press("temperature"));
		ASSERT_TRUE(s.waitForTitle("B factor plot"));
		ASSERT_TRUE(s.press("recalculate"));
		ASSERT_TRUE(s.waitUntil([&] { return plot->plot() != nullptr; }, 60000));
		ASSERT_TRUE(s.waitUntil([&] { return !plot->busy(); }, 60000));

		// Each labelled cell is its residue's CA over 120.
		PCA::Matrix m = plot->matrix();
		std::vector<BFactors::Label> labels = plot->labels();
		size_t compared = 0;
		for (int j = 0; j < m.cols; j++)
		{
			for (int k = 0; k < m.rows; k++)
			{
				const BFactors::Label &label = labels[j * m.rows + k];
				if (label.first == nullptr)
				{
					continue;
				}
				const std::string &desc = label.second;
				EXPECT_EQ(desc.substr(desc.size() - 3), ":CA") << desc;
				compared++;
			}
		}
		EXPECT_GT(compared, 5u * 90);
		PCA::freeMatrix(&m);
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitForTitle("Entity - toxin"));
		ASSERT_TRUE(s.press("first_page"));

		// The rule editor and the icon options: the entity's keys and the
		// values its molecules' rows hold.
		toxin_steps::open_positions(s);
		ASSERT_TRUE(s.press("rules"));
		ASSERT_TRUE(s.waitForTitle("Rule list"));
		EXPECT_TRUE(s.showsText("OK"));
		ASSERT_TRUE(s.press("add"));
		ASSERT_TRUE(s.waitForTitle("Add new rule"));
		ASSERT_TRUE(s.press("change_icon"));
		ASSERT_TRUE(s.press("header"));
		ASSERT_TRUE(s.waitForTitle("Choose header"));
		keys = shown<earlier::ChooseHeader>(s);
		ASSERT_NE(keys, nullptr);
		ASSERT_NE(keys->entity(), nullptr);
		EXPECT_EQ(keys->entity()->name(), "toxin");
		ASSERT_TRUE(s.press("ligand"));
		ASSERT_TRUE(s.waitForTitle("Add new rule"));
		ASSERT_TRUE(s.press("options"));
		ASSERT_TRUE(s.waitForTitle("Change icon options (ligand)"));
		ASSERT_TRUE(s.press("header_value"));
		ASSERT_TRUE(s.waitForTitle("Choose header value"));
		earlier::ChooseHeaderValue *values = shown<earlier::ChooseHeaderValue>(s);
		ASSERT_NE(values, nullptr);
		ASSERT_NE(values->entity(), nullptr);
		EXPECT_EQ(values->entity()->name(), "toxin");
		// Each value found is printed, one line each: ATP twice.
		const std::vector<std::string> lines = s.lines();
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "ATP"), 2);
		ASSERT_TRUE(s.press("?ATP"));
		ASSERT_TRUE(s.waitForTitle("Change icon options (ligand)"));
		EXPECT_TRUE(s.showsText("ATP"));
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.press("create"));
		ASSERT_TRUE(s.waitForTitle("Rule list"));
		// "OK" goes back.
		ASSERT_TRUE(s.press("back"));
		ASSERT_TRUE(s.waitUntil([&] {
			return toxin_steps::rules_space_of(s) != nullptr;
		}));
		quitProgram(s);
	}
	remove_earlier_edition();
}
