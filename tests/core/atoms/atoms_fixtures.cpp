/*
 * Walks the first model by chain and residue and hands the atoms it keeps to OwnedAtoms::add,
 * which owns them.
 */
#include "atoms_fixtures.h"

#include <gemmi/pdb.hpp>

void read_pdb_atoms(const std::string &path, OwnedAtoms &out)
{
	gemmi::Structure st = gemmi::read_pdb_file(path);
	const gemmi::Model &model = st.models.at(0);

	for (const gemmi::Chain &chain : model.chains)
	{
		for (const gemmi::Residue &res : chain.residues)
		{
			std::string id = std::to_string(res.seqid.num.value);
			// Number 25 with insertion code A becomes "25A".
			if (res.seqid.icode != ' ')
			{
				id += res.seqid.icode;
			}

			for (const gemmi::Atom &at : res.atoms)
			{
				// '\0' marks an atom without alternates.
				if (at.altloc != '\0' && at.altloc != 'A')
				{
					continue;
				}
				glm::vec3 pos(at.pos.x, at.pos.y, at.pos.z);
				out.add(res.name, at.name, id, pos, at.element.uname(),
				        chain.name, res.het_flag == 'H');
			}
		}
	}
}
