// The one translation unit that compiles gemmi's writers: its PDB writer,
// and, since the define reaches every gemmi header included here, its MTZ
// writer for the map code as well. Nothing else defines it.
#define GEMMI_WRITE_IMPLEMENTATION

#include "core/files/PdbFile.h"

#include "core/files/CifFile.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/ResidueId.h"
#include "core/utils/edition.h"

#include <gemmi/mmread.hpp>
#include <gemmi/mtz.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>
#include <gemmi/to_pdb.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

namespace
{
// An atom placed at the mean of a cloud of sampled positions stands for the
// whole cloud: its spread (the positions' covariance) is written as an
// anisotropic displacement on top of the isotropic one of its B factor, and
// B becomes that tensor's equivalent. An atom without its own B keeps the
// writer's default.
void set_displacement(const Atom &atom, gemmi::Atom &g)
{
	if (atom.derivedBFactor() > 0)
	{
		g.b_iso = atom.derivedBFactor();
	}
	const std::vector<glm::vec3> &samples = atom.derivedSamples();
	if (samples.size() < 2)
	{
		return;
	}
	glm::dvec3 mean(0.0);
	for (const glm::vec3 &p : samples)
	{
		mean += glm::dvec3(p);
	}
	mean /= (double)samples.size();
	// Samples of an earlier cloud do not describe a position set since.
	if (!(glm::distance(mean, glm::dvec3(atom.derivedPosition())) < 1e-3))
	{
		return;
	}
	// The cloud's density is the mean of its samples', so its spread is
	// the covariance over n, not n - 1.
	double c[6] = {0, 0, 0, 0, 0, 0};
	for (const glm::vec3 &p : samples)
	{
		const glm::dvec3 d = glm::dvec3(p) - mean;
		c[0] += d.x * d.x;
		c[1] += d.y * d.y;
		c[2] += d.z * d.z;
		c[3] += d.x * d.y;
		c[4] += d.x * d.z;
		c[5] += d.y * d.z;
	}
	const double n = (double)samples.size();
	const double toU = 1 / (8 * M_PI * M_PI);
	const double u = g.b_iso * toU;
	g.aniso = {(float)(c[0] / n + u), (float)(c[1] / n + u), (float)(c[2] / n + u),
	           (float)(c[3] / n), (float)(c[4] / n), (float)(c[5] / n)};
	g.b_iso = (float)((c[0] + c[1] + c[2]) / n / 3 / toU + g.b_iso);
}
}

void PdbFile::placeAtoms(gemmi::Structure &st, AtomGroup &atoms)
{
	if (st.models.empty())
	{
		return;
	}

	// A residue's number, code and chain, and the atom's name, find it: a
	// water may share its number with a residue of the chain.
	auto key = [](const std::string &chain, const ResidueId &id, const std::string &code,
	              const std::string &name)
	{ return chain + "|" + id.as_string() + "|" + code + "|" + name; };
	std::unordered_map<std::string, Atom *> byKey;
	byKey.reserve(atoms.size());
	for (Atom *a : atoms.atomVector())
	{
		byKey.emplace(key(a->chain(), a->residueId(), a->code(), a->atomName()), a);
	}

	// Later models keep their own deposited positions.
	for (gemmi::Chain &chain : st.models[0].chains)
	{
		for (gemmi::Residue &res : chain.residues)
		{
			std::string text = res.seqid.num.has_value()
			                   ? std::to_string(res.seqid.num.value) : "?";
			text += res.seqid.icode;
			const ResidueId id(text);

			for (gemmi::Atom &a : res.atoms)
			{
				auto it = byKey.find(key(chain.name, id, res.name, a.name));
				if (it == byKey.end())
				{
					continue;
				}
				// Every conformer moves with the atom's own position, so an
				// atom the program did not move stays where it was read.
				const glm::vec3 shift =
				    it->second->derivedPosition() - it->second->initialPosition();
				if (std::isfinite(shift.x) && std::isfinite(shift.y) &&
				    std::isfinite(shift.z))
				{
					a.pos += gemmi::Position(shift.x, shift.y, shift.z);
				}
			}
		}
	}
}

void PdbFile::write(std::string path)
{
	gemmi::Structure st;
	try
	{
		st = readStructure(toFilename(_filename));
	}
	catch (const std::runtime_error &err)
	{
		throw std::runtime_error(readingLine("Reading original file ") + _filename
		                         + " failed: " + err.what());
	}

	placeAtoms(st, _macroAtoms);
	writeStructure(st, path);
}

// Here beside the PDB writer, since it needs gemmi's mmCIF writer too.
void CifFile::write(std::string path)
{
	if (_macroAtoms.size() == 0)
	{
		throw std::runtime_error(_filename + " holds no atoms to write");
	}
	gemmi::Structure st;
	try
	{
		st = PdbFile::readStructure(toFilename(_filename));
	}
	catch (const std::runtime_error &err)
	{
		throw std::runtime_error("Reading original file " + _filename
		                         + " failed: " + err.what());
	}

	PdbFile::placeAtoms(st, _macroAtoms);
	PdbFile::writeMmcif(st, path);
}

void PdbFile::writeMmcif(gemmi::Structure &structure, std::string path)
{
	std::ofstream out(path);
	if (!out)
	{
		throw std::runtime_error("Cannot write mmCIF file: " + path);
	}

	gemmi::cif::write_cif_to_stream(out, gemmi::make_mmcif_document(structure),
	                                gemmi::cif::Style::PreferPairs);
	out.close();

	if (!out)
	{
		throw std::runtime_error("Writing mmCIF file " + path + " failed");
	}
}

void PdbFile::writeAtoms(AtomGroup *group, std::string path, bool conformers)
{
	gemmi::Structure st;
	writeAtomsToStructure(group, st, path, conformers);
	writeStructure(st, path);
}

void PdbFile::writeAtomsToStructure(AtomGroup *group,
                                    gemmi::Structure &structure,
                                    const std::string &name, bool conformers)
{
	// The earlier edition writes current positions only.
	conformers = conformers && !earlier_edition();
	structure.models.emplace_back(name);
	gemmi::Model &model = structure.models.back();
	gemmi::Chain *chain = nullptr;
	gemmi::Residue *residue = nullptr;
	ResidueId current;

	for (size_t i = 0; i < group->size(); i++)
	{
		Atom *atom = (*group)[i];
		bool newChain = false;

		if (chain == nullptr || atom->chain() != chain->name)
		{
			model.chains.emplace_back(atom->chain());
			chain = &model.chains.back();
			newChain = true;
		}

		// A changed residue code starts a residue too: residues in two
		// forms at one number would otherwise merge into the first form.
		if (newChain || residue == nullptr || !(atom->residueId() == current)
		    || atom->code() != residue->name)
		{
			const ResidueId &id = atom->residueId();
			gemmi::SeqId seq(id.num, id.insert.empty() ? ' ' : id.insert[0]);
			gemmi::ResidueId rid;
			rid.seqid = seq;
			rid.name = atom->code();
			chain->residues.emplace_back(rid);
			residue = &chain->residues.back();
			current = id;
		}

		gemmi::Element element(atom->elementSymbol());

		if (!conformers)
		{
			gemmi::Atom g;
			g.name = atom->atomName();
			g.element = element;
			glm::vec3 p = atom->derivedPosition();
			g.pos = gemmi::Position(p.x, p.y, p.z);
			set_displacement(*atom, g);
			residue->atoms.push_back(g);
			continue;
		}

		for (const auto &entry : atom->conformers())
		{
			gemmi::Atom g;
			g.name = atom->atomName();
			g.element = element;
			const glm::vec3 &p = entry.second.pos.ave;
			g.pos = gemmi::Position(p.x, p.y, p.z);
			g.b_iso = entry.second.b;
			g.occ = entry.second.occupancy;
			g.altloc = entry.first.empty() ? '\0' : entry.first[0];
			residue->atoms.push_back(g);
		}
	}
}

void PdbFile::writeStructure(gemmi::Structure &structure, std::string path)
{
	std::ofstream out(path);
	if (!out)
	{
		throw std::runtime_error("Cannot write PDB file: " + path);
	}

	gemmi::write_pdb(structure, out);
	out.close();

	if (!out)
	{
		throw std::runtime_error("Writing PDB file " + path + " failed");
	}
}
