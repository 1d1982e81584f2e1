#ifndef KELVO_FILE_H
#define KELVO_FILE_H

#include "core/atoms/AtomGroup.h"
#include "maps/Reflection.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Atom;
class AtomContent;
class GeometryTable;

/** Base of every data-file reader. A file is known by its name; the reader
 *  is chosen by the name's ending (its flavour). cursoryLook() glances at a
 *  file and says which kinds of content it holds without keeping anything;
 *  parse() fills the content slots below, which the accessors hand out as
 *  new objects.
 *
 *  The file owns every Atom its readers made until atoms() or compAtoms()
 *  hands a group's atoms, with their restraints, to the AtomContent it
 *  returns; each group is handed out once.
 *  One thread at a time; no lock. */
class File
{
public:
	enum Flavour
	{
		Other = 0,
		MTZ = 1,
		PDB = 2,
		CIF = 3,
		CSV = 4,
		JSON = 5,
		FASTA = 6,
	};

	enum Type
	{
		Nothing = 0,
		Geometry = 1,
		CompAtoms = 2,
		MacroAtoms = 4,
		UnitCell = 8,
		Symmetry = 16,
		Reflections = 32,
		Meta = 64,
		JsonFile = 128,
		Sequences = 256,
	};

	explicit File(std::string name);
	virtual ~File();
	File(const File &) = delete;
	File &operator=(const File &) = delete;

	virtual Type cursoryLook() = 0;
	virtual void parse() = 0;
	virtual void write(std::string) {}

	static Flavour flavour(std::string name);
	static bool compare_file_ending(const std::string &name,
	                                const std::string &ending,
	                                Flavour flavour);
	/** A new, unread reader chosen by the name's ending, or null for an
	 *  unknown ending; the caller owns it. */
	static File *openUnknown(std::string name);
	/** openUnknown(), then parse(); the caller owns the result. */
	static File *loadUnknown(std::string name);
	static Type typeUnknown(std::string name, Flavour flavour = Other);

	const std::string &filename() const { return _filename; }
	void changeFilename(std::string name) { _filename = name; }
	/** The path a reader opens for a name. */
	std::string toFilename(std::string name) const;

	/** A new atom content over the macromolecular atoms, or the monomer
	 *  atoms when there are none; it takes over the atoms and their
	 *  restraints. A second call for the same atoms throws. */
	AtomContent *atoms();
	AtomContent *compAtoms();
	size_t atomCount() const;
	size_t compAtomCount() const;
	AtomGroup &macroAtomGroup() { return _macroAtoms; }
	AtomGroup &compAtomGroup() { return _compAtoms; }

	const std::map<std::string, std::string> &values() const
	{ return _values; }
	bool hasUnitCell() const;
	std::array<double, 6> unitCell() const;
	std::string spaceGroupName() const;
	int spaceGroupNum() const;

	/** Reflections of a CIF reflection loop or an MTZ file. The map code
	 *  builds its reflection lists from these with spaceGroupName() and
	 *  unitCell(), since the file layer does not link it. */
	const std::vector<Reflection> &reflections() const
	{ return _reflections; }

	int knot() const { return _knot; }
	/** 0 no restraints, 1 bond lengths, 2 lengths and angles, 3 all. */
	void setKnot(int level) { _knot = level; }

	/** The dictionary this file reads into and knots with; an empty one of
	 *  the file's own is made on first use, or a copy of the program-wide
	 *  one for a coordinate file that was knotted with it. */
	GeometryTable *geometryTable();
	/** Reads into (and knots with) a dictionary that stays the caller's. */
	void setSharedTable(GeometryTable *table);
	bool sharedTable() const { return _sharedTable; }

	/** Texts that are CIF numbers (1.523(4) reads 1.523) give their value;
	 *  anything else, markers included, gives NaN. */
	static double cifNumber(const std::string &text);

	/** Positions of later ensemble models kept beside first-model atoms. */
	size_t modelPositionCount() const { return _modelPositions; }
	/** Descriptions of atoms left out because an earlier atom of the same
	 *  model already had them. */
	const std::vector<std::string> &leftOutAtoms() const { return _leftOut; }

protected:
	/** Takes ownership of a new atom made by a reader. */
	Atom *adoptAtom(Atom *atom);
	/** Takes a reader's new atom into _macroAtoms. An atom of a later model
	 *  of an ensemble whose description the group already holds becomes the
	 *  other position "model N" of the first model's atom; any other atom
	 *  whose description is taken is left out and listed. */
	void addMacroAtom(Atom *atom, const std::string &model, bool laterModel);
	/** addMacroAtom() for each of a reader's new atoms, in order, with
	 *  their lookups in the group made together (as for one residue). */
	void addMacroAtoms(const std::vector<Atom *> &atoms,
	                   const std::string &model, bool laterModel);
	/** Room for n more macromolecular atoms. */
	void reserveMacroAtoms(size_t n);
	/** Prints one warning line when atoms were left out. */
	void reportLeftOut() const;
	/** Keeps what the atom whose description is taken adds, as
	 *  addMacroAtom() says. */
	void keepRepeat(Atom *atom, const std::string &model, bool laterModel);
	/** The group's take of addMacroAtoms(), repeats kept by keepRepeat(). */
	void takeMacroAtoms(const std::vector<Atom *> &atoms, const std::string &model,
	                    bool laterModel);
	/** The atom's position, B factor and occupancy as `key` of the first. */
	void keepModelPosition(Atom *first, const Atom *atom, const std::string &key);
	void knotAtoms(GeometryTable *table);
	AtomContent *handOver(AtomGroup &group, bool &handed);

	std::string _filename;
	AtomGroup _compAtoms;
	AtomGroup _macroAtoms;
	GeometryTable *_table = nullptr;
	bool _sharedTable = false;
	/* the file's table, once asked for, is a copy of the program-wide one */
	bool _snapshotDue = false;
	std::map<std::string, std::string> _values;
	std::map<std::string, std::string> _sequences;
	std::vector<Reflection> _reflections;
	int _knot = 3;

private:
	std::vector<std::unique_ptr<Atom>> _ownedAtoms;
	std::vector<std::string> _leftOut;
	size_t _modelPositions = 0;
	bool _macroHanded = false;
	bool _compHanded = false;
};

inline File::Type operator|(File::Type a, File::Type b)
{
	return File::Type(int(a) | int(b));
}

inline File::Type &operator|=(File::Type &a, File::Type b)
{
	return a = a | b;
}

/** Removes every single and double quote character in place. */
void cleanup(std::string &text);

#endif
