/*
 * Checks how a model and its instances look up metadata, hand torsion and B-factor rows to tables,
 * tick a progressor and open reflection data. The two Instance tests build on one fixture, which
 * registers the entity, populates the model and installs the lookup that leads from a name to that
 * model. Small recording tables receive what an instance adds, and the results are compared with
 * values taken straight from the loaded atoms. Lookup, master table and ticker are set by static
 * calls that outlast a test, so they are set back to null.
 */
#include "models_fixtures.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/Chain.h"
#include "core/atoms/Parameter.h"
#include "core/data/Metadata.h"
#include "core/data/RAFloats.h"
#include "core/data/RTAngles.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/Progressor.h"
#include "core/entities/ResidueTorsion.h"
#include "core/files/File.h"
#include "maps/Diffraction.h"

#include <gemmi/mtz.hpp>
#include <gemmi/symmetry.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

// Ubiquitin: one polymer and its waters as ligands.
struct Ubiquitin
{
	EntityRegistry entities;
	Model model = Model::autoModel(data_file("1ubi.pdb"));

	Ubiquitin()
	{
		entities.add("ubiquitin", Structure("1ubi.pdb").letters("A"));
		populate(model, {{"A", "ubiquitin"}});
		// The lambda keeps the address of the member, so the fixture must stay where it was built:
		// a copy or move would leave the lookup pointing at the old model.
		Model *m = &model;
		Model::setLookup([m](const std::string &name)
		{
			return name == "1ubi" ? m : nullptr;
		});
	}
	// Without this the static lookup would still return the destroyed model to a later test.
	~Ubiquitin() { Model::setLookup(nullptr); }
};

KeyValues row(std::initializer_list<std::pair<const std::string, Value>> cells)
{
	return KeyValues(cells);
}

// Stand-ins with the two calls instances make of torsion and B-factor
// tables.
struct TorsionTable
{
	// Filled by the test before the table is handed over: its entries say which torsions are
	// wanted, and NaN marks a value not yet known.
	RTAngles empty;
	std::vector<std::pair<std::string, RTAngles>> rows;
	RTAngles &emptyAngles(bool) { return empty; }
	void addMetadataArray(HasMetadata *object, RTAngles angles)
	{
		rows.emplace_back(object->id(), angles);
	}
};

struct BFactorTable
{
	RAFloats empty;
	std::vector<std::pair<std::string, std::vector<DataFloat>>> rows;
	RAFloats &emptyBFactors(bool) { return empty; }
	void addMetadataArray(HasMetadata *object, std::vector<DataFloat> values)
	{
		rows.emplace_back(object->id(), values);
	}
};

// Degrees apart on the circle.
double angle_gap(double a, double b)
{
	// Angles of 179 and -179 differ by 358, and the shorter way round is 360 - 358 = 2.
	double d = std::fmod(std::fabs(a - b), 360.0);
	return std::min(d, 360.0 - d);
}

}

TEST(Instance, MetadataIsItsModelsRowUnderItsOwn)
{
	Ubiquitin ubi;
	Model &m = ubi.model;
	Polymer &p = m.polymers().front();
	Ligand &water = m.ligands().front();

	Metadata table;
	table.addKeyValues(row({{"model", "1ubi"}, {"resolution", "1.8"},
	                        {"temperature", "100"}}), false);
	table.addKeyValues(row({{"molecule", "1ubi_A"}, {"temperature", "293"}}),
	                   false);

	// Read through the interface data sets and rules use.
	HasMetadata *objects[] = {&p, &water, &m};
	// The polymer's own row gives 293 and hides the model's 100, while the resolution it lacks
	// still comes from the model's row. The water and the model have no other row than that one.
	const char *temperatures[] = {"293", "100", "100"};
	for (int i = 0; i < 3; i++)
	{
		KeyValues values = objects[i]->metadata(&table);
		EXPECT_EQ(values["resolution"].text, "1.8") << objects[i]->id();
		EXPECT_EQ(values["temperature"].text, temperatures[i]) << objects[i]->id();
		EXPECT_FALSE(objects[i]->metadata(nullptr).count("resolution"));
	}
	EXPECT_TRUE(p.displayable());
	EXPECT_FALSE(static_cast<HasMetadata *>(&m)->displayable());
	EXPECT_EQ(static_cast<HasMetadata *>(&m)->id(), "1ubi");

	// A model known only by its file name still finds its row, and a
	// null table means the master one.
	Metadata byFile;
	byFile.addKeyValues(row({{"filename", data_file("1ubi.pdb")},
	                         {"ph", "7.5"}}), false);
	Metadata::setMaster(&byFile);
	EXPECT_EQ(m.metadata(nullptr)["ph"].text, "7.5");
	EXPECT_EQ(p.metadata(nullptr)["ph"].text, "7.5");

	// Rows instances make reach the master table when nobody installed a
	// sink of their own.
	// A figure of an earlier refinement gives way to the fresh one, also
	// once the table is indexed afresh.
	byFile.addKeyValues(row({{"molecule", "1ubi_A"}, {"rmsd", "9.999"}}),
	                    true);
	p.updateRmsdMetadata();
	const KeyValues *rmsd = byFile.valuesForInstance("1ubi_A");
	ASSERT_NE(rmsd, nullptr);
	ASSERT_TRUE(rmsd->count("rmsd"));
	// The fresh figure isn't known here, so the planted 9.999 serves as a marker that has to be
	// gone.
	EXPECT_NE(rmsd->at("rmsd").text, "9.999");
	byFile.housekeeping();
	EXPECT_NE(byFile.valuesForInstance("1ubi_A")->at("rmsd").text, "9.999");
	EXPECT_EQ(p.metadata(nullptr).at("ph").text, "7.5");
	// The master table is held by address and has to be cleared before byFile goes out of scope.
	Metadata::setMaster(nullptr);
	EXPECT_TRUE(p.metadata(nullptr).empty());
	EXPECT_EQ(m.loadCount(), 0);
}

TEST(Instance, AddsItsTorsionAndBFactorRowsToTables)
{
	Ubiquitin ubi;
	Model &m = ubi.model;
	Polymer &p = m.polymers().front();

	TorsionTable torsions;
	for (const ResidueTorsion &rt : p.residueTorsionList())
	{
		torsions.empty.addResidueTorsion(rt, Angular(NAN));
	}
	ASSERT_GT(torsions.empty.size(), 300u);
	// Without extracted angles no row is added at all, not even one full of NaN.
	p.addTorsionsToGroup(torsions, kelvo::TorsionAngle);
	EXPECT_TRUE(torsions.rows.empty()); // never refined

	m.load(Model::Full);
	// Needs loaded atoms, and the load is kept until the comparison is done because the parameters
	// below belong to those atoms.
	p.extractTorsionAngles(m.currentAtoms(), false);
	p.addTorsionsToGroup(torsions, kelvo::TorsionAngle);
	ASSERT_EQ(torsions.rows.size(), 1u);
	EXPECT_EQ(torsions.rows[0].first, "1ubi_A");
	const RTAngles &angles = torsions.rows[0].second;
	size_t matched = 0;
	std::vector<std::string> missing;
	for (Parameter *param : m.currentAtoms()->chain("A")->parameters())
	{
		if (!param->isTorsion())
		{
			continue;
		}
		double v = p.valueForTorsionFromList(param, angles);
		if (!std::isfinite(v))
		{
			missing.push_back(param->residueId().as_string() + ":" + param->desc());
			continue;
		}
		EXPECT_LT(angle_gap(v, param->empiricalMeasurement()), 1e-3) << param->desc();
		matched++;
	}
	EXPECT_GT(matched, 300u);
	EXPECT_EQ(missing, std::vector<std::string>{});

	// Every atom's B factor over the mean, and NaN for an atom it lacks.
	std::vector<float> expected;
	double sum = 0;
	for (Atom *a : p.currentAtoms()->atomVector())
	{
		// The values are copied now, since the atoms are freed before the rows are made.
		expected.push_back(a->initialBFactor());
		sum += a->initialBFactor();
	}
	double mean = sum / expected.size();
	BFactorTable bfactors;
	for (Atom *a : p.currentAtoms()->atomVector())
	{
		Atom3DPosition h(p.equivalentMaster(a->residueId()), a->atomName());
		h._entityName = "ubiquitin";
		bfactors.empty.addAtom3DPosition(h, DataFloat(NAN));
	}
	// Placed last, so its value is the extra one at the back that has to stay NaN.
	Atom3DPosition absent(p.equivalentMaster(ResidueId(1)), "XX");
	absent._entityName = "ubiquitin";
	bfactors.empty.addAtom3DPosition(absent, DataFloat(NAN));
	EXPECT_TRUE(m.unload());

	// The atoms were freed just above, so the call has to take a load itself, and the count of 0
	// shows that it gave it back.
	p.addBFactorsToGroup(bfactors);
	EXPECT_EQ(m.loadCount(), 0);
	ASSERT_EQ(bfactors.rows.size(), 1u);
	const std::vector<DataFloat> &values = bfactors.rows[0].second;
	ASSERT_EQ(values.size(), expected.size() + 1);
	for (size_t i = 0; i < expected.size(); i++)
	{
		EXPECT_NEAR(values[i].value, expected[i] / mean, 1e-5) << i;
	}
	EXPECT_TRUE(std::isnan(values.back().value));
}

TEST(Model, TicksTheProgressorThatCountsModels)
{
	Progressor models;
	Model m = Model::autoModel("1abc.pdb");
	m.clickTicker(); // nobody counts yet
	Model::setTicker(&models);
	m.clickTicker();
	m.clickTicker();
	Model::setTicker(nullptr);
	m.clickTicker();
	// Of four clicks, the two made while the ticker was set count.
	EXPECT_EQ(models.tickCount(), 2);
}

TEST(Model, ReadsItsDiffractionDataOrAnswersNull)
{
	WorkingFolder folder("diffraction");
	// With true, gemmi starts the file with H, K and L columns, so FP and SIGFP bring a row to
	// five values.
	gemmi::Mtz mtz(true);
	mtz.spacegroup = gemmi::find_spacegroup_by_name("P 1");
	mtz.spacegroup_name = mtz.spacegroup->hm;
	mtz.set_cell_for_all(gemmi::UnitCell(30, 32, 34, 90, 90, 90));
	mtz.add_dataset("small");
	mtz.add_column("FP", 'F', -1, -1, false);
	mtz.add_column("SIGFP", 'Q', -1, -1, false);
	std::vector<float> data;
	size_t reflections = 0;
	for (int h = -3; h <= 3; h++)
		for (int k = -3; k <= 3; k++)
			for (int l = 0; l <= 3; l++)
			{
				if (h == 0 && k == 0 && l == 0) continue;
				// The amplitude stays positive: the lowest sum, at h = k = -3 and l = 0, gives 4.
				data.insert(data.end(), {float(h), float(k), float(l),
				                         float(10 + h + k + l), 1.f});
				reflections++;
			}
	mtz.set_data(data.data(), data.size());
	mtz.write_to_file("small.mtz");
	{
		std::ofstream garbage("garbage.mtz");
		garbage << "not reflections\n";
	}

	Model m = Model::autoModel(data_file("1ubi.pdb"));
	EXPECT_EQ(m.getDiffraction(), nullptr); // no data file
	// The first doesn't exist, the second exists but holds no reflections, and the third has a
	// different extension and doesn't exist either.
	const char *none[] = {"absent.mtz", "garbage.mtz", "notes.xyz"};
	for (const char *name : none)
	{
		EXPECT_EQ(m.getDiffraction(name), nullptr) << name;
	}
	EXPECT_EQ(m.getDiffraction(data_file("1ubi.pdb")), nullptr);

	m.setDataFile("small.mtz");
	std::unique_ptr<File> file = m.reflectionFile();
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->reflections().size(), reflections);
	// The raw pointer returned is owned by the caller, hence the wrapper.
	std::unique_ptr<Diffraction> grid(m.getDiffraction());
	ASSERT_NE(grid, nullptr);
	// Indices from -3 to 3 need at least seven grid points along h.
	EXPECT_GE(grid->nx(), 7);
	EXPECT_EQ(m.loadCount(), 0);
}
