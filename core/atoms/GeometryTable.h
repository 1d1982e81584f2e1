#ifndef KELVO_GEOMETRY_TABLE_H
#define KELVO_GEOMETRY_TABLE_H

#include "core/atoms/BackboneType.h"

class AtomGroup;
struct ResidueId;

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

/** The restraint dictionary: ideal lengths, angles, torsions and chirality
 *  signs per residue code, link lengths and angles, and backbone classes.
 *
 *  Threads: any thread may query while another loads. Loading reads each
 *  file into a scratch table first and merges it under _dataMutex, so a
 *  file that fails half-way leaves the table as it was and readers never
 *  see a map being rebuilt. _mutex (shared with copies) serialises loads. */
class GeometryTable
{
public:
	struct Value
	{
		double mean = -1;
		double stdev = -1;
	};

	struct AtomPair
	{
		std::string a, b;
		bool operator<(const AtomPair &o) const;
	};

	struct AtomTriplet
	{
		std::string a, b, c;
		bool operator<(const AtomTriplet &o) const;
	};

	struct AtomQuartet
	{
		std::string a, b, c, d;
		bool operator<(const AtomQuartet &o) const;
	};

	struct GeometryMap
	{
		std::map<AtomPair, Value> lengths;
		std::map<AtomTriplet, Value> angles;
		std::map<AtomQuartet, Value> torsions;
		std::map<AtomQuartet, int> chirals;
	};

	GeometryTable();
	/** A snapshot; shares the loading mutex of the source. */
	GeometryTable(GeometryTable const &other);
	GeometryTable &operator=(GeometryTable const &) = delete;
	~GeometryTable() = default;

	/** Brings the process-wide dictionary up to date: the standard file
	 *  first, then the project's restraint files in the order given, so a
	 *  user's file overrides the standard one whatever it is called. */
	static GeometryTable *getAllGeometry();

	/** Reads every listed file not read before, in list order; a later
	 *  file replaces what an earlier one defined key by key. */
	void loadExtraGeometries(const std::vector<std::string> &paths);
	void loadExtraGeometries(std::set<std::string> &paths);

	/** Where the project's restraint files come from (the file manager
	 *  registers itself); none by default. */
	static void setGeometryFileSource(std::function<std::vector<std::string>()>
	                                  source);

	/** Reads one dictionary file into a table; the CIF reader by default
	 *  (tests put a failing one in its place). */
	typedef std::function<void(const std::string &path, GeometryTable *into)>
	Reader;
	static void setReader(Reader reader);

	static std::string standardGeometryPath();

	void addGeometryLength(std::string code, std::string a, std::string b,
	                       double mean, double stdev, bool link);
	void addGeometryAngle(std::string code, std::string a, std::string b,
	                      std::string c, double mean, double stdev, bool link);
	void addGeometryTorsion(std::string code, std::string a, std::string b,
	                        std::string c, std::string d, double mean,
	                        double stdev, int period);
	void addGeometryChiral(std::string code, std::string centre,
	                       std::string p, std::string q, std::string r,
	                       int sign);
	/** Makes a link id join two named residue codes: its bonds (atom_id_1
	 *  of code1, atom_id_2 of code2) are then made by distance between
	 *  those residues (find_residue_links) and never by the one-code link
	 *  lookup of length(); its angles apply at the bond's atom on each
	 *  side. Call before the link's rows are recorded. */
	void setLinkEnds(const std::string &id, const std::string &code1,
	                 const std::string &code2);

	struct ResidueLinkBond
	{
		std::string id, code1, atom1, code2, atom2;
		double length;
	};
	/** Every bond of the links that join two named residue codes. */
	std::vector<ResidueLinkBond> residueLinkBonds() const;

	void setBackboneType(std::string code, std::string atom, BackboneType t);
	/** Backbone class under "code:atom", Unassigned when absent. */
	BackboneType backboneType(const std::string &key) const;
	BackboneType backboneType(std::string code, std::string atom) const;

	/** The element a dictionary's atom list gives an atom of a residue
	 *  code; empty when the dictionary gave none. */
	void setAtomElement(std::string code, std::string atom,
	                    std::string element);
	std::string atomElement(const std::string &code,
	                        const std::string &atom) const;

	/** A new group (owned by the caller) of the residue's heavy atoms at the
	 *  origin, numbered on from *atomNumber and bonded by the dictionary's
	 *  lengths. OXT only when terminal > 0. An atom's element comes from
	 *  the dictionary's element column, its name's first letter only when
	 *  the dictionary gave none. */
	AtomGroup *constructResidue(std::string code, ResidueId const &id,
	                            int *atomNumber, int terminal);

	/** A bond the dictionary gives without a value (stored as NaN) reads
	 *  as the sum of the two atoms' covalent radii, so it is still made. */
	double length(const std::string &code, const std::string &a,
	              const std::string &b, bool links);
	double length(GeometryMap const &map, std::string a, std::string b) const;
	double checkLengthLinks(std::string code, std::string a,
	                        std::string b) const;
	/** No answer of length() is longer than this, so a pair further apart
	 *  than 1.4 times it never bonds, whatever its atoms. */
	double longestLength() const;
	bool lengthExists(std::string code, std::string a, std::string b);
	double length_stdev(std::string code, std::string a, std::string b);

	Value angle_value(GeometryMap const &map, std::string a, std::string b,
	                  std::string c) const;
	double angle(GeometryMap const &map, std::string a, std::string b,
	             std::string c) const;
	double angle_stdev(GeometryMap const &map, std::string a, std::string b,
	                   std::string c) const;
	Value angle_value(std::string code, std::string a, std::string b,
	                  std::string c, bool links) const;
	double angle(std::string code, std::string a, std::string b,
	             std::string c, bool links) const;
	double angle_stdev(std::string code, std::string a, std::string b,
	                   std::string c, bool links) const;
	Value checkAngleLinks(std::string code, std::string a, std::string b,
	                      std::string c) const;
	bool angleExists(std::string code, std::string a, std::string b,
	                 std::string c);

	/* Angles and torsions stored as NaN read as absent (an angle falls
	 * back to the generic code as a missing one does). */
	double torsion(std::string code, std::string a, std::string b,
	               std::string c, std::string d);
	double torsion_stdev(std::string code, std::string a, std::string b,
	                     std::string c, std::string d);
	bool torsionExists(std::string code, std::string a, std::string b,
	                   std::string c, std::string d);

	int chirality(std::string code, std::string centre, std::string p,
	              std::string q, std::string r);

	size_t codeEntries() const;
	bool hasCode(const std::string &code) const;
	bool linkCodeMatches(const std::string &code,
	                     const std::string &linkId) const;
	std::set<std::string> allAtomNames(std::string &code);

	bool allowGeneric() const { return _allowGeneric; }
	void setAllowGeneric(bool allow);

	/** Names the table's contents as they stand: it changes with every
	 *  change to them, and no two tables of the process share one, so
	 *  answers kept under it hold for as long as it does. */
	uint64_t stamp() const { return _stamp; }

	std::set<std::string> loadedFiles() const;

	static GeometryTable _loadedGeometry;

private:
	typedef std::shared_lock<std::shared_mutex> ReadLock;
	typedef std::unique_lock<std::shared_mutex> WriteLock;

	/** A new stamp, under the write lock. */
	void restamp();
	/** Replays every entry of a scratch table into this one. */
	void mergeFrom(const GeometryTable &other);
	Value lengthValue(const GeometryMap &map, const std::string &a,
	                  const std::string &b) const;
	double checkLengthLinksLocked(const std::string &code,
	                              const std::string &a,
	                              const std::string &b) const;
	Value checkAngleLinksLocked(const std::string &code, const std::string &a,
	                            const std::string &b,
	                            const std::string &c) const;
	double standInLength(const std::string &codeA, const std::string &a,
	                     const std::string &codeB,
	                     const std::string &b) const;
	double finiteLength(double mean, const std::string &codeA,
	                    const std::string &a, const std::string &codeB,
	                    const std::string &b) const;

	std::map<std::string, GeometryMap> _codes;
	std::map<std::string, GeometryMap> _links;
	/* links joining two named codes: their ends, and their restraints,
	 * kept apart from _links so the one-code lookups never see them */
	std::map<std::string, std::pair<std::string, std::string>> _linkEnds;
	std::map<std::string, GeometryMap> _residueLinks;
	std::map<std::string, BackboneType> _backboneTypes;
	std::map<std::string, std::string> _elements;
	std::set<std::string> _loadedFiles;
	/* of the lengths in _codes and _links, a missing value counting as
	 * the longest stand-in; a replaced value may leave it too long */
	double _longest = 0;
	std::atomic<uint64_t> _stamp{0};
	std::shared_ptr<std::mutex> _mutex;
	mutable std::shared_mutex _dataMutex;
	bool _allowGeneric = false;
};

#endif
