#include "core/atoms/GeometryTable.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/Knotter.h"
#include "core/atoms/ResidueId.h"
#include "core/files/CifFile.h"
#include "core/utils/FileReader.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <cmath>
#include <stdexcept>

GeometryTable GeometryTable::_loadedGeometry;

namespace
{
const char *standard_path = "assets/geometry/standard_geometry.cif";

// Kept inside a function so that it is built on first use, even when a source is set while other
// globals are still being initialised.
std::function<std::vector<std::string>()> &file_source()
{
	static std::function<std::vector<std::string>()> source;
	return source;
}

GeometryTable::Reader &dictionary_reader()
{
	static GeometryTable::Reader reader = &CifFile::readDictionary;
	return reader;
}

/* Single-bond covalent radii (Å) of the elements ligands are made of. */
double covalent_radius(const std::string &element)
{
	static const std::map<std::string, double> radii = {
		{"H", 0.31}, {"B", 0.84}, {"C", 0.76}, {"N", 0.71}, {"O", 0.66},
		{"F", 0.57}, {"SI", 1.11}, {"P", 1.07}, {"S", 1.05}, {"CL", 1.02},
		{"SE", 1.20}, {"BR", 1.20}, {"I", 1.39},
	};

	std::string upper = element;
	to_upper(upper);
	auto it = radii.find(upper);
	return it == radii.end() ? 0.76 : it->second;
}

/* two of the largest radius above */
const double longest_stand_in = 2 * 1.39;

// A missing key gives a default Value, but an entry its file left blank comes back with its NaN
// mean, so callers that must not pass NaN on have to test for it.
template <class Key>
GeometryTable::Value value_under(const std::map<Key, GeometryTable::Value> &m,
                                 const Key &key)
{
	auto it = m.find(key);
	if (it == m.end())
	{
		return GeometryTable::Value{};
	}
	return it->second;
}
}

// The order of the names is part of the key: (CA, CB) and (CB, CA) are two entries. That is why
// the add methods store mirrored keys wherever a lookup may come from either end.
bool GeometryTable::AtomPair::operator<(const AtomPair &o) const
{
	if (a != o.a) return a < o.a;
	return b < o.b;
}

bool GeometryTable::AtomTriplet::operator<(const AtomTriplet &o) const
{
	if (a != o.a) return a < o.a;
	if (b != o.b) return b < o.b;
	return c < o.c;
}

bool GeometryTable::AtomQuartet::operator<(const AtomQuartet &o) const
{
	if (a != o.a) return a < o.a;
	if (b != o.b) return b < o.b;
	if (c != o.c) return c < o.c;
	return d < o.d;
}

namespace
{
// Shared by all tables, so that no two changes, even in different tables, draw the same stamp. It
// is constant-initialised, which matters because the constructor of _loadedGeometry, defined
// further up, already draws from it. Starting at 1 leaves 0 free as a stamp that is not handed
// out.
std::atomic<uint64_t> stamps{1};
}

// Called with the write lock held, or from a constructor, when no other thread can know the table
// yet.
void GeometryTable::restamp()
{
	_stamp = stamps.fetch_add(1);
}

// This governs only the generic fallback in length(); angle_value uses the generic code whatever
// is set here. The answers change with it, hence the new stamp.
void GeometryTable::setAllowGeneric(bool allow)
{
	WriteLock lock(_dataMutex);
	restamp();
	_allowGeneric = allow;
}

GeometryTable::GeometryTable() : _mutex(std::make_shared<std::mutex>())
{
	restamp();
}

// The copy shares the loading mutex, so loads into it and into its source take turns, but it draws
// a stamp of its own. The read lock spans all the assignments, so a merge cannot slip between them
// and leave codes and links from different states.
GeometryTable::GeometryTable(GeometryTable const &other)
: _mutex(other._mutex)
{
	restamp();
	ReadLock lock(other._dataMutex);
	_codes = other._codes;
	_links = other._links;
	_linkEnds = other._linkEnds;
	_residueLinks = other._residueLinks;
	_backboneTypes = other._backboneTypes;
	_elements = other._elements;
	_loadedFiles = other._loadedFiles;
	_longest = other._longest;
	_allowGeneric = other._allowGeneric;
}

std::string GeometryTable::standardGeometryPath()
{
	return standard_path;
}

void GeometryTable::setGeometryFileSource(std::function<std::vector<std::string>()>
                                          source)
{
	file_source() = source;
}

// There is one reader per process, so this changes how every table loads its files from now on.
void GeometryTable::setReader(Reader reader)
{
	dictionary_reader() = reader;
}

// The standard file comes first so that, on a first load, the files from the source can override
// its values. The source is asked at each call, so a newly offered file is picked up, while those
// already loaded are skipped.
GeometryTable *GeometryTable::getAllGeometry()
{
	std::vector<std::string> paths{standard_path};
	if (file_source())
	{
		for (const std::string &path : file_source()())
		{
			paths.push_back(path);
		}
	}

	_loadedGeometry.loadExtraGeometries(paths);
	return &_loadedGeometry;
}

// A set yields its paths sorted, so where two new files give the same entry, the one whose path
// sorts later wins.
void GeometryTable::loadExtraGeometries(std::set<std::string> &paths)
{
	std::vector<std::string> ordered(paths.begin(), paths.end());
	loadExtraGeometries(ordered);
}

void GeometryTable::loadExtraGeometries(const std::vector<std::string> &paths)
{
	// Held over the whole loop, so that two threads cannot both find a file unloaded and read it
	// twice. The data lock is taken only for short steps, which lets lookups go on while a file is
	// being read.
	std::lock_guard<std::mutex> loading(*_mutex);

	for (const std::string &path : paths)
	{
		{
			// This lock must be gone before mergeFrom asks for the write lock on the same mutex,
			// or the thread would wait for itself; hence the inner block.
			ReadLock lock(_dataMutex);
			if (_loadedFiles.count(path))
			{
				continue;
			}
		}

		/* read into a scratch table so that a file failing half-way
		 * changes nothing here */
		GeometryTable scratch;
		dictionary_reader()(path, &scratch);
		mergeFrom(scratch);

		WriteLock lock(_dataMutex);
		// Recorded only once the merge is done: if the reader throws, the path stays unlisted and
		// a later call tries it again.
		_loadedFiles.insert(path);
	}
}

void GeometryTable::mergeFrom(const GeometryTable &other)
{
	WriteLock lock(_dataMutex);
	restamp();

	auto merge_maps = [](std::map<std::string, GeometryMap> &into,
	                     const std::map<std::string, GeometryMap> &from)
	{
		// Merging goes entry by entry, not code by code. If a new file lists only N-CA for a
		// residue, the CA-CB length already known for it stays.
		for (const auto &entry : from)
		{
			GeometryMap &map = into[entry.first];
			for (const auto &v : entry.second.lengths)
				map.lengths[v.first] = v.second;
			for (const auto &v : entry.second.angles)
				map.angles[v.first] = v.second;
			for (const auto &v : entry.second.torsions)
				map.torsions[v.first] = v.second;
			for (const auto &v : entry.second.chirals)
				map.chirals[v.first] = v.second;
		}
	};

	merge_maps(_codes, other._codes);
	merge_maps(_links, other._links);
	// This only ever grows: replacing a long bond by a shorter one does not lower it, so it is an
	// upper bound and not the current maximum.
	_longest = std::max(_longest, other._longest);
	for (const auto &entry : other._linkEnds)
	{
		_linkEnds[entry.first] = entry.second;
	}
	merge_maps(_residueLinks, other._residueLinks);
	for (const auto &entry : other._backboneTypes)
	{
		_backboneTypes[entry.first] = entry.second;
	}
	for (const auto &entry : other._elements)
	{
		_elements[entry.first] = entry.second;
	}
}

std::set<std::string> GeometryTable::loadedFiles() const
{
	ReadLock lock(_dataMutex);
	return _loadedFiles;
}

void GeometryTable::addGeometryLength(std::string code, std::string a,
                                      std::string b, double mean,
                                      double stdev, bool link)
{
	WriteLock lock(_dataMutex);
	restamp();
	Value v{mean, stdev};
	// A link counts as joining two named residues only if setLinkEnds has already been called for
	// it. The choice of map is made here and nothing moves an entry later, so the ends must be set
	// before the link's lengths and angles are added.
	bool joins = link && _linkEnds.count(code) > 0;
	if (!joins)
	{
		_longest = std::max(_longest, std::isnan(mean) ? longest_stand_in
		                                               : mean);
	}

	// Link lengths are kept in the given order only, since the two atoms lie in different residues
	// and swapping them would describe another bond.
	if (link)
	{
		(joins ? _residueLinks : _links)[code].lengths[AtomPair{a, b}] = v;
		return;
	}

	// Each residue length is filed under its own code and again under ".", so the generic value
	// for a pair is the last one added with a known mean.
	for (const std::string &c : {code, std::string(".")})
	{
		GeometryMap &map = _codes[c];
		/* a value the file left out does not replace a known generic one */
		if (c == "." && std::isnan(mean) && map.lengths.count(AtomPair{a, b}))
		{
			continue;
		}
		map.lengths[AtomPair{a, b}] = v;
		map.lengths[AtomPair{b, a}] = v;
	}
}

void GeometryTable::setLinkEnds(const std::string &id,
                                const std::string &code1,
                                const std::string &code2)
{
	WriteLock lock(_dataMutex);
	restamp();
	_linkEnds[id] = std::make_pair(code1, code2);
}

// In each bond the first atom belongs to the first code of the link's ends and the second atom to
// the second code. The result is a copy, so it stays usable after the lock is released, though
// later changes do not reach it.
std::vector<GeometryTable::ResidueLinkBond>
GeometryTable::residueLinkBonds() const
{
	ReadLock lock(_dataMutex);
	std::vector<ResidueLinkBond> bonds;
	for (const auto &link : _residueLinks)
	{
		auto ends = _linkEnds.find(link.first);
		if (ends == _linkEnds.end())
		{
			continue;
		}
		const std::string &code1 = ends->second.first;
		const std::string &code2 = ends->second.second;
		for (const auto &l : link.second.lengths)
		{
			double length = finiteLength(l.second.mean, code1, l.first.a,
			                             code2, l.first.b);
			bonds.push_back({link.first, code1, l.first.a, code2, l.first.b,
			                 length});
		}
	}
	return bonds;
}

// Adds the covalent radii of the two atoms: a C and an N give 0.76 + 0.71 = 1.47. It reads
// _elements without locking, so the caller must hold the data lock.
double GeometryTable::standInLength(const std::string &codeA,
                                    const std::string &a,
                                    const std::string &codeB,
                                    const std::string &b) const
{
	auto element_of = [this](const std::string &code, const std::string &name)
	{
		auto it = _elements.find(code + ":" + name);
		if (it != _elements.end())
		{
			return it->second;
		}
		// With no element recorded for the atom, the first letter of its name serves, so CA counts
		// as carbon and NZ as nitrogen.
		return name.substr(0, 1);
	};

	return covalent_radius(element_of(codeA, a))
	       + covalent_radius(element_of(codeB, b));
}

double GeometryTable::finiteLength(double mean, const std::string &codeA,
                                   const std::string &a,
                                   const std::string &codeB,
                                   const std::string &b) const
{
	return std::isnan(mean) ? standInLength(codeA, a, codeB, b) : mean;
}

void GeometryTable::addGeometryAngle(std::string code, std::string a,
                                     std::string b, std::string c,
                                     double mean, double stdev, bool link)
{
	WriteLock lock(_dataMutex);
	restamp();
	Value v{mean, stdev};

	// Read backwards, an angle is the same angle about the same centre, so links and residues
	// alike store both orders. As with lengths, the link's ends decide which map it goes to.
	if (link)
	{
		bool joins = _linkEnds.count(code) > 0;
		GeometryMap &map = (joins ? _residueLinks : _links)[code];
		map.angles[AtomTriplet{a, b, c}] = v;
		map.angles[AtomTriplet{c, b, a}] = v;
		return;
	}

	for (const std::string &k : {code, std::string(".")})
	{
		GeometryMap &map = _codes[k];
		if (k == "." && std::isnan(mean) && map.angles.count(AtomTriplet{a, b, c}))
		{
			continue;
		}
		map.angles[AtomTriplet{a, b, c}] = v;
		map.angles[AtomTriplet{c, b, a}] = v;
	}
}

// Torsions go under their own code only, so they have no generic fallback. Reading the four atoms
// backwards leaves a torsion and its sign unchanged, so both orders get the same value.
void GeometryTable::addGeometryTorsion(std::string code, std::string a,
                                       std::string b, std::string c,
                                       std::string d, double mean,
                                       double stdev, int)
{
	WriteLock lock(_dataMutex);
	restamp();
	Value v{mean, stdev};
	GeometryMap &map = _codes[code];
	map.torsions[AtomQuartet{a, b, c, d}] = v;
	map.torsions[AtomQuartet{d, c, b, a}] = v;
}

void GeometryTable::addGeometryChiral(std::string code, std::string centre,
                                      std::string p, std::string q,
                                      std::string r, int sign)
{
	WriteLock lock(_dataMutex);
	restamp();
	GeometryMap &map = _codes[code];
	// All six orders are written out, so that chirality() needs a single lookup. Rotating the
	// neighbours keeps the handedness and swapping two reverses it: if (p, q, r) is +1, then (q,
	// r, p) is +1 and (q, p, r) is -1.
	map.chirals[AtomQuartet{centre, p, q, r}] = sign;
	map.chirals[AtomQuartet{centre, r, p, q}] = sign;
	map.chirals[AtomQuartet{centre, q, r, p}] = sign;
	map.chirals[AtomQuartet{centre, q, p, r}] = -sign;
	map.chirals[AtomQuartet{centre, p, r, q}] = -sign;
	map.chirals[AtomQuartet{centre, r, q, p}] = -sign;
}

void GeometryTable::setBackboneType(std::string code, std::string atom,
                                    BackboneType t)
{
	WriteLock lock(_dataMutex);
	restamp();
	_backboneTypes[code + ":" + atom] = t;
}

// Expects the joined form that setBackboneType stores, such as "ALA:CA".
BackboneType GeometryTable::backboneType(const std::string &key) const
{
	ReadLock lock(_dataMutex);
	auto it = _backboneTypes.find(key);
	if (it == _backboneTypes.end())
	{
		return BackboneType::Unassigned;
	}
	return it->second;
}

BackboneType GeometryTable::backboneType(std::string code,
                                         std::string atom) const
{
	return backboneType(code + ":" + atom);
}

GeometryTable::Value GeometryTable::lengthValue(const GeometryMap &map,
                                                const std::string &a,
                                                const std::string &b) const
{
	return value_under(map.lengths, AtomPair{a, b});
}

double GeometryTable::length(GeometryMap const &map, std::string a,
                             std::string b) const
{
	return lengthValue(map, a, b).mean;
}

// Links are tried in the order of their ids, and the first that admits the code and lists the pair
// in this order with a usable length answers; -1 means none did.
double GeometryTable::checkLengthLinksLocked(const std::string &code,
                                             const std::string &a,
                                             const std::string &b) const
{
	for (const auto &link : _links)
	{
		if (!linkCodeMatches(code, link.first))
		{
			continue;
		}
		auto it = link.second.lengths.find(AtomPair{a, b});
		if (it == link.second.lengths.end())
		{
			continue;
		}
		/* the other atom's residue is not known here */
		double mean = finiteLength(it->second.mean, code, a, "", b);
		if (mean >= 0)
		{
			return mean;
		}
	}
	return -1;
}

double GeometryTable::longestLength() const
{
	ReadLock lock(_dataMutex);
	return _longest;
}

// Locks and hands over to the Locked form. length() calls that form directly because it already
// holds the lock.
double GeometryTable::checkLengthLinks(std::string code, std::string a,
                                       std::string b) const
{
	ReadLock lock(_dataMutex);
	return checkLengthLinksLocked(code, a, b);
}

double GeometryTable::length(const std::string &code, const std::string &a,
                             const std::string &b, bool links)
{
	ReadLock lock(_dataMutex);

	auto it = _codes.find(code);
	if (it != _codes.end())
	{
		// For a known code the links alone decide: a pair they lack gives -1, even if the residue
		// itself has such a bond.
		if (links)
		{
			return checkLengthLinksLocked(code, a, b);
		}
		auto found = it->second.lengths.find(AtomPair{a, b});
		if (found != it->second.lengths.end())
		{
			return finiteLength(found->second.mean, code, a, code, b);
		}
	}

	auto generic = _codes.find(".");
	// The generic table is therefore reached only for a code not in the table, with links asked
	// for and generic values allowed. A known code lacking the pair ends here with -1.
	if (!links || generic == _codes.end() || !_allowGeneric)
	{
		return -1;
	}

	/* a peptide bond is never taken from the generic table */
	if ((a == "N" && b == "C") || (a == "C" && b == "N"))
	{
		return -1;
	}

	auto found = generic->second.lengths.find(AtomPair{a, b});
	if (found == generic->second.lengths.end())
	{
		return -1;
	}
	return finiteLength(found->second.mean, code, a, code, b);
}

bool GeometryTable::lengthExists(std::string code, std::string a,
                                 std::string b)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	return it != _codes.end() && it->second.lengths.count(AtomPair{a, b});
}

double GeometryTable::length_stdev(std::string code, std::string a,
                                   std::string b)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	if (it == _codes.end())
	{
		return -1;
	}
	return lengthValue(it->second, a, b).stdev;
}

GeometryTable::Value GeometryTable::angle_value(GeometryMap const &map,
                                                std::string a, std::string b,
                                                std::string c) const
{
	return value_under(map.angles, AtomTriplet{a, b, c});
}

double GeometryTable::angle(GeometryMap const &map, std::string a,
                            std::string b, std::string c) const
{
	return angle_value(map, a, b, c).mean;
}

double GeometryTable::angle_stdev(GeometryMap const &map, std::string a,
                                  std::string b, std::string c) const
{
	return angle_value(map, a, b, c).stdev;
}

GeometryTable::Value
GeometryTable::checkAngleLinksLocked(const std::string &code,
                                     const std::string &a,
                                     const std::string &b,
                                     const std::string &c) const
{
	for (const auto &link : _links)
	{
		if (!linkCodeMatches(code, link.first))
		{
			continue;
		}
		Value v = value_under(link.second.angles, AtomTriplet{a, b, c});
		// A comparison with NaN is false, so an angle left blank in one link is passed over and
		// the search goes on.
		if (v.mean >= 0)
		{
			return v;
		}
	}

	/* a two-residue link's angle holds at its bond's atom on the side of
	 * the centre's code */
	for (const auto &link : _residueLinks)
	{
		auto ends = _linkEnds.find(link.first);
		if (ends == _linkEnds.end())
		{
			continue;
		}
		bool side = false;
		for (const auto &l : link.second.lengths)
		{
			// For a link from code X to code Y with the bond SG-FE, an angle centred on SG is
			// accepted only for code X and one centred on FE only for code Y. Without this, an
			// atom of the same name in the other residue would match too.
			side = side || (l.first.a == b && ends->second.first == code)
			       || (l.first.b == b && ends->second.second == code);
		}
		Value v = value_under(link.second.angles, AtomTriplet{a, b, c});
		if (side && v.mean >= 0)
		{
			return v;
		}
	}
	return Value{};
}

GeometryTable::Value GeometryTable::checkAngleLinks(std::string code,
                                                    std::string a,
                                                    std::string b,
                                                    std::string c) const
{
	ReadLock lock(_dataMutex);
	return checkAngleLinksLocked(code, a, b, c);
}

GeometryTable::Value GeometryTable::angle_value(std::string code,
                                                std::string a, std::string b,
                                                std::string c,
                                                bool links) const
{
	ReadLock lock(_dataMutex);
	// With links asked for, the residue and generic tables are not consulted, even if no link has
	// the angle.
	if (links)
	{
		return checkAngleLinksLocked(code, a, b, c);
	}

	auto it = _codes.find(code);
	if (it != _codes.end())
	{
		Value v = value_under(it->second.angles, AtomTriplet{a, b, c});
		// A missing or blank angle under the code falls through to the generic one.
		if (v.mean >= 0)
		{
			return v;
		}
	}

	/* a table without the generic code simply has no answer */
	auto generic = _codes.find(".");
	if (generic == _codes.end())
	{
		return Value{};
	}
	Value v = value_under(generic->second.angles, AtomTriplet{a, b, c});
	// A blank is turned into a default Value, so that a caller sees the same answer as for an
	// unknown angle, without NaN.
	return std::isnan(v.mean) ? Value{} : v;
}

double GeometryTable::angle(std::string code, std::string a, std::string b,
                            std::string c, bool links) const
{
	return angle_value(code, a, b, c, links).mean;
}

double GeometryTable::angle_stdev(std::string code, std::string a,
                                  std::string b, std::string c,
                                  bool links) const
{
	return angle_value(code, a, b, c, links).stdev;
}

// Since angle() falls back on the generic code, a triplet known only from another residue counts
// as existing here.
bool GeometryTable::angleExists(std::string code, std::string a,
                                std::string b, std::string c)
{
	return angle(code, a, b, c, false) >= 0;
}

double GeometryTable::torsion(std::string code, std::string a, std::string b,
                              std::string c, std::string d)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	if (it == _codes.end())
	{
		return -1;
	}
	double mean = value_under(it->second.torsions,
	                          AtomQuartet{a, b, c, d}).mean;
	return std::isnan(mean) ? -1 : mean;
}

double GeometryTable::torsion_stdev(std::string code, std::string a,
                                    std::string b, std::string c,
                                    std::string d)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	if (it == _codes.end())
	{
		return -1;
	}
	return value_under(it->second.torsions, AtomQuartet{a, b, c, d}).stdev;
}

// Torsions can be negative, so this test, and not the sign of what torsion() returns, tells a
// known torsion from the -1 given for none. A blank mean counts as absent.
bool GeometryTable::torsionExists(std::string code, std::string a,
                                  std::string b, std::string c, std::string d)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	if (it == _codes.end())
	{
		return false;
	}
	auto found = it->second.torsions.find(AtomQuartet{a, b, c, d});
	return found != it->second.torsions.end()
	       && !std::isnan(found->second.mean);
}

// The answer 0 means that the code or this set of atoms is unknown.
int GeometryTable::chirality(std::string code, std::string centre,
                             std::string p, std::string q, std::string r)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	if (it == _codes.end())
	{
		return 0;
	}
	auto found = it->second.chirals.find(AtomQuartet{centre, p, q, r});
	if (found == it->second.chirals.end())
	{
		return 0;
	}
	return found->second;
}

// The generic code "." is counted as well, once a residue length or angle has been added.
size_t GeometryTable::codeEntries() const
{
	ReadLock lock(_dataMutex);
	return _codes.size();
}

bool GeometryTable::hasCode(const std::string &code) const
{
	ReadLock lock(_dataMutex);
	return _codes.count(code) > 0;
}

// For the id "NOT GLY PRO", ALA meets no token and gives true at the end, while PRO meets its
// token and gives false. For "GLY PRO" the two answers are the other way round.
bool GeometryTable::linkCodeMatches(const std::string &code,
                                    const std::string &linkId) const
{
	if (linkId == ".")
	{
		return true;
	}

	/* the id's codes, space-separated; "NOT ..." names the ones excluded.
	 * Asked for every link at every pair the knotter tries, so no copies */
	const std::string_view id(linkId);
	const bool negated = (id.compare(0, 3, "NOT") == 0);
	size_t start = 0;
	for (int piece = 0;; piece++)
	{
		size_t end = id.find(' ', start);
		std::string_view token = id.substr(start, end == std::string_view::npos
		                                          ? std::string_view::npos
		                                          : end - start);
		// In a negated id the leading word is the marker itself and must not be compared as a
		// code.
		if (!(negated && piece == 0) && token == code)
		{
			return !negated;
		}
		if (end == std::string_view::npos)
		{
			return negated;
		}
		start = end + 1;
	}
}

// Names are collected from the bond lengths, so an atom that takes part in no listed bond is not
// found. The set removes repeats and sorts the names.
std::set<std::string> GeometryTable::allAtomNames(std::string &code)
{
	ReadLock lock(_dataMutex);
	auto it = _codes.find(code);
	if (it == _codes.end())
	{
		throw std::runtime_error("Could not find code " + code +
		                         " in geometry tables.");
	}

	std::set<std::string> names;
	for (const auto &entry : it->second.lengths)
	{
		names.insert(entry.first.a);
		names.insert(entry.first.b);
	}
	return names;
}

void GeometryTable::setAtomElement(std::string code, std::string atom,
                                   std::string element)
{
	WriteLock lock(_dataMutex);
	restamp();
	_elements[code + ":" + atom] = element;
}

std::string GeometryTable::atomElement(const std::string &code,
                                       const std::string &atom) const
{
	ReadLock lock(_dataMutex);
	auto it = _elements.find(code + ":" + atom);
	return it == _elements.end() ? std::string() : it->second;
}

// Builds one residue with its bonds from the tables, every atom at the origin; the caller takes
// over the group. An unknown code throws. atomNumber must not be null and is left at the next free
// number.
AtomGroup *GeometryTable::constructResidue(std::string code,
                                           ResidueId const &id,
                                           int *atomNumber, int terminal)
{
	std::unique_ptr<AtomGroup> group(new AtomGroup());
	// Owns the atoms until knotting has succeeded, so an exception on the way does not leak them.
	std::vector<std::unique_ptr<Atom>> made;
	for (const std::string &name : allAtomNames(code))
	{
		if (name == "OXT" && terminal <= 0)
		{
			continue;
		}
		std::string element = atomElement(code, name);
		if (element.empty())
		{
			element = name.substr(0, 1);
		}
		// Hydrogens are skipped before a number is drawn, so the atoms made are numbered without
		// gaps, in the sorted order of their names.
		if (element == "H")
		{
			continue;
		}

		std::unique_ptr<Atom> atom(new Atom());
		atom->setElementSymbol(element);
		atom->setAtomName(name);
		atom->setAtomNum((*atomNumber)++);
		atom->setResidueId(id);
		atom->setInitialPosition(glm::vec3(0.f), 30, glm::mat3(1.f));
		atom->setChain("A");
		atom->setCode(code);
		group->add(atom.get());
		made.push_back(std::move(atom));
	}

	// No data lock is held at this point: the lookups above each took and released their own, so
	// the knotter is free to query this table.
	Knotter knotter(group.get(), this);
	knotter.setDoAngles(false);
	knotter.setDoTorsions(false);
	knotter.knot();

	for (std::unique_ptr<Atom> &atom : made)
	{
		// From here on the atoms live on in the returned group, so their temporary owner must let
		// go of them or they would be deleted on return.
		atom.release();
	}
	return group.release();
}
