/*
 * Turns a deposited PDB file into a test problem with a known answer, and later judges a refined
 * model against it. make_synthetic_data writes the cleaned atoms, computes amplitudes from them,
 * adds noise and free flags, and only then shifts the atoms and writes the starting model, so the
 * data describe the unshifted ones. gemmi_r_factors finds those files and limits through
 * SyntheticData and runs the refined model through the same structure_factors, so both sides share
 * grid settings and form factors. shared_atom_rmsd compares coordinates alone.
 */
#include "synthetic_data.h"

#define POCKETFFT_NO_VECTORS
#include <gemmi/dencalc.hpp>
#include <gemmi/fourier.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/modify.hpp>
#include <gemmi/mtz.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>
#include <gemmi/resinfo.hpp>
#include <gemmi/to_pdb.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>

namespace
{
// One conformer of the protein atoms at full occupancy; every atom gets
// bFactor and loses its ANISOU unless displacements are kept as read.
gemmi::Structure clean_structure(const std::string &path, double bFactor,
                                 bool keepDisplacements = false)
{
	gemmi::Structure st = gemmi::read_pdb_file(path);
	// Needs at least one model, since begin() + 1 of an empty vector is out of range.
	st.models.erase(st.models.begin() + 1, st.models.end());
	gemmi::remove_hydrogens(st);
	gemmi::remove_ligands_and_waters(st);
	gemmi::remove_alternative_conformations(st);
	st.remove_empty_chains();
	for (gemmi::Chain &ch : st.models[0].chains)
	for (gemmi::Residue &res : ch.residues)
	for (gemmi::Atom &at : res.atoms)
	{
		// A conformer kept from a split residue may have an occupancy such as 0.6 and would
		// scatter as only 0.6 of an atom.
		at.occ = 1;
		at.altloc = '\0';
		if (!keepDisplacements)
		{
			at.b_iso = (float)bFactor;
			// gemmi uses a nonzero ANISOU in place of b_iso, so it must be cleared for bFactor to
			// take effect.
			at.aniso = {0, 0, 0, 0, 0, 0};
		}
	}
	return st;
}

void write_structure(const gemmi::Structure &st, const std::string &path)
{
	std::ofstream out(path);
	gemmi::write_pdb(st, out);
}

gemmi::AsuData<std::complex<float>> structure_factors(const gemmi::Structure &st, double dmin)
{
	gemmi::DensityCalculator<gemmi::IT92<double>, float> dc;
	// d_min and rate have to be set before density is placed, because they fix the grid spacing,
	// d_min / (2 * rate): 0.5 A for data to 2.0 A.
	dc.d_min = dmin;
	dc.rate = 2.0;
	dc.set_grid_cell_and_spacegroup(st);
	dc.put_model_density_on_grid(st.models[0]);
	gemmi::FPhiGrid<float> sf = gemmi::transform_map_to_f_phi(dc.grid, false);
	// The two flags leave out (0, 0, 0) and the systematic absences, so neither becomes a row of
	// data.
	return sf.prepare_asu_data(dmin, 0, false, false);
}

typedef std::tuple<int, int, int> Hkl;

// Edges of 20 bins of equal reciprocal volume from infinity to dmin, as
// the program makes them.
int bin_of(double d, double dmin)
{
	// Reciprocal volume grows as 1/d^3. With dmin = 2, vmax is 0.125; d = 4 gives 0.015625, an
	// eighth of it, so 2.5 and bin 2. A reflection exactly at dmin gives 20 and is clamped into
	// bin 19.
	const double v = 1 / (d * d * d);
	const double vmax = 1 / (dmin * dmin * dmin);
	int b = (int)(v / vmax * 20);
	return b < 0 ? 0 : (b > 19 ? 19 : b);
}
}

SyntheticData make_synthetic_data(const std::string &pdb, const std::string &folder,
                                  double dmin, double bFactor, glm::dvec3 shift,
                                  unsigned seed, int residues, bool phases)
{
	SyntheticData out;
	out.dmin = dmin;
	out.bFactor = bFactor;
	out.reference = folder + "/reference.pdb";
	out.model = folder + "/model.pdb";
	out.mtz = folder + "/data.mtz";

	gemmi::Structure st = clean_structure(pdb, bFactor);
	// The cut comes before anything is written or computed, so reference, data and starting model
	// all hold the same residues.
	if (residues > 0)
	{
		std::vector<gemmi::Chain> &chains = st.models[0].chains;
		chains.erase(chains.begin() + 1, chains.end());
		std::vector<gemmi::Residue> &list = chains[0].residues;
		if ((int)list.size() > residues)
		{
			list.erase(list.begin() + residues, list.end());
		}
	}
	write_structure(st, out.reference);
	const gemmi::Chain &chain = st.models[0].chains.at(0);
	out.chain = chain.name;
	for (const gemmi::Residue &res : chain.residues)
	{
		const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(res.name);
		// gemmi tabulates modified residues in lower case, so MSE's m becomes M.
		out.letters += info.is_amino_acid() ? (char)std::toupper(info.one_letter_code) : 'X';
	}

	gemmi::AsuData<std::complex<float>> asu = structure_factors(st, dmin);
	std::mt19937 rng(seed);
	std::normal_distribution<double> noise(0, 1);
	std::uniform_real_distribution<double> uniform(0, 1);

	// The true argument creates H, K and L, so each row below starts with the indices and
	// continues in the order of the add_column calls.
	gemmi::Mtz mtz(true);
	mtz.spacegroup = st.find_spacegroup();
	mtz.set_cell_for_all(st.cell);
	mtz.add_dataset("synthetic");
	mtz.add_column("FP", 'F', -1, -1, false);
	mtz.add_column("SIGFP", 'Q', -1, -1, false);
	mtz.add_column("FREE", 'I', -1, -1, false);
	if (phases)
	{
		mtz.add_column("PHWT", 'P', -1, -1, false);
	}
	std::vector<float> rows;
	for (const auto &hv : asu.v)
	{
		const double f = std::abs(hv.value);
		if (f <= 0)
		{
			continue;
		}
		// An amplitude of 100 with a draw of 1.5 becomes 107.5, while its SIGFP stays 5, taken
		// from the noiseless value. The clamp keeps an extreme negative draw from giving a
		// negative amplitude.
		const double fo = std::max(0.0, f * (1 + 0.05 * noise(rng)));
		const bool free = uniform(rng) < 0.05;
		rows.insert(rows.end(), {(float)hv.hkl[0], (float)hv.hkl[1], (float)hv.hkl[2],
		                         (float)fo, (float)(0.05 * f), free ? 0.f : 1.f});
		if (phases)
		{
			// Phases carry no noise; MTZ stores them in degrees.
			rows.push_back((float)(std::arg(hv.value) * 180 / M_PI));
		}
		out.reflections++;
	}
	mtz.set_data(rows.data(), rows.size());
	mtz.write_to_file(out.mtz);

	gemmi::Transform move;
	// A new Transform has the identity rotation, so every atom moves by exactly the shift.
	move.vec = gemmi::Vec3(shift.x, shift.y, shift.z);
	for (gemmi::Chain &ch : st.models[0].chains)
	for (gemmi::Residue &res : ch.residues)
	for (gemmi::Atom &at : res.atoms)
	{
		at.pos = gemmi::Position(move.apply(at.pos));
	}
	write_structure(st, out.model);
	return out;
}

RFactors gemmi_r_factors(const std::string &pdb, const SyntheticData &data)
{
	// Displacements are kept as refined, so the bFactor passed here has no effect.
	gemmi::Structure st = clean_structure(pdb, data.bFactor, true);
	gemmi::Structure ref = gemmi::read_pdb_file(data.reference);
	// Set before the density is computed, so that the model's indices refer to the lattice and
	// symmetry of the data, whatever its own header says.
	st.cell = ref.cell;
	st.spacegroup_hm = ref.spacegroup_hm;
	gemmi::AsuData<std::complex<float>> asu = structure_factors(st, data.dmin);
	std::map<Hkl, double> fc;
	for (const auto &hv : asu.v)
	{
		fc[Hkl(hv.hkl[0], hv.hkl[1], hv.hkl[2])] = std::abs(hv.value);
	}

	gemmi::Mtz mtz = gemmi::read_mtz_file(data.mtz);
	const gemmi::Mtz::Column &fp = mtz.get_column_with_label("FP");
	const gemmi::Mtz::Column &flag = mtz.get_column_with_label("FREE");
	struct Row { double fo, fc; bool free; int bin; };
	std::vector<Row> rows;
	double sumO[20] = {0}, sumC[20] = {0};
	for (int i = 0; i < mtz.nreflections; i++)
	{
		// get_hkl takes an offset into the flat table, not a row number: with 6 columns, row 2
		// starts at 12.
		gemmi::Miller hkl = mtz.get_hkl(i * mtz.columns.size());
		const double fo = fp[i];
		auto it = fc.find(Hkl(hkl[0], hkl[1], hkl[2]));
		if (std::isnan(fo) || it == fc.end())
		{
			continue;
		}
		const double d = mtz.cell.calculate_d(hkl);
		// The factor varies within a bin (0.630 at 10 A, 0.9997 at 2 A), so the bin scale cannot
		// stand in for it and it goes in before the sums.
		const double babinet = 1 - 0.5 * std::exp(-30 / (d * d));
		Row r{fo, it->second * babinet, std::fabs(flag[i]) < 1e-6, bin_of(d, data.dmin)};
		sumO[r.bin] += r.fo;
		sumC[r.bin] += r.fc;
		rows.push_back(r);
	}

	double diff[2] = {0, 0}, sum[2] = {0, 0};
	for (const Row &r : rows)
	{
		// The scale needs complete sums over work and free reflections together, hence the second
		// pass. Sums of 500 and 400 give k = 1.25, so Fo = 10 against Fc = 7 adds 1.25 to the
		// differences.
		const double k = sumC[r.bin] > 0 ? sumO[r.bin] / sumC[r.bin] : 0;
		const int set = r.free ? 1 : 0;
		diff[set] += std::fabs(r.fo - k * r.fc);
		sum[set] += r.fo;
	}
	RFactors out;
	out.work = diff[0] / sum[0];
	// Without free reflections this is 0 / 0, a NaN, which fails a near comparison instead of
	// passing as a perfect fit.
	out.free = diff[1] / sum[1];
	out.all = (diff[0] + diff[1]) / (sum[0] + sum[1]);
	return out;
}

double shared_atom_rmsd(const std::string &a, const std::string &b, int *count)
{
	gemmi::Structure sa = gemmi::read_pdb_file(a);
	gemmi::Structure sb = gemmi::read_pdb_file(b);
	// Alternate locations and insertion codes are not part of the key; of atoms in b with equal
	// keys the last one read is kept.
	std::map<std::tuple<std::string, int, std::string>, gemmi::Position> where;
	for (const gemmi::Chain &ch : sb.models[0].chains)
	for (const gemmi::Residue &res : ch.residues)
	for (const gemmi::Atom &at : res.atoms)
	{
		where[std::make_tuple(ch.name, res.seqid.num.value, at.name)] = at.pos;
	}
	double sq = 0;
	int n = 0;
	for (const gemmi::Chain &ch : sa.models[0].chains)
	for (const gemmi::Residue &res : ch.residues)
	for (const gemmi::Atom &at : res.atoms)
	{
		auto it = where.find(std::make_tuple(ch.name, res.seqid.num.value, at.name));
		if (it == where.end())
		{
			continue;
		}
		// The files are compared in place, without superposing them, so a rigid shift of 0.5 A
		// counts as 0.5.
		sq += at.pos.dist_sq(it->second);
		n++;
	}
	if (count)
	{
		*count = n;
	}
	// With no shared atoms NaN is returned, so a test for a small distance fails rather than
	// passing on 0.
	return n > 0 ? std::sqrt(sq / n) : NAN;
}
