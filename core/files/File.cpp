/*
 * Picks a reader by the ending of a file's name and keeps what the readers share: atoms, cell and
 * symmetry values, and the geometry table. loadUnknown builds a reader and parses with it, while
 * typeUnknown makes a temporary one only to look. New macromolecular atoms go through addMacroAtom
 * or addMacroAtoms, which enter them in the group and in _ownedAtoms, or record them as repeats.
 * atoms and compAtoms then pass ownership to a new AtomContent, once per group, so adding has to
 * be finished by then.
 */
#include "core/files/File.h"

#include "core/atoms/Atom.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/Knotter.h"
#include "core/atoms/AtomContent.h"
#include "core/files/CifFile.h"
#include "core/files/CsvFile.h"
#include "core/files/FastaFile.h"
#include "core/files/MtzFile.h"
#include "core/files/PdbFile.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <gemmi/numb.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <iostream>
#include <stdexcept>

File::File(std::string name) : _filename(std::move(name))
{
	_compAtoms.setOwnsBondstraints(true);
	_macroAtoms.setOwnsBondstraints(true);
	_compAtoms.setInheritsAll(true);
	_macroAtoms.setInheritsAll(true);
}

File::~File()
{
	// Restraints go before the atoms they join.
	_macroAtoms.deleteBondstraints();
	_compAtoms.deleteBondstraints();
	_ownedAtoms.clear();

	// A shared table belongs to whoever passed it to setSharedTable, so only the file's own is
	// deleted.
	if (!_sharedTable)
	{
		delete _table;
	}
}

bool File::compare_file_ending(const std::string &name,
                               const std::string &ending, Flavour flavour)
{
	// The length test also keeps the subtraction below from wrapping round for a name shorter than
	// the ending.
	if (flavour == Other || name.length() < ending.length())
	{
		return false;
	}

	return name.compare(name.length() - ending.length(), ending.length(),
	                    ending) == 0;
}

File::Flavour File::flavour(std::string name)
{
	// Works on a lower-case copy, so "X.PDB" is matched as "x.pdb" while the caller's name keeps
	// its case.
	to_lower(name);

	// json first: the order decides for names such as "x.cif.json".
	const std::pair<const char *, Flavour> endings[] =
	{
		{"json", JSON}, {"mtz", MTZ}, {"pdb", PDB},
		{"cif", CIF}, {"csv", CSV}, {"fasta", FASTA},
	};

	for (const auto &e : endings)
	{
		if (compare_file_ending(name, e.first, e.second))
		{
			return e.second;
		}
	}

	return Other;
}

File *File::openUnknown(std::string name)
{
	Flavour f = flavour(name);

	switch (f)
	{
		case MTZ:
		return new MtzFile(name);

		case PDB:
		return new PdbFile(name);

		case CIF:
		return new CifFile(name);

		case FASTA:
		return new FastaFile(name);

		case CSV:
		return new CsvFile(name);

		case JSON:
		throw std::runtime_error("Don't load json this way");

		case Other:
		return nullptr;

		default:
		break;
	}

	throw std::runtime_error("No reader for the kind of file: " + name);
}

File *File::loadUnknown(std::string name)
{
	// Holding the reader here frees it when parse throws; the caller gets it only after a complete
	// read.
	std::unique_ptr<File> file(openUnknown(name));
	if (!file)
	{
		throw std::runtime_error("Unknown kind of file (by its ending): "
		                         + name);
	}

	file->parse();
	return file.release();
}

File::Type File::typeUnknown(std::string name, Flavour wanted)
{
	Flavour f = flavour(name);
	// Other as the wanted flavour means no filter; any different value rejects a mismatched name
	// before the file is opened.
	if (wanted != Other && wanted != f)
	{
		return Nothing;
	}

	switch (f)
	{
		case JSON:
		return JsonFile;

		case MTZ:
		return MtzFile(name).cursoryLook();

		case PDB:
		return PdbFile(name).cursoryLook();

		case CIF:
		return CifFile(name).cursoryLook();

		case FASTA:
		return FastaFile(name).cursoryLook();

		case CSV:
		return CsvFile(name).cursoryLook();

		default:
		// Other endings, and kinds without a reader, hold nothing we use.
		return Nothing;
	}
}

std::string File::toFilename(std::string name) const
{
	// The file manager's path correction joins here once it exists; until
	// then a name is opened as given.
	return name;
}

AtomContent *File::handOver(AtomGroup &group, bool &handed)
{
	// The content owns the atoms it is given; handing them out twice would
	// give them two owners.
	if (handed)
	{
		throw std::runtime_error("The atoms of " + _filename
		                         + " have already been handed out");
	}

	std::unique_ptr<AtomContent> content(new AtomContent(group));
	std::set<Atom *> given(group.atomVector().begin(),
	                       group.atomVector().end());

	// Atoms that belong to the group are released without being deleted, since the content owns
	// them now. This leaves null slots, which the erase below removes; atoms outside the group
	// stay with the file.
	for (std::unique_ptr<Atom> &owned : _ownedAtoms)
	{
		if (given.count(owned.get()))
		{
			owned.release();
		}
	}

	_ownedAtoms.erase(std::remove(_ownedAtoms.begin(), _ownedAtoms.end(),
	                              nullptr), _ownedAtoms.end());
	handed = true;
	return content.release();
}

AtomContent *File::atoms()
{
	// atomCount and knotAtoms make this same choice of group, so the three must be changed
	// together.
	if (_macroAtoms.size() > 0)
	{
		return handOver(_macroAtoms, _macroHanded);
	}

	return handOver(_compAtoms, _compHanded);
}

AtomContent *File::compAtoms()
{
	return handOver(_compAtoms, _compHanded);
}

size_t File::atomCount() const
{
	if (_macroAtoms.size() > 0)
	{
		return _macroAtoms.size();
	}

	return _compAtoms.size();
}

size_t File::compAtomCount() const
{
	return _compAtoms.size();
}

double File::cifNumber(const std::string &text)
{
	if (text.empty())
	{
		return NAN;
	}

	return gemmi::cif::as_number(text);
}

namespace
{
// The order here fixes the order of the array unitCell returns: three lengths, then alpha, beta
// and gamma.
const char *cell_keys[] =
{
	"_cell.length_a", "_cell.length_b", "_cell.length_c",
	"_cell.angle_alpha", "_cell.angle_beta", "_cell.angle_gamma",
};

const char space_group_key[] = "_symmetry.space_group_name_H-M";
const char int_tables_key[] = "_symmetry.Int_Tables_number";
}

bool File::hasUnitCell() const
{
	// Tests only that the six keys are present. A value that is not a number still passes and
	// comes out of unitCell as NaN.
	for (const char *key : cell_keys)
	{
		if (_values.count(key) == 0)
		{
			return false;
		}
	}

	return true;
}

std::array<double, 6> File::unitCell() const
{
	if (!hasUnitCell())
	{
		throw std::runtime_error("Requested non-existent unit cell");
	}

	std::array<double, 6> cell;
	for (size_t i = 0; i < 6; i++)
	{
		cell[i] = cifNumber(_values.at(cell_keys[i]));
	}

	return cell;
}

std::string File::spaceGroupName() const
{
	auto it = _values.find(space_group_key);
	if (it == _values.end())
	{
		throw std::runtime_error("No space group given in " + _filename);
	}

	// Quotes kept from the file are dropped from a copy, so 'P 21 21 21' is returned as P 21 21 21
	// and _values is unchanged.
	std::string name = it->second;
	cleanup(name);
	return name;
}

int File::spaceGroupNum() const
{
	auto it = _values.find(int_tables_key);
	if (it == _values.end())
	{
		return -1;
	}

	double num = cifNumber(it->second);
	// Converting NaN or infinity to int is undefined, so an unreadable value gives -1, just as a
	// missing one does.
	if (!std::isfinite(num))
	{
		return -1;
	}

	return int(num);
}

GeometryTable *File::geometryTable()
{
	if (_table == nullptr)
	{
		// The copy is taken at the first request, not when _snapshotDue was set, so it shows the
		// program-wide table as it is at this moment. Either way the result is the file's own to
		// delete.
		_table = _snapshotDue ? new GeometryTable(*GeometryTable::getAllGeometry())
		                      : new GeometryTable();
		_sharedTable = false;
		_snapshotDue = false;
	}

	return _table;
}

void File::setSharedTable(GeometryTable *table)
{
	if (!_sharedTable)
	{
		delete _table;
	}

	// Passing null returns the file to having no table, and the next geometryTable call makes an
	// empty one.
	_table = table;
	_sharedTable = (table != nullptr);
	_snapshotDue = false;
}

Atom *File::adoptAtom(Atom *atom)
{
	_ownedAtoms.emplace_back(atom);
	return atom;
}

void File::knotAtoms(GeometryTable *table)
{
	AtomGroup *group = (_macroAtoms.size() > 0) ? &_macroAtoms : &_compAtoms;
	Knotter knotter(group, table);

	// Level 1 leaves bond lengths, level 2 adds angles, and level 3 changes none of the knotter's
	// settings.
	if (_knot == 1)
	{
		knotter.setDoAngles(false);
		knotter.setDoTorsions(false);
	}
	else if (_knot == 2)
	{
		knotter.setDoTorsions(false);
	}

	knotter.knot();
}

void cleanup(std::string &text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text)
	{
		if (c != '\'' && c != '"')
		{
			out += c;
		}
	}

	text = out;
}

void File::addMacroAtom(Atom *atom, const std::string &model, bool laterModel)
{
	// Keeps the atom alive while keepRepeat reads it, then deletes it on return if the group did
	// not take it.
	std::unique_ptr<Atom> owned(atom);

	/* the group takes the atom unless its identity is taken already */
	size_t before = _macroAtoms.size();
	_macroAtoms += atom;
	// Growth of the group is the sign that the atom was taken; an unchanged size means its
	// identity was there already.
	if (_macroAtoms.size() > before)
	{
		adoptAtom(owned.release());
		return;
	}

	keepRepeat(atom, model, laterModel);
}

void File::addMacroAtoms(const std::vector<Atom *> &atoms,
                         const std::string &model, bool laterModel)
{
	/* a later model's atom that the first model has gives a position only:
	 * one lookup, without the group's attempt to take it */
	if (laterModel)
	{
		// Must be spelt as in keepRepeat, so that both routes file a model's positions under one
		// key, such as "model 2".
		const std::string key = "model " + model;
		std::vector<Atom *> fresh;
		for (Atom *atom : atoms)
		{
			Atom *first = _macroAtoms.atomWithIdentity(atom->identity());
			if (first == nullptr)
			{
				fresh.push_back(atom);
				continue;
			}
			keepModelPosition(first, atom, key);
			delete atom;
		}
		if (!fresh.empty())
		{
			// Atoms new to the group can still repeat one another, so they go through the full
			// take rather than straight into the group.
			takeMacroAtoms(fresh, model, true);
		}
		return;
	}
	takeMacroAtoms(atoms, model, false);
}

void File::keepModelPosition(Atom *first, const Atom *atom, const std::string &key)
{
	Atom::AtomPlacement &p = first->otherPositions()[key];
	p.pos.ave = atom->initialPosition();
	// Replaces the samples with a single one, so if a model repeats an atom the last position
	// stands, though _modelPositions counts each call.
	p.pos.samples.assign(1, atom->initialPosition());
	p.b = atom->initialBFactor();
	p.occupancy = atom->occupancy();
	_modelPositions++;
}

void File::takeMacroAtoms(const std::vector<Atom *> &atoms,
                          const std::string &model, bool laterModel)
{
	/* the file owns them all at once; repeats are let go at the end */
	size_t ownedBefore = _ownedAtoms.size();
	for (Atom *atom : atoms)
	{
		_ownedAtoms.emplace_back(atom);
	}

	/* the group appends the atoms it takes, in order */
	size_t before = _macroAtoms.size();
	_macroAtoms.add(atoms);
	const std::vector<Atom *> &taken = _macroAtoms.atomVector();

	size_t next = before;
	size_t kept = ownedBefore;
	// Since taken atoms keep their order, one forward pass separates them from repeats. With 10
	// atoms in both lists and A, B, C added, B being a repeat, the group gains A and C at 10 and
	// 11. A stays in slot 10, B matches nothing and goes to keepRepeat, and C moves from slot 12
	// to 11, which deletes B. kept ends at 12.
	for (size_t i = ownedBefore; i < _ownedAtoms.size(); i++)
	{
		Atom *atom = _ownedAtoms[i].get();
		if (next < taken.size() && taken[next] == atom)
		{
			next++;
			if (kept != i)
			{
				_ownedAtoms[kept] = std::move(_ownedAtoms[i]);
			}
			kept++;
			continue;
		}
		keepRepeat(atom, model, laterModel);
	}
	// Cuts off the slots emptied by moves and deletes any repeats still at the end, so keepRepeat
	// must not store the pointer.
	_ownedAtoms.resize(kept);
}

void File::keepRepeat(Atom *atom, const std::string &model, bool laterModel)
{
	// Call this only for an atom whose identity the group holds: the result is used below without
	// a null test.
	Atom *first = _macroAtoms.atomWithIdentity(atom->identity());

	if (laterModel)
	{
		keepModelPosition(first, atom, "model " + model);
		return;
	}

	// Stored as text because the atom itself is deleted soon after this call.
	_leftOut.push_back(atom->desc() + " (residue "
	                   + atom->residueId().as_string() + ")");
}

void File::reserveMacroAtoms(size_t n)
{
	// reserve takes a total rather than an increase, hence the current size is added to n.
	_macroAtoms.reserve(_macroAtoms.size() + n);
	_ownedAtoms.reserve(_ownedAtoms.size() + n);
}

void File::reportLeftOut() const
{
	if (_leftOut.empty())
	{
		return;
	}

	Line() << "Warning: " << _filename << ": " << _leftOut.size()
	       << " atom(s) repeat the description of an earlier atom and "
	       << "were left out, first " << _leftOut.front();
}
