// Structure factors of a model to 3 A over its whole cell (gemmi's
// calculation), written as an MTZ file with FP and SIGFP: reflection data
// for tests that show or read a cloud of reflections.
#ifndef KELVO_TESTS_SUPPORT_UBIQUITIN_MTZ_H
#define KELVO_TESTS_SUPPORT_UBIQUITIN_MTZ_H

#include <complex>
#include <string>
#include <vector>

#include <gemmi/it92.hpp>
#include <gemmi/mtz.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/sfcalc.hpp>
#include <gemmi/symmetry.hpp>

inline void write_model_mtz(const std::string &pdb, const std::string &path,
                            const std::string &dataset, double dmin = 3.0)
{
	gemmi::Structure st = gemmi::read_pdb_file(pdb);
	const gemmi::SpaceGroup *sg = gemmi::find_spacegroup_by_name(st.spacegroup_hm);
	gemmi::GroupOps ops = sg->operations();
	gemmi::ReciprocalAsu asu(sg);
	gemmi::StructureFactorCalculator<gemmi::IT92<double>> calc(st.cell);
	std::vector<float> data;
	// An index along an axis never exceeds the axis length over d, so these bounds cover the whole
	// resolution sphere: a 50 A axis at 3 A gives 16 + 1 = 17.
	int hm = (int)(st.cell.a / dmin) + 1, km = (int)(st.cell.b / dmin) + 1;
	int lm = (int)(st.cell.c / dmin) + 1;
	for (int h = -hm; h <= hm; h++)
	for (int k = -km; k <= km; k++)
	for (int l = -lm; l <= lm; l++)
	{
		gemmi::Miller hkl{{h, k, l}};
		if ((h == 0 && k == 0 && l == 0) || !asu.is_in(hkl)
		    || ops.is_systematically_absent(hkl)
		    || st.cell.calculate_d(hkl) < dmin)
		{
			continue;
		}
		std::complex<double> f = 0;
		for (const gemmi::Op &op : ops.sym_ops)
		{
			// The phase factor takes out the operation's translation; without it the terms of a
			// screw axis would be added out of step.
			f += calc.calculate_sf_from_model(st.models[0], op.apply_to_hkl(hkl))
			     * std::polar(1.0, -op.phase_shift(hkl));
		}
		float amp = (float)std::abs(f);
		// One row is five floats in the order of the columns below. An amplitude of 100 gets a
		// sigma of 6, and no sigma falls below 1.
		data.insert(data.end(), {(float)h, (float)k, (float)l, amp,
		                         0.05f * amp + 1});
	}
	gemmi::Mtz mtz(true);
	mtz.spacegroup = sg;
	mtz.spacegroup_name = sg->hm;
	mtz.set_cell_for_all(st.cell);
	mtz.add_dataset(dataset);
	// Mtz(true) has already added H, K and L. The first -1 picks the dataset added last, the
	// second appends the column.
	mtz.add_column("FP", 'F', -1, -1, false);
	mtz.add_column("SIGFP", 'Q', -1, -1, false);
	mtz.set_data(data.data(), data.size());
	mtz.write_to_file(path);
}

#endif
