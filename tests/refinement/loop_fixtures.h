// Ubiquitin with residues removed from its model, the entity's whole
// sequence, and reflections gemmi made from the complete deposit: the
// polymer a loop is rebuilt in. The model is registered for lookup while
// the fixture lives.
#ifndef KELVO_TESTS_REFINEMENT_LOOP_FIXTURES_H
#define KELVO_TESTS_REFINEMENT_LOOP_FIXTURES_H

#include "synthetic_data.h"
#include "../core/entities/models_fixtures.h"

#include "core/entities/Model.h"
#include "core/entities/Polymer.h"

#include <gemmi/model.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/to_pdb.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Writes the deposit without the residues of each range (inclusive).
inline void write_with_gaps(const std::string &from, const std::string &to,
                            const std::vector<std::pair<int, int>> &gaps)
{
	gemmi::Structure st = gemmi::read_pdb_file(from);
	for (gemmi::Chain &ch : st.models[0].chains)
	{
		std::vector<gemmi::Residue> kept;
		for (gemmi::Residue &r : ch.residues)
		{
			bool gone = false;
			for (const auto &g : gaps)
			{
				gone = gone || (r.seqid.num.value >= g.first && r.seqid.num.value <= g.second);
			}
			if (!gone)
			{
				kept.push_back(r);
			}
		}
		ch.residues = kept;
	}
	std::ofstream out(to);
	gemmi::write_pdb(st, out);
}

struct GappedUbiquitin
{
	WorkingFolder folder;
	SyntheticData data;
	EntityRegistry entities;
	std::unique_ptr<Model> model;
	std::string gapped;

	explicit GappedUbiquitin(const std::string &name,
	                         std::vector<std::pair<int, int>> gaps = {{7, 10}},
	                         int residues = 0)
	: folder("loop_" + name)
	{
		const std::string here = folder.path + "/inner";
		data = make_synthetic_data(data_file("1ubi.pdb"), here, 2.0, 20.0,
		                           glm::dvec3(0.0), 47, residues, true);
		gapped = here + "/gapped.pdb";
		write_with_gaps(data.reference, gapped, gaps);
		entities.add("ubiquitin", data.letters);
		model.reset(new Model(Model::autoModel(gapped)));
		populate(*model, {{data.chain, "ubiquitin"}});
		model->setDataFile(data.mtz);
		Model *m = model.get();
		const std::string n = m->name();
		Model::setLookup([m, n](const std::string &s) { return s == n ? m : nullptr; });
	}
	~GappedUbiquitin() { Model::setLookup(nullptr); }

	Polymer *polymer() { return &model->polymers().front(); }
};

#endif
