/*
 * Decides atom by atom what is drawn as ball and stick, and lists the chosen residues as a table.
 * The flag for all atoms wins first, then main-chain names are refused, and only then is the
 * residue searched for in the list.
 */
#include "core/data/VisualPreferences.h"

#include "core/atoms/Atom.h"
#include "core/entities/Instance.h"
#include "core/entities/Residue.h"

#include <algorithm>

namespace
{
bool is_main_chain_name(const std::string &name)
{
	return name == "C" || name == "O" || name == "N" || name == "HA"
	       || name == "H";
}
}

bool VisualPreferences::isBallStickAtom(const Atom *atom,
                                        Instance *instance) const
{
	if (_ballAndStick)
	{
		return true;
	}

	if (atom == nullptr || is_main_chain_name(atom->atomName()))
	{
		return false;
	}

	ResidueId id = atom->residueId();
	// Without an instance the atom's own residue id is compared with the list as it stands.
	if (instance != nullptr)
	{
		Residue *master = instance->equivalentMaster(id);
		if (master == nullptr)
		{
			return false;
		}
		id = master->id();
	}

	return std::find(_residues.begin(), _residues.end(), id)
	       != _residues.end();
}

std::vector<Atom *>
VisualPreferences::selectBallStickAtoms(const std::vector<Atom *> &atoms,
                                        Instance *instance) const
{
	std::vector<Atom *> chosen;
	for (Atom *atom : atoms)
	{
		if (isBallStickAtom(atom, instance))
		{
			chosen.push_back(atom);
		}
	}
	return chosen;
}

TabulatedData VisualPreferences::asData() const
{
	// addEntry matches by name, so these names must equal those in the loop or cells stay empty.
	TabulatedData table({{"Residue number", TabulatedData::Number},
	                     {"Ball-and-stick", TabulatedData::Text}});
	for (const ResidueId &id : _residues)
	{
		table.addEntry({{"Residue number", id.as_string()},
		                {"Ball-and-stick", "Yes"}});
	}
	return table;
}
