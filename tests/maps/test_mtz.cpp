// Reflection data made with gemmi from a real structure, read back through
// the MTZ reader, turned into maps and compared with gemmi's own results.
#include "core/files/MtzFile.h"
#include "maps/ArbitraryMap.h"
#include "maps/Diffraction.h"
#include "maps/RefList.h"
#include "maps/file_reflections.h"

#include <gtest/gtest.h>

// The bundled FFT's vector path asks aligned_alloc for sizes that are not
// multiples of the alignment, which AddressSanitizer refuses.
#define POCKETFFT_NO_VECTORS
#include <gemmi/fourier.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/mtz.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/sfcalc.hpp>
#include <gemmi/symmetry.hpp>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// In angstroms. It bounds both the index ranges and the spacings of the calculated reflections.
const double resolution_limit = 2.0;

// One calculated reflection, kept as the truth that the reader is compared with. The phase is in
// degrees, and a flag of 0 puts the reflection in the free set.
struct Row
{
	int h, k, l;
	float fp, sigfp, phi, flag;
};

// A folder of this process alone. A name made from the process id is not
// enough: test runs in other sandboxes share /tmp under their own process
// ids, and one run's tear-down removed the file another was reading.
fs::path scratch_dir()
{
	static fs::path dir = []()
	{
		std::string pattern = (fs::temp_directory_path() / "kelvo_maps_XXXXXX").string();
		if (mkdtemp(pattern.data()) == nullptr)
		{
			throw std::runtime_error("Cannot make a scratch folder under " + pattern);
		}
		return fs::path(pattern);
	}();
	// The suite's tear-down removes the folder while the static path lives on, so a repeated run
	// in the same process needs it made again.
	fs::create_directories(dir);
	return dir;
}

// Structure factors of the whole cell: each symmetry operation's copy of
// the model adds exp(2 pi i h.t) F_model(hR).
std::vector<Row> calculate_rows(const gemmi::Structure &st)
{
	const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(st.spacegroup_hm);
	gemmi::GroupOps ops = sg->operations();
	gemmi::ReciprocalAsu asu(sg);
	gemmi::StructureFactorCalculator<gemmi::IT92<double>> calc(st.cell);

	std::vector<Row> rows;
	// No reflection with spacing d can have |h| above a / d. For a = 50.84 that is 25.42, so the
	// loop runs to 26 and the spacing test below trims the rest.
	int hmax = (int)(st.cell.a / resolution_limit) + 1;
	int kmax = (int)(st.cell.b / resolution_limit) + 1;
	int lmax = (int)(st.cell.c / resolution_limit) + 1;
	for (int h = -hmax; h <= hmax; h++)
	for (int k = -kmax; k <= kmax; k++)
	for (int l = -lmax; l <= lmax; l++)
	{
		gemmi::Miller hkl{{h, k, l}};
		// One reflection of each symmetry-related set is kept. The origin is dropped by name
		// because its spacing is infinite and would pass the resolution test.
		if ((h == 0 && k == 0 && l == 0) || !asu.is_in(hkl)
		    || ops.is_systematically_absent(hkl)
		    || st.cell.calculate_d(hkl) < resolution_limit)
		{
			continue;
		}

		std::complex<double> f = 0;
		for (const gemmi::Op &op : ops.sym_ops)
		{
			std::complex<double> part =
			calc.calculate_sf_from_model(st.models[0], op.apply_to_hkl(hkl));
			// gemmi's phase_shift returns -2 pi h.t, so the minus sign gives the positive exponent
			// of the formula above.
			f += part * std::polar(1.0, -op.phase_shift(hkl));
		}
		float amp = (float)std::abs(f);
		float phi = (float)gemmi::deg(std::arg(f));
		// The count before the push is this row's own index, so rows 0, 20, 40 and so on get flag
		// 0: one in twenty is free.
		float flag = (float)(rows.size() % 20);
		// Sigma is a twentieth of the amplitude plus one, so it stays above zero even for a
		// vanishing amplitude: 100 gives 6.
		rows.push_back({h, k, l, amp, 0.05f * amp + 1, phi, flag});
	}
	return rows;
}

// Builds an MTZ with H, K and L followed by the wanted columns, each given as label and type. The
// label decides which value of a Row fills it, and a label not listed below gets the flag.
gemmi::Mtz make_mtz(const gemmi::Structure &st, const std::vector<Row> &rows,
                    const std::vector<std::pair<std::string, char>> &cols)
{
	gemmi::Mtz mtz(true);
	mtz.spacegroup = gemmi::find_spacegroup_by_name(st.spacegroup_hm);
	mtz.spacegroup_name = mtz.spacegroup->hm;
	mtz.set_cell_for_all(st.cell);
	mtz.add_dataset("1ubi");
	for (auto &c : cols)
	{
		// The two -1 arguments mean the newest dataset and the end of the column list, so columns
		// stand in the order of `cols`. There is no data yet to widen, hence false.
		mtz.add_column(c.first, c.second, -1, -1, false);
	}

	std::vector<float> data;
	for (const Row &r : rows)
	{
		// Rows must be laid out exactly as the columns were added, indices first, since set_data
		// takes one flat array.
		data.insert(data.end(), {(float)r.h, (float)r.k, (float)r.l});
		for (auto &c : cols)
		{
			const std::string &n = c.first;
			data.push_back(n == "FP" || n == "FWT" ? r.fp
			             : n == "SIGFP" ? r.sigfp
			             : n == "PHWT" ? r.phi : r.flag);
		}
	}
	mtz.set_data(data.data(), data.size());
	return mtz;
}

// Calculating the structure factors is slow, so it is done once and shared by the tests of the
// suite. They must only read the structure, rows and file, or the outcome would depend on their
// order.
class UbiquitinMtz : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		structure = new gemmi::Structure(gemmi::read_pdb_file(
		    std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb"));
		rows = new std::vector<Row>(calculate_rows(*structure));

		path = (scratch_dir() / "1ubi.mtz").string();
		make_mtz(*structure, *rows, {{"FP", 'F'}, {"SIGFP", 'Q'},
		                             {"FWT", 'F'}, {"PHWT", 'P'},
		                             {"FreeR_flag", 'I'}})
		.write_to_file(path);
	}

	static void TearDownTestSuite()
	{
		delete structure;
		delete rows;
		// This takes away the files written by single tests as well, so nothing may be read from
		// the folder after it.
		fs::remove_all(scratch_dir());
	}

	static gemmi::Structure *structure;
	static std::vector<Row> *rows;
	static std::string path;
};

gemmi::Structure *UbiquitinMtz::structure = nullptr;
std::vector<Row> *UbiquitinMtz::rows = nullptr;
std::string UbiquitinMtz::path;

// Correlation ignores scale and offset, which lets maps on different scales be compared. Both
// lists must be equally long, and a constant list gives NaN, which fails a >= check.
double pearson(const std::vector<double> &a, const std::vector<double> &b)
{
	double ma = 0, mb = 0;
	for (size_t i = 0; i < a.size(); i++) { ma += a[i]; mb += b[i]; }
	ma /= a.size();
	mb /= b.size();
	double sab = 0, saa = 0, sbb = 0;
	for (size_t i = 0; i < a.size(); i++)
	{
		sab += (a[i] - ma) * (b[i] - mb);
		saa += (a[i] - ma) * (a[i] - ma);
		sbb += (b[i] - mb) * (b[i] - mb);
	}
	return sab / std::sqrt(saa * sbb);
}

std::complex<float> value_of(Diffraction &d, int h, int k, int l)
{
	const VoxelDiffraction &v = d.reflection(h, k, l);
	return {v.re, v.im};
}

// An empty result means that nothing was thrown. Other exception types pass through and fail the
// test by themselves.
std::string thrown_by(const std::function<void()> &f)
{
	try
	{
		f();
	}
	catch (const std::runtime_error &e)
	{
		return e.what();
	}
	return "";
}
}

TEST_F(UbiquitinMtz, ReaderTakesAmplitudeSigmaPhaseAndFreeFlags)
{
	MtzFile file(path);
	testing::internal::CaptureStdout();
	file.parse();
	std::string out = testing::internal::GetCapturedStdout();
	// The file also has FWT, and the output shows that FP is the amplitude column taken. FWT holds
	// the same numbers here, so the values alone could not tell.
	EXPECT_EQ(out, "Found column with label FP\n"
	               "Found column with label PHWT\n");

	ASSERT_EQ(file.reflections().size(), rows->size());
	for (size_t i = 0; i < rows->size(); i++)
	{
		const Reflection &r = file.reflections()[i];
		const Row &w = (*rows)[i];
		ASSERT_EQ(r.h, w.h);
		ASSERT_EQ(r.k, w.k);
		ASSERT_EQ(r.l, w.l);
		// Exact equality is right here: the floats are stored and read back with no arithmetic
		// between.
		ASSERT_EQ(r.f, w.fp);
		ASSERT_EQ(r.sigf, w.sigfp);
		ASSERT_EQ(r.phi, w.phi);
		ASSERT_EQ(r.free, w.flag == 0);
	}
	// Cell values are kept as text with four decimals, so 50.84 has to come back as "50.8400".
	EXPECT_EQ(file.values().at("_cell.length_a"), "50.8400");
	EXPECT_EQ(file.values().at("_cell.angle_gamma"), "90.0000");
	EXPECT_EQ(file.spaceGroupName(), "P 21 21 21");
	EXPECT_EQ(file.cursoryLook(),
	          File::Reflections | File::UnitCell | File::Symmetry);
}

TEST_F(UbiquitinMtz, UnitCellMapAgreesWithGemmisMapOfTheSameCoefficients)
{
	MtzFile file(path);
	file.parse();
	std::unique_ptr<Diffraction> grid(diffraction_data(file));
	ArbitraryMap map(*grid);
	map.setupFromDiffraction();
	ASSERT_EQ(map.status(), ArbitraryMap::Real);
	EXPECT_EQ(map.spaceGroup(), "P 21 21 21");
	// With right angles the first matrix element is the length of the a axis.
	EXPECT_NEAR(map.frac2Real()[0][0], 50.84, 1e-3);

	// The free set never reaches our grid; leave it out of gemmi's too.
	gemmi::Mtz mtz = gemmi::read_mtz_file(path);
	size_t ncol = mtz.columns.size();
	int fcol = mtz.column_with_label("FP")->idx;
	int phicol = mtz.column_with_label("PHWT")->idx;
	int freecol = mtz.column_with_label("FreeR_flag")->idx;
	for (size_t i = 0; i < mtz.data.size(); i += ncol)
	{
		// The data is one flat array stepped by whole rows, and a column's idx is its offset
		// within a row. A zero amplitude takes the reflection out of the Fourier sum.
		if (mtz.data[i + freecol] == 0)
		{
			mtz.data[i + fcol] = 0;
		}
	}
	gemmi::FPhiProxy<gemmi::MtzDataProxy> fphi(gemmi::MtzDataProxy{mtz},
	                                           fcol, phicol);
	// gemmi is given our grid's dimensions so that the maps match voxel for voxel, and false asks
	// for the full range of l instead of half.
	gemmi::Grid<float> reference = gemmi::transform_f_phi_grid_to_map(
	    gemmi::get_f_phi_on_grid<float>(fphi, {{map.nx(), map.ny(), map.nz()}},
	                                    false));
	ASSERT_EQ(reference.nu, map.nx());
	ASSERT_EQ(reference.nw, map.nz());

	std::vector<double> ours, theirs;
	for (int k = 0; k < map.nz(); k++)
	for (int j = 0; j < map.ny(); j++)
	for (int i = 0; i < map.nx(); i++)
	{
		ours.push_back(map.element(i, j, k)[0]);
		theirs.push_back(reference.get_value(i, j, k));
	}
	EXPECT_GE(pearson(ours, theirs), 0.99);
}

// Covers two things: mates and Friedel mates in the grid made from the file, then the zeroing of
// systematic absences by applySymmetry on a copy.
TEST_F(UbiquitinMtz, SymmetryExpansionPutsMatesWhereGemmiSaysAndZeroesAbsences)
{
	MtzFile file(path);
	file.parse();
	std::unique_ptr<Diffraction> grid(diffraction_data(file));
	const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name("P 21 21 21");
	gemmi::GroupOps ops = sg->operations();

	size_t checked = 0;
	for (const Reflection &r : file.reflections())
	{
		// Free reflections are left out of the grid, so there is no value to look for.
		if (r.free)
		{
			continue;
		}
		gemmi::Miller hkl{{r.h, r.k, r.l}};
		for (const gemmi::Op &op : ops.sym_ops)
		{
			gemmi::Miller m = op.apply_to_hkl(hkl);
			// A mate keeps the amplitude and shifts the phase by -2 pi h.t: a half-cell step along
			// x with h = 1 turns 30 degrees into -150.
			std::complex<float> expected =
			std::polar(r.f, (float)(gemmi::rad(r.phi) + op.phase_shift(hkl)));
			// The tolerance grows with the amplitude, with a small floor for weak reflections.
			float tol = 1e-3f * r.f + 1e-3f;
			ASSERT_LT(std::abs(value_of(*grid, m[0], m[1], m[2]) - expected),
			          tol) << r.h << " " << r.k << " " << r.l;
			// Density is real, so the opposite index must hold the complex conjugate.
			ASSERT_LT(std::abs(value_of(*grid, -m[0], -m[1], -m[2])
			                   - std::conj(expected)), tol);
			checked++;
		}
	}
	// Guards against a loop that passes because it checked next to nothing.
	EXPECT_GT(checked, 10000u);

	Diffraction symmetrised(grid.get());
	// A limit of -1 switches the resolution cut off, so zeros found below come from the absences
	// and not from the cut.
	symmetrised.setResolutionLimit(-1);
	for (size_t i = 0; i < symmetrised.nn(); i++)
	{
		VoxelDiffraction &v = symmetrised.element(i);
		// Unobserved voxels hold NaN, which would spread through any sum over symmetry mates, so
		// they are zeroed first.
		if (std::isnan(v.re))
		{
			v.re = v.im = 0;
		}
	}
	symmetrised.applySymmetry("P 21 21 21");
	size_t absent = 0;
	symmetrised.forEachIndex([&](int h, int k, int l)
	{
		if (ops.is_systematically_absent({{h, k, l}}))
		{
			absent++;
			EXPECT_EQ(value_of(symmetrised, h, k, l), std::complex<float>(0));
		}
	});
	EXPECT_GT(absent, 20u);
}

TEST_F(UbiquitinMtz, MapWrittenAsMtzIsReadByGemmiWithItsCellAndValues)
{
	MtzFile file(path);
	file.parse();
	std::unique_ptr<Diffraction> grid(diffraction_data(file));
	ArbitraryMap map(*grid);
	map.setupFromDiffraction();

	MtzFile writer("");
	writer.setMap(&map);
	std::string out = (scratch_dir() / "written.mtz").string();
	writer.write_to_file(out, 2.0, {});
	// Writing needs Fourier coefficients, yet the map must be left in real space for whoever goes
	// on using it.
	EXPECT_EQ(map.status(), ArbitraryMap::Real);

	gemmi::Mtz back = gemmi::read_mtz_file(out);
	// The map covers the whole cell, so it is written without symmetry.
	EXPECT_EQ(std::string(back.spacegroup->hm), "P 1");
	EXPECT_NEAR(back.cell.a, 50.84, 1e-3);
	EXPECT_NEAR(back.cell.b, 42.77, 1e-3);
	EXPECT_NEAR(back.cell.c, 28.95, 1e-3);
	EXPECT_NEAR(back.cell.gamma, 90, 1e-3);
	std::vector<std::string> labels;
	for (const auto &c : back.columns)
	{
		// Label and type letter are joined to check both at once: "FWT" of type F gives "FWTF".
		labels.push_back(c.label + c.type);
	}
	EXPECT_EQ(labels, (std::vector<std::string>{"HH", "KH", "LH", "FWTF",
	                                            "PHWTP"}));

	Diffraction *written = writer.diffraction();
	ASSERT_GT(back.nreflections, 10000);
	for (int i = 0; i < back.nreflections; i++)
	{
		// Row i starts at 5 x i because the file has the five columns checked above.
		const float *row = &back.data[i * 5];
		int h = (int)row[0], k = (int)row[1], l = (int)row[2];
		// Only the half with l >= 0 is written, as the other half follows by conjugation.
		ASSERT_GE(l, 0);
		ASSERT_GE(back.cell.calculate_d({{h, k, l}}), 2.0 - 1e-3);
		std::complex<float> v = value_of(*written, h, k, l);
		ASSERT_NEAR(row[3], std::abs(v), 1e-4 * (1 + std::abs(v)));
		// The phase of a nearly zero amplitude is noise, so it is compared only where there is
		// something to measure.
		if (std::abs(v) > 1e-3 * row[3] + 1e-3)
		{
			// The remainder folds the difference into -180 to 180, so 359.99 and -0.01 count as
			// equal.
			float dphi = std::remainder(row[4] - gemmi::deg(std::arg(v)), 360.);
			ASSERT_NEAR(dphi, 0, 0.05);
		}
	}
}

// Four values of h, four of k and the two values 0 and 1 of l make 32 rows, half of the 64 voxels.
// With no resolution limit the origin has to be among them.
TEST(MtzWriting, SmallGridGivesEveryRowOfTheUpperHalf)
{
	Diffraction grid(4, 4, 4);
	grid.setRecipMatrix(glm::mat3(0.1f));
	MtzFile writer(&grid);
	gemmi::Mtz mtz = writer.prepare_mtz(-1, MtzFile::writes_for(&grid));
	EXPECT_EQ(mtz.nreflections, 32);
	EXPECT_EQ(mtz.columns.size(), 5u);
	EXPECT_EQ(std::string(mtz.spacegroup->hm), "P 1");
	bool origin = false;
	for (int i = 0; i < mtz.nreflections; i++)
	{
		const float *r = &mtz.data[i * 5];
		origin |= (r[0] == 0 && r[1] == 0 && r[2] == 0);
		EXPECT_GE(r[2], 0);
		// On an axis of four points the indices run from -2 to 1; 2 and -2 share a voxel, which is
		// written once, as -2.
		EXPECT_GE(r[0], -2);
		EXPECT_LE(r[0], 1);
	}
	EXPECT_TRUE(origin);
}

TEST_F(UbiquitinMtz, BadFilesGiveAnErrorNamingTheFile)
{
	std::string truncated = (scratch_dir() / "truncated.mtz").string();
	{
		std::ifstream in(path, std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(in)), {});
		// MTZ headers stand after the data, so the first half keeps a preamble that points to
		// headers no longer there.
		std::ofstream(truncated, std::ios::binary)
		<< bytes.substr(0, bytes.size() / 2);
	}
	std::string text = (scratch_dir() / "notes.mtz").string();
	std::ofstream(text) << "These are notes, not reflections.\n";

	std::string noAmplitude = (scratch_dir() / "no_amplitude.mtz").string();
	// A well-formed file with a sigma and a phase but no amplitude column.
	make_mtz(*structure, *rows, {{"SIGFP", 'Q'}, {"PHWT", 'P'}})
	.write_to_file(noAmplitude);

	std::string noIndices = (scratch_dir() / "no_indices.mtz").string();
	{
		// Passing false starts without the usual H, K and L, so the index columns can be given
		// other labels.
		gemmi::Mtz mtz(false);
		mtz.spacegroup = gemmi::find_spacegroup_by_name("P 1");
		mtz.add_dataset("HKL_base");
		// Index columns under other labels.
		for (const char *label : {"IH", "IK", "IL"})
		{
			mtz.add_column(label, 'H', -1, -1, false);
		}
		mtz.add_column("FP", 'F', -1, -1, false);
		// Two rows of four values: three indices and an amplitude.
		std::vector<float> data = {1, 2, 3, 10, 2, 1, 1, 20};
		mtz.set_data(data.data(), data.size());
		mtz.write_to_file(noIndices);
	}

	for (const std::string &bad : {truncated, text, noAmplitude, noIndices})
	{
		MtzFile file(bad);
		std::string message = thrown_by([&] { file.parse(); });
		EXPECT_NE(message.find(bad), std::string::npos) << message;
		EXPECT_TRUE(file.reflections().empty());
	}
	// Only these two lack usable headers; the others are intact MTZ files that fail on their
	// columns, so the look is not tested on them.
	EXPECT_EQ(MtzFile(truncated).cursoryLook(), File::Nothing);
	EXPECT_EQ(MtzFile(text).cursoryLook(), File::Nothing);
}

// The constructor that takes a path must do the same as parsing, gridding and transforming by
// hand, voxel for voxel.
TEST_F(UbiquitinMtz, MapNamedByItsFileIsTheMapOfTheFilesReflections)
{
	ArbitraryMap byName(path);
	ASSERT_EQ(byName.status(), ArbitraryMap::Real);
	EXPECT_EQ(byName.spaceGroup(), "P 21 21 21");
	ASSERT_NE(byName.diffraction(), nullptr);

	MtzFile file(path);
	file.parse();
	std::unique_ptr<Diffraction> grid(diffraction_data(file));
	ArbitraryMap direct(*grid);
	direct.setupFromDiffraction();
	ASSERT_EQ(byName.nn(), direct.nn());
	for (size_t i = 0; i < direct.nn(); i++)
	{
		ASSERT_NEAR(byName.element(i)[0], direct.element(i)[0], 1e-6);
	}
}
