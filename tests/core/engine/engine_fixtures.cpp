/*
 * Turns PDB files into the bonded atom groups that the engine tests rebuild. One helper resolves a
 * test data name to a path, and another copies a chosen residue range into a temporary file that
 * can stand in for the full deposit. The fixture then reads a file, makes an atom for each
 * accepted record, and knots the group once every atom is in it.
 */
#include "engine_fixtures.h"

#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include <gemmi/pdb.hpp>

#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"

std::string engine_data(const char *name)
{
	return std::string(KELVO_TEST_DATA_DIR) + "/" + name;
}

std::string deposit_excerpt(const char *name, const std::string &chains, int lastResidue,
                            int firstResidue)
{
	const std::string path = testing::TempDir() + "excerpt_" + chains + "_" +
	                         std::to_string(firstResidue) + "_" +
	                         std::to_string(lastResidue) + "_" +
	                         std::to_string(::getpid()) + "_" + name;
	std::ifstream in(engine_data(name));
	std::ofstream out(path);
	std::string line;
	while (std::getline(in, line))
	{
		// The tests run left to right, so the length is known before the fixed columns are read:
		// index 21 is the chain letter, 22 to 25 the residue number. `chains` is a set of letters,
		// so "AB" keeps both chains.
		if (line.rfind("ATOM", 0) == 0 && line.size() > 26 &&
		    chains.find(line[21]) != std::string::npos &&
		    std::stoi(line.substr(22, 4)) <= lastResidue &&
		    std::stoi(line.substr(22, 4)) >= firstResidue)
		{
			out << line << "\n";
		}
	}
	out << "END\n";
	return path;
}

KnottedChain::KnottedChain(const std::string &file, const std::string &chainName)
: group(new AtomGroup())
{
	group->setOwnsBondstraints(true);
	gemmi::Structure st = gemmi::read_pdb_file(file);
	const gemmi::Model &model = st.models.at(0);
	for (const gemmi::Chain &chain : model.chains)
	{
		if (chain.name != chainName)
		{
			continue;
		}
		for (const gemmi::Residue &res : chain.residues)
		{
			if (res.het_flag == 'H')
			{
				continue;
			}
			// An insertion code becomes part of the id: residue 52 with code A is "52A", distinct
			// from "52".
			std::string id = std::to_string(res.seqid.num.value);
			if (res.seqid.icode != ' ')
			{
				id += res.seqid.icode;
			}
			for (const gemmi::Atom &at : res.atoms)
			{
				// Of alternative conformers just A is kept, so a position deposited as A and B
				// yields one atom.
				if (at.altloc != '\0' && at.altloc != 'A')
				{
					continue;
				}
				Atom *a = new Atom();
				a->setCode(res.name);
				a->setAtomName(at.name);
				a->setResidueId(id);
				a->setChain(chain.name);
				a->setElementSymbol(at.element.uname());
				a->setAtomNum(at.serial);
				a->setInitialPosition(glm::vec3(at.pos.x, at.pos.y, at.pos.z), at.b_iso);
				atoms.emplace_back(a);
				group->add(a);
			}
		}
	}
	GeometryTable table(*GeometryTable::getAllGeometry());
	Knotter knotter(group.get(), &table);
	knotter.knot();
}
