#ifndef KELVO_PDB_FILE_H
#define KELVO_PDB_FILE_H

#include "core/atoms/ResidueId.h"
#include "core/files/File.h"

#include <map>
#include <string>
#include <vector>

namespace gemmi
{
struct Atom;
struct Model;
struct Residue;
struct Structure;
}

/** Reads coordinate files through gemmi (PDB, and mmCIF when the name says
 *  so) into one Atom per distinct atom name of each residue, the alternate
 *  conformations kept as placements; writes atoms back as PDB.
 *  Every model of an ensemble is read: the first model's atoms are the
 *  file's atoms and each later model's positions are kept beside them.
 *  One thread at a time; no lock. */
class PdbFile : public File
{
public:
	/** What the atoms of one residue share. The stored names are copies
	 *  in the name store, set once per chain and per residue. */
	struct AtomInfo
	{
		const std::string *chain = nullptr;
		ResidueId residueId;
		std::string code;
		const std::string *storedCode = nullptr;
		bool hetatm = false;
		std::string model;
		bool laterModel = false;
	};

	explicit PdbFile(std::string name);

	Type cursoryLook() override;
	void parse() override;
	/** Rewrites the source file as PDB, every known atom moved from where
	 *  it was read to its current position. */
	void write(std::string path) override;
	/** Moves the first model's atoms of a structure read from a file by
	 *  what the matching atoms (chain, residue, code and name) moved since
	 *  they were read; atoms not matched, and later models, stay. */
	static void placeAtoms(gemmi::Structure &st, AtomGroup &atoms);
	/** Writes the structure as mmCIF; throws when it cannot. */
	static void writeMmcif(gemmi::Structure &structure, std::string path);

	void parseFileContents();
	void processModel(gemmi::Model &model, bool laterModel);
	void processResidue(gemmi::Residue &residue, AtomInfo &info);
	/** A new atom of one name's conformers; the caller owns it. */
	Atom *processAtomSet(std::vector<gemmi::Atom *> &conformers,
	                     AtomInfo &info);
	/** The earlier edition's reading of a residue: the atoms of its
	 *  alphabetically first alternate location and those of none, an Atom
	 *  each, without placements. */
	void processEarlierResidue(gemmi::Residue &residue, AtomInfo &info);

	static std::map<std::string, std::vector<gemmi::Atom *>>
	group_alt_confs(std::vector<gemmi::Atom> &atoms);
	static std::vector<std::string>
	get_atom_names(const std::vector<gemmi::Atom> &atoms);

	/** One PDB file holding the group as a single model named after the
	 *  path. Throws when the path cannot be written. */
	static void writeAtoms(AtomGroup *group, std::string path,
	                       bool conformers = false);
	/** Appends one model named `name` holding the group's atoms; with
	 *  `conformers` every placement is written, else current positions. */
	static void writeAtomsToStructure(AtomGroup *group,
	                                  gemmi::Structure &structure,
	                                  const std::string &name,
	                                  bool conformers = false);
	static void writeStructure(gemmi::Structure &structure, std::string path);

	/** Reads a structure the way the readers do: PDB text is cleaned of
	 *  legacy columns first; mmCIF by name. Throws a runtime error naming
	 *  the file for damaged or non-text input. */
	static gemmi::Structure readStructure(const std::string &path);

private:
	/** readStructure() for reading atoms: the records whose content the
	 *  readers never look at (remarks, sequence, secondary structure,
	 *  links, titles) reach gemmi as empty lines, so line numbers stay. */
	static gemmi::Structure readStructure(const std::string &path,
	                                      bool atomsOnly);
	/** The start of a failure line: the earlier edition's is "Reading ". */
	static const char *readingLine(const char *current);
	/** Adds the pending atoms to the file's group, a few residues at a
	 *  time so the group can look a few atoms ahead. */
	void addPendingAtoms(const AtomInfo &info);
	/** A later model's pending atoms that are, in order, the first
	 *  model's atoms give their positions at once; the rest are added
	 *  as any others. */
	void addLaterModelAtoms(const AtomInfo &info);
	/** The first model's atom at `at` when it has the identity of the
	 *  atom, told by their shared stored names; null when not. */
	Atom *sameAtomAt(size_t at, const Atom *atom) const;
	/** After a residue failed: frees its pending atoms from first on and
	 *  adds the earlier residues', as if added one by one. */
	void dropPendingFrom(size_t first, const AtomInfo &info);
	/** The stored element symbol of a gemmi element, null until seen. */
	const std::string *&elementName(int element);
	/** The stored atom name read from a file's name, made on first use. */
	const std::string *atomName(Atom *atom, const std::string &name);

	int _atomNum = 1;
	/* where the first model's atoms begin and end in the group, and the
	 * one a later model's next atom is expected to be */
	size_t _firstModelStart = 0;
	size_t _firstModelEnd = 0;
	size_t _modelCursor = 0;
	/* scratch of processResidue, kept so a residue allocates nothing */
	std::vector<gemmi::Atom *> _conformers;
	std::vector<unsigned char> _grouped;
	/* atoms made but not yet added, of a few residues of one model */
	std::vector<Atom *> _pendingAtoms;
	std::vector<const std::string *> _elementNames;
	/* file names of atoms and their stored names, by a hash of the text */
	std::vector<std::pair<std::string, const std::string *>> _atomNames;
};

#endif
