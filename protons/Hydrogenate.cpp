/*
 * Works out where the hydrogens on carbons go and makes them as new atoms. inactiveHydrogens finds
 * the heavy atoms that orient a carbon, align turns them into points, and the points after the
 * reference atoms become hydrogens named from a second table. The geometry and name tables run in
 * parallel, so a row added to one needs its partner at the same place in the other. Atoms without
 * a row, or with too few reference atoms, are left as they are.
 */
#include "protons/Hydrogenate.h"

#include "protons/align.h"

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"

#include <glm/gtx/string_cast.hpp>

#include <algorithm>

namespace hnet
{

// Row order matters: find_row takes the first match and an empty code matches any residue, so
// GLY's CA must stand before the general CA row, which also asks for a CB.
const std::vector<InactiveInfo> &inactive_table()
{
	static const std::vector<InactiveInfo> table = {
		{"GLY", "CA", {"N", "C"}, 4},
		{"", "CA", {"N", "C", "CB"}, 4},
		{"ALA", "CB", {"N", "CA"}, 14},
		{"ARG", "CB", {"CA", "CG"}, 4},
		{"ARG", "CG", {"CB", "CD"}, 4},
		{"ARG", "CD", {"CG", "NE"}, 4},
		{"ASN", "CB", {"CA", "CG"}, 4},
		{"ASP", "CB", {"CA", "CG"}, 4},
		{"CYS", "CB", {"CA", "SG"}, 4},
		{"GLN", "CB", {"CA", "CG"}, 4},
		{"GLN", "CG", {"CB", "CD"}, 4},
		{"GLU", "CB", {"CA", "CG"}, 4},
		{"GLU", "CG", {"CB", "CD"}, 4},
		{"HIS", "CB", {"CA", "CG"}, 4},
		{"HIS", "CD2", {"NE2", "CG"}, 3},
		{"HIS", "CE1", {"NE2", "ND1"}, 3},
		{"ILE", "CB", {"CA", "CG1", "CG2"}, 4},
		{"ILE", "CG1", {"CB", "CD1"}, 4},
		{"ILE", "CG2", {"CA", "CB"}, 14},
		{"ILE", "CD1", {"CB", "CG1"}, 14},
		{"LEU", "CB", {"CA", "CG"}, 4},
		{"LEU", "CG", {"CB", "CD1", "CD2"}, 4},
		{"LEU", "CD1", {"CB", "CG"}, 14},
		{"LEU", "CD2", {"CB", "CG"}, 14},
		{"LYS", "CB", {"CA", "CG"}, 4},
		{"LYS", "CG", {"CB", "CD"}, 4},
		{"LYS", "CD", {"CG", "CE"}, 4},
		{"LYS", "CE", {"CD", "NZ"}, 4},
		{"MET", "CB", {"CA", "CG"}, 4},
		{"MET", "CG", {"CB", "SD"}, 4},
		{"MET", "CE", {"CG", "SD"}, 14},
		{"PHE", "CB", {"CA", "CG"}, 4},
		{"PHE", "CD1", {"CG", "CE1"}, 3},
		{"PHE", "CD2", {"CG", "CE2"}, 3},
		{"PHE", "CE1", {"CZ", "CD1"}, 3},
		{"PHE", "CE2", {"CZ", "CD2"}, 3},
		{"PHE", "CZ", {"CE1", "CE2"}, 3},
		{"PRO", "CB", {"CA", "CG"}, 4},
		{"PRO", "CG", {"CB", "CD"}, 4},
		{"PRO", "CD", {"CG", "N"}, 4},
		{"SER", "CB", {"CA", "OG"}, 4},
		{"THR", "CB", {"CA", "OG1", "CG2"}, 4},
		{"THR", "CG2", {"CA", "CB"}, 14},
		{"TRP", "CB", {"CA", "CG"}, 4},
		{"TRP", "CD1", {"NE1", "CG"}, 3},
		{"TRP", "CE3", {"CD2", "CZ3"}, 3},
		{"TRP", "CZ3", {"CE3", "CH2"}, 3},
		{"TRP", "CH2", {"CZ3", "CZ2"}, 3},
		{"TRP", "CZ2", {"CH2", "CE2"}, 3},
		{"TYR", "CB", {"CA", "CG"}, 4},
		{"TYR", "CD1", {"CG", "CE1"}, 3},
		{"TYR", "CD2", {"CG", "CE2"}, 3},
		{"TYR", "CE1", {"CZ", "CD1"}, 3},
		{"TYR", "CE2", {"CZ", "CD2"}, 3},
		// valine's CB carries a hydrogen like isoleucine's
		{"VAL", "CB", {"CA", "CG1", "CG2"}, 4},
		{"VAL", "CG1", {"CA", "CB"}, 14},
		{"VAL", "CG2", {"CA", "CB"}, 14},
	};
	return table;
}

// Codes and atom names are taken from inactive_table by row number. The list of names must
// therefore have an entry for each geometry row, in the same order, as names[i] is not
// range-checked.
const std::vector<NameInfo> &inactive_names_table()
{
	static const std::vector<NameInfo> table = [] {
		static const std::vector<std::vector<std::string>> names = {
			{"HA1", "HA2"}, {"HA"}, {"HB1", "HB2", "HB3"},
			{"HB2", "HB3"}, {"HG2", "HG3"}, {"HD2", "HD3"},
			{"HB2", "HB3"}, {"HB2", "HB3"}, {"HB2", "HB3"},
			{"HB2", "HB3"}, {"HG2", "HG3"}, {"HB2", "HB3"},
			{"HG2", "HG3"}, {"HB2", "HB3"}, {"HD2"}, {"HE1"},
			{"HB"}, {"HG12", "HG13"}, {"HG21", "HG22", "HG23"},
			{"HD11", "HD12", "HD13"}, {"HB2", "HB3"}, {"HG"},
			{"HD11", "HD12", "HD13"}, {"HD21", "HD22", "HD23"},
			{"HB2", "HB3"}, {"HG2", "HG3"}, {"HD2", "HD3"},
			{"HE2", "HE3"}, {"HB2", "HB3"}, {"HG2", "HG3"},
			{"HE1", "HE2", "HE3"}, {"HB2", "HB3"}, {"HD1"}, {"HD2"},
			{"HE1"}, {"HE2"}, {"HZ"}, {"HB2", "HB3"}, {"HG2", "HG3"},
			{"HD2", "HD3"}, {"HB2", "HB3"}, {"HB"},
			{"HG21", "HG22", "HG23"}, {"HB2", "HB3"}, {"HD1"}, {"HE3"},
			{"HZ3"}, {"HH2"}, {"HZ2"}, {"HB2", "HB3"}, {"HD1"}, {"HD2"},
			{"HE1"}, {"HE2"}, {"HB"}, {"HG11", "HG12", "HG13"},
			{"HG21", "HG22", "HG23"},
		};
		std::vector<NameInfo> rows;
		const std::vector<InactiveInfo> &geometry = inactive_table();
		for (size_t i = 0; i < geometry.size(); i++)
		{
			rows.push_back({geometry[i].code, geometry[i].atom, names[i]});
		}
		return rows;
	}();
	return table;
}

namespace
{
template <class Row>
const Row *find_row(const std::vector<Row> &table, Atom *atom)
{
	for (const Row &row : table)
	{
		if ((row.code.empty() || row.code == atom->code()) &&
		    row.atom == atom->atomName())
		{
			return &row;
		}
	}
	return nullptr;
}

// Corners of the shape, reference atoms included: 3 stays 3, 4 stays 4, and a methyl's 14 gives 5,
// that is two reference atoms and three hydrogens.
int slots_for(int code)
{
	return code > 10 ? code - 9 : code;
}
}

std::vector<Atom *> inactiveHydrogens(Atom *atom, int &code,
                                      std::ostream &out)
{
	const InactiveInfo *row = find_row(inactive_table(), atom);
	if (!row)
	{
		return {};
	}

	out << "Checking " << atom->desc() << ": ";
	std::vector<Atom *> visits;
	if (row->geometry > 10)
	{
		// A methyl has a single heavy neighbour, so its second reference lies one bond further:
		// for ALA CB, N is met through CA, and the order becomes N, CA.
		for (size_t i = 0; i < atom->bondLengthCount(); i++)
		{
			Atom *bonded = atom->connectedAtom(i);
			for (size_t j = 0; j < bonded->bondLengthCount(); j++)
			{
				visits.push_back(bonded->connectedAtom(j));
			}
		}
	}
	for (size_t i = 0; i < atom->bondLengthCount(); i++)
	{
		visits.push_back(atom->connectedAtom(i));
	}

	/* Kept in the order met, not by address, so that every run fits the
	 * same template direction to the same reference atom. */
	std::vector<Atom *> found;
	for (Atom *visit : visits)
	{
		// The atom itself turns up among its neighbours' neighbours.
		if (visit == atom ||
		    std::find(row->references.begin(), row->references.end(),
		              visit->atomName()) == row->references.end())
		{
			continue;
		}
		out << visit->desc() << " ";
		// An atom met by two routes is kept once, since the number of references decides how many
		// slots are left for hydrogens.
		if (std::find(found.begin(), found.end(), visit) == found.end())
		{
			found.push_back(visit);
		}
	}
	out << std::endl;
	code = row->geometry;
	return found;
}

std::vector<std::string> inactiveHydrogenNames(Atom *atom)
{
	const NameInfo *row = find_row(inactive_names_table(), atom);
	return row ? row->hydrogens : std::vector<std::string>();
}

Hydrogenate::Hydrogenate(Atom *atom, AtomGroup *group,
                         std::vector<Atom *> &made, std::ostream &out)
: _atom(atom), _group(group), _made(made), _out(out)
{
}

void Hydrogenate::operator()()
{
	if (_atom->elementSymbol() == "H")
	{
		return;
	}

	// Stays 0 when no row matches, which the test below relies on.
	int code = 0;
	std::vector<Atom *> refs = inactiveHydrogens(_atom, code, _out);
	// One direction alone leaves the hydrogens free to turn about it, so a single reference is not
	// enough.
	if (code == 0 || refs.empty() || (code >= 3 && refs.size() == 1))
	{
		return;
	}

	std::vector<glm::vec3> positions;
	for (Atom *ref : refs)
	{
		positions.push_back(ref->initialPosition());
	}
	// The first refs.size() points stand for the reference atoms; the hydrogens are read from
	// there on.
	std::vector<glm::vec3> points = align(code, _atom->initialPosition(),
	                                      positions, 1.0);
	int slots = slots_for(code);
	std::vector<std::string> names = inactiveHydrogenNames(_atom);
	// A CH2 has 4 slots less 2 references, which fits its 2 names. A CH with one of its three
	// references absent has 2 free slots for 1 name: it is reported, and one hydrogen is still
	// placed.
	if ((int)names.size() != slots - (int)refs.size())
	{
		_out << "Warning: name numbers don't match!" << std::endl;
	}

	/* The two hydrogens of a CH2 are told apart by the side they take of
	 * the plane of the carbon and its two neighbours, in the order the
	 * table lists them, as deposited structures name them; the order the
	 * neighbours were found in would swap them from one residue to the
	 * next. */
	if (code == 4 && refs.size() == 2 && names.size() == 2)
	{
		const InactiveInfo *row = find_row(inactive_table(), _atom);
		Atom *x = refs[0], *y = refs[1];
		// Exchanging x and y would turn the normal round and so swap the two names.
		if (x->atomName() != row->references[0])
		{
			std::swap(x, y);
		}
		glm::vec3 c = _atom->initialPosition();
		glm::vec3 normal = glm::cross(x->initialPosition() - c,
		                              y->initialPosition() - c);
		// With x towards (1, 0, 0) and y towards (0, 1, 0) the normal is (0, 0, 1). If points[2]
		// lies above the plane the dot product is positive and the two are swapped, so the first
		// name goes to the side below.
		if (glm::dot(normal, points[2] - c) > 0)
		{
			std::swap(points[2], points[3]);
		}
	}

	// no name is read past the end of the list: such slots stay empty
	for (int i = refs.size(), k = 0; i < slots && k < (int)names.size();
	     i++, k++)
	{
		Atom *h = new Atom();
		h->setResidueId(_atom->residueId());
		// the heavy atom's chain keeps later chains' hydrogens apart
		h->setChain(_atom->chain());
		h->setInitialPosition(points[i], -1, glm::mat3(1.f), 1);
		h->setCode(_atom->code());
		h->setAtomName(names[k]);
		h->setElementSymbol("H");
		_out << "\tnew H for " << _atom->desc() << " at "
		     << glm::to_string(points[i]) << std::endl;
		_made.push_back(h);
		*_group += h;
	}
}

}
