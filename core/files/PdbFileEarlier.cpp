// The earlier edition's reading of a residue: one conformation kept, the
// alphabetically first alternate location together with the atoms that
// have none, one Atom per gemmi atom and no table of placements.
#include "core/files/PdbFile.h"

#include "core/atoms/Atom.h"
#include "core/utils/edition.h"

#include <gemmi/model.hpp>

#include <memory>
#include <string>

namespace
{
// Turns one gemmi residue into pending Atom objects: the details its atoms share are filled in
// first, then one alternate location is chosen, then each gemmi atom that passes becomes an Atom.
// The atoms wait in _pendingAtoms across residues and go on in batches, while a failure drops the
// failing residue's and passes the exception on.
std::string id_text(const gemmi::Residue &res)
{
	std::string text = res.seqid.num.has_value()
	                   ? std::to_string(res.seqid.num.value) : "?";
	return text + res.seqid.icode;
}
}

const char *PdbFile::readingLine(const char *current)
{
	return earlier_edition() ? "Reading " : current;
}

void PdbFile::processEarlierResidue(gemmi::Residue &residue, AtomInfo &info)
{
	info.code = residue.name;
	info.storedCode = nullptr;
	info.residueId = ResidueId(id_text(residue));
	info.hetatm = (residue.het_flag == 'H');

	// With locations B, A and blank, kept ends as A, so the A and blank atoms pass below and B is
	// skipped. With no locations it stays '\0' and every atom passes.
	char kept = '\0';
	for (const gemmi::Atom &a : residue.atoms)
	{
		if (a.altloc != '\0' && (kept == '\0' || a.altloc < kept))
		{
			kept = a.altloc;
		}
	}

	size_t first = _pendingAtoms.size();
	try
	{
		for (gemmi::Atom &g : residue.atoms)
		{
			if (g.altloc != '\0' && g.altloc != kept)
			{
				continue;
			}
			std::unique_ptr<Atom> atom(new Atom());
			atom->setAtomNum(_atomNum);
			atom->setResidueId(info.residueId);
			atom->setHetatm(info.hetatm);
			const std::string *name = atomName(atom.get(), g.name);
			// Null only until the residue's first atom stores the code; the later atoms share that
			// stored string.
			if (!info.storedCode)
			{
				atom->setCode(info.code);
				info.storedCode = &atom->code();
			}
			const std::string *&element = elementName((int)g.element.elem);
			if (!element)
			{
				atom->setElementSymbol(g.element.name());
				element = &atom->elementSymbol();
			}
			atom->setStoredNames(info.chain, info.storedCode, name, element);
			glm::vec3 pos(g.pos.x, g.pos.y, g.pos.z);
			atom->setInitialPosition(pos, g.b_iso, glm::mat3(1.f), g.occ);
			atom->setOccupancy(g.occ);
			_pendingAtoms.push_back(atom.release());
			_atomNum++;
		}
	}
	catch (...)
	{
		dropPendingFrom(first, info);
		throw;
	}

	// Checked between residues, so a batch can exceed 64: 60 pending and a residue of 8 send 68.
	if (_pendingAtoms.size() >= 64)
	{
		addPendingAtoms(info);
	}
}
