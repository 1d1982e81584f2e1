/* Every atom and every restraint that reading and knotting a real deposit
 * makes, written as sorted text lines keyed by atom identities and
 * compared, section by section, with digests in
 * tests/data/restraint_networks.txt. On a mismatch the lines are written
 * next to the test fixtures for a diff. KELVO_WRITE_NETWORKS=<path> writes
 * a fresh reference there instead. */
#include "core/atoms/Atom.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/HyperValue.h"
#include "core/atoms/Knotter.h"
#include "core/files/File.h"
#include "files_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// These names are also the keys in the reference file, so a new entry needs recorded lines there.
const char *structures[] = {"1ubi.pdb", "1tii.pdb", "1a8o.pdb", "1a8o.cif",
                            "4cup.cif", "2k39_truncated.pdb", "1hpv.pdb",
                            "1ejg.pdb"};

// A map keeps the sections sorted by name, so a fresh reference is written in the same order on
// each run.
typedef std::map<std::string, std::vector<std::string>> Sections;

// A fixed number of decimals keeps differences below the last digit, such as 1.53001 against
// 1.53002 at "%.3f", out of the digests.
std::string fmt(const char *format, double v)
{
	char buf[64];
	snprintf(buf, sizeof(buf), format, v);
	return buf;
}

std::string id(Atom *a)
{
	return a->identity();
}

std::string placement(const Atom::AtomPlacement &p)
{
	return fmt("%.3f", p.pos.ave.x) + " " + fmt("%.3f", p.pos.ave.y) + " "
	       + fmt("%.3f", p.pos.ave.z) + " b " + fmt("%.2f", p.b) + " occ "
	       + fmt("%.2f", p.occupancy) + " n "
	       + std::to_string(p.pos.samples.size());
}

// One line per atom in group order: identity, what the reader set, the
// backbone class the knotter gave and the neighbours in bond order.
void atom_lines(AtomGroup &g, Sections &out)
{
	for (Atom *a : g.atomVector())
	{
		std::string line = id(a) + " el " + a->elementSymbol() + " num "
		                   + std::to_string(a->atomNum()) + " het "
		                   + std::to_string(a->isHetatm()) + " occ "
		                   + fmt("%.2f", a->occupancy()) + " at "
		                   + fmt("%.3f", a->initialPosition().x) + " "
		                   + fmt("%.3f", a->initialPosition().y) + " "
		                   + fmt("%.3f", a->initialPosition().z) + " b "
		                   + fmt("%.2f", a->initialBFactor()) + " bb "
		                   + std::to_string((int)a->backboneType());
		out["atoms"].push_back(line);

		// An atom without alternate location has the zero character as its key, so its brackets
		// hold a zero byte. The line is a std::string and the digest runs over its full length, so
		// that byte counts too.
		for (auto &c : a->conformers())
		{
			out["conformers"].push_back(id(a) + " [" + c.first + "] "
			                            + placement(c.second));
		}
		for (auto &c : a->otherPositions())
		{
			out["other positions"].push_back(id(a) + " [" + c.first + "] "
			                                 + placement(c.second));
		}

		// Neighbours are left in the order the atom holds its bonds, so a change in that order
		// alone changes the digest.
		std::string bonded = id(a) + " -";
		for (size_t i = 0; i < a->bondLengthCount(); i++)
		{
			bonded += " " + id(a->connectedAtom(i));
		}
		out["neighbours"].push_back(bonded);
	}
}

// Each restraint that can be read from either end is turned to one agreed direction first, so the
// way round in which it was made doesn't show in its line.
void restraint_lines(AtomGroup &g, Sections &out)
{
	for (BondLength *bl : g.bondLengths())
	{
		std::string p = id(bl->atom(0)), q = id(bl->atom(1));
		if (q < p) std::swap(p, q);
		out["bonds"].push_back(p + " " + q + " " + fmt("%.4f", bl->length()));
	}

	for (BondAngle *ba : g.bondAngles())
	{
		// Only the outer atoms may change places; the centre has to stay in the middle.
		std::string p = id(ba->atom(0)), q = id(ba->atom(2));
		if (q < p) std::swap(p, q);
		out["angles"].push_back(p + " " + id(ba->centre()) + " " + q + " "
		                        + fmt("%.3f", ba->angle()) + " "
		                        + fmt("%.3f", ba->stdev()));
	}

	for (BondTorsion *t : g.bondTorsions())
	{
		std::string n[4] = {id(t->atom(0)), id(t->atom(1)), id(t->atom(2)),
		                    id(t->atom(3))};
		// A torsion has the same value read backwards, so D C B A is written as A B C D. If both
		// ends have the same identity, the inner two decide.
		if (n[3] < n[0] || (n[3] == n[0] && n[2] < n[1]))
		{
			std::reverse(n, n + 4);
		}
		out["torsions"].push_back(n[0] + " " + n[1] + " " + n[2] + " " + n[3]
		                          + " " + fmt("%.2f", t->idealValue()) + " "
		                          + (t->isConstrained() ? "fixed" : "free"));
	}

	for (Chirality *ch : g.chiralities())
	{
		// the same handedness in a cyclic order starting at the least name
		std::string n[3] = {id(ch->atom(0)), id(ch->atom(1)), id(ch->atom(2))};
		// Rotating three atoms keeps their handedness, but swapping two reverses it. For example,
		// B A C with sign 1 is rotated to A C B, then swapped to A B C with sign -1.
		int sign = ch->sign();
		std::rotate(n, std::min_element(n, n + 3), n + 3);
		if (n[2] < n[1])
		{
			std::swap(n[1], n[2]);
			sign = -sign;
		}
		out["chiralities"].push_back(id(ch->centre()) + " " + n[0] + " " + n[1]
		                             + " " + n[2] + " "
		                             + std::to_string(sign));
	}

	for (HyperValue *hv : g.hyperValues())
	{
		out["hyper values"].push_back(id(hv->atom(0)) + " " + hv->name() + " "
		                              + fmt("%.3f", hv->value()));
	}
}

// Returns text only, because the file goes out of scope here and nothing in the result may point
// to its atoms.
Sections network_of(const std::string &name)
{
	std::unique_ptr<File> file(File::openUnknown(data_file(name)));
	file->setKnot(3);
	file->parse();
	AtomGroup &g = file->macroAtomGroup();

	Sections out;
	atom_lines(g, out);
	restraint_lines(g, out);
	for (auto &s : out)
	{
		// Sorting makes the other sections independent of the order in which restraints were made.
		// Atoms and neighbours are left alone, as their order is part of what is recorded.
		if (s.first != "atoms" && s.first != "neighbours")
		{
			std::sort(s.second.begin(), s.second.end());
		}
	}
	return out;
}

// Unlike restraint_lines, this keeps the atoms in the order the restraint stores them, so a bond
// made the other way round gives a different line. The casts are tried in turn, and a type that
// matches none of them gives an empty line.
std::string line_of(Bondstraint *b)
{
	std::string line;
	// Adds to line through a reference, so each branch must set the leading word before calling
	// it.
	auto atoms = [&line](std::initializer_list<Atom *> list)
	{
		for (Atom *a : list)
		{
			line += " " + id(a);
		}
	};
	if (auto *bl = dynamic_cast<BondLength *>(b))
	{
		line = "bond";
		atoms({bl->atom(0), bl->atom(1)});
		line += " " + fmt("%.4f", bl->length());
	}
	else if (auto *ba = dynamic_cast<BondAngle *>(b))
	{
		line = "angle";
		atoms({ba->atom(0), ba->atom(1), ba->atom(2)});
		line += " " + fmt("%.3f", ba->angle()) + " " + fmt("%.3f", ba->stdev());
	}
	else if (auto *t = dynamic_cast<BondTorsion *>(b))
	{
		line = "torsion";
		atoms({t->atom(0), t->atom(1), t->atom(2), t->atom(3)});
		line += " " + fmt("%.2f", t->idealValue()) + " "
		        + (t->isConstrained() ? "fixed" : "free");
	}
	else if (auto *ch = dynamic_cast<Chirality *>(b))
	{
		line = "chirality";
		atoms({ch->centre(), ch->atom(0), ch->atom(1), ch->atom(2)});
		line += " " + std::to_string(ch->sign());
	}
	else if (auto *hv = dynamic_cast<HyperValue *>(b))
	{
		line = "hyper " + hv->name();
		atoms({hv->atom(0)});
		line += " " + fmt("%.3f", hv->value());
	}
	return line;
}

// Every list the group and its atoms hand out, each in its own order.
std::vector<std::string> lists_in_order(AtomGroup &g,
                                        const std::vector<std::string> &warned)
{
	std::vector<std::string> out;
	auto list = [&out](const std::string &name, auto span)
	{
		// The heading carries the name and count of the list, so an entry that moved from the end
		// of one list to the start of the next would be noticed, and an empty list still leaves a
		// line.
		out.push_back(name + " " + std::to_string(span.size()));
		for (auto *b : span)
		{
			out.push_back(line_of(b));
		}
	};
	// The group and its atoms both pass as HasBondstraints, so one helper lists them in the same
	// way.
	auto holder = [&list](const std::string &who, HasBondstraints &h)
	{
		list(who + " bonds", h.bondLengths());
		list(who + " angles", h.bondAngles());
		list(who + " centred", h.centredAngles());
		list(who + " torsions", h.bondTorsions());
		list(who + " chiralities", h.chiralities());
		list(who + " hyper values", h.hyperValues());
		list(who + " parameters", h.parameters());
	};

	holder("group", g);
	// This is the group's joint list of all kinds of restraint, which shows how they were
	// interleaved; the separate lists above can't.
	for (size_t i = 0; i < g.bondstraintCount(); i++)
	{
		out.push_back(line_of(g.bondstraint(i)));
	}
	for (auto &r : g.residueParameters())
	{
		list("residue " + r.first.as_string(), r.second);
	}
	for (Atom *a : g.atomVector())
	{
		holder(id(a), *a);
	}
	out.insert(out.end(), warned.begin(), warned.end());
	return out;
}

// Folds each byte into a running 64-bit value by xor and multiplication, so the order of lines
// matters as well as their text. Overflow simply wraps, as the type is unsigned. Changing either
// constant would make every recorded digest useless.
std::string digest(const std::vector<std::string> &lines)
{
	unsigned long long h = 1469598103934665603ull;
	for (const std::string &line : lines)
	{
		// The newline marks where a line ends, so "ab", "c" and "a", "bc" give different digests.
		// Taking bytes as unsigned char keeps values above 127 from being sign-extended.
		for (unsigned char c : line + "\n")
		{
			h = (h ^ c) * 1099511628211ull;
		}
	}
	char buf[20];
	snprintf(buf, sizeof(buf), "%016llx", h);
	return buf;
}

// The reference is read back word by word, so a section name can't contain spaces: "other
// positions" is stored as "other_positions". reference() turns the underscores back, so a section
// name must not have underscores of its own.
std::string slug(std::string s)
{
	std::replace(s.begin(), s.end(), ' ', '_');
	return s;
}

// file -> section -> "count digest"
std::map<std::string, std::map<std::string, std::string>> reference()
{
	std::map<std::string, std::map<std::string, std::string>> ref;
	// If the file can't be opened the map stays empty, and every section then fails its
	// comparison.
	std::ifstream in(std::string(KELVO_TEST_DATA_DIR)
	                 + "/restraint_networks.txt");
	std::string line;
	while (std::getline(in, line))
	{
		if (line.empty() || line[0] == '#')
		{
			continue;
		}
		std::istringstream ss(line);
		std::string file, section, count, hash;
		ss >> file >> section >> count >> hash;
		std::replace(section.begin(), section.end(), '_', ' ');
		ref[file][section] = count + " " + hash;
	}
	return ref;
}
}

TEST(RestraintNetwork, RealDepositsReadAndKnotAsRecorded)
{
	// With the variable set, the test records and doesn't compare, and the file at that path is
	// replaced from the start.
	const char *write = std::getenv("KELVO_WRITE_NETWORKS");
	std::ofstream fresh;
	if (write)
	{
		fresh.open(write);
		fresh << "# file section count digest (see test_restraint_network)\n";
	}

	auto ref = reference();
	for (const char *name : structures)
	{
		SCOPED_TRACE(name);
		Sections sections = network_of(name);
		ASSERT_GT(sections["bonds"].size(), 0u);

		for (auto &s : sections)
		{
			std::string seen = std::to_string(s.second.size()) + " "
			                   + digest(s.second);
			if (write)
			{
				fresh << name << " " << slug(s.first) << " " << seen << "\n";
				continue;
			}

			// Looking up an unrecorded section adds an empty entry, which can't equal a count and
			// digest, so a new section fails here too.
			if (ref[name][s.first] != seen)
			{
				std::string dump = fixture_dir() + "/" + name + "."
				                   + slug(s.first) + ".txt";
				std::ofstream out(dump);
				for (const std::string &line : s.second)
				{
					out << line << "\n";
				}
				// A failure that doesn't stop the loop, so the remaining sections and structures
				// are still compared and dumped.
				ADD_FAILURE() << s.first << ": recorded "
				              << ref[name][s.first] << ", now " << seen
				              << "; lines in " << dump;
			}
		}

		if (!write)
		{
			// Sections that were made but not recorded have been added to ref[name] by the lookups
			// above. The sizes can therefore differ only when a recorded section was not made,
			// which the loop over sections can't see.
			EXPECT_EQ(ref[name].size(), sections.size())
			<< "a recorded section is no longer made";
		}
	}
}

TEST(RestraintNetwork, KnottingOnSeveralThreadsListsEverythingAsOneThreadDoes)
{
	// several chains, waters, ligands and glycans; rigid rings spread
	// through torsions as they are made
	for (const char *name : {"1tii.pdb", "4cup.cif", "1hpv.pdb"})
	{
		std::vector<std::string> one;
		// One thread has to come first, as its lines are what the runs on 2 and 5 threads are held
		// against.
		for (int threads : {1, 2, 5})
		{
			SCOPED_TRACE(std::string(name) + " on "
			             + std::to_string(threads) + " threads");
			std::unique_ptr<File> file(File::openUnknown(data_file(name)));
			// Level 0 leaves the atoms without restraints, so what is listed later comes from the
			// Knotter run below.
			file->setKnot(0);
			file->parse();
			AtomGroup &g = file->macroAtomGroup();
			ASSERT_GT(g.size(), 1000u);

			Knotter knotter(&g, GeometryTable::getAllGeometry());
			knotter.setThreads(threads);
			knotter.knot();
			std::vector<std::string> lines = lists_in_order(g,
			                                                knotter.warnings());
			// Makes sure there was real work to share out, as short or empty lists would agree too
			// easily.
			ASSERT_GT(g.torsionCount(), 1000u);
			if (threads == 1)
			{
				one = lines;
				continue;
			}
			// The sizes must match before one[i] is read. Stopping at the first difference also
			// avoids a failure for each line that follows it.
			ASSERT_EQ(one.size(), lines.size());
			for (size_t i = 0; i < lines.size(); i++)
			{
				ASSERT_EQ(one[i], lines[i]) << "line " << i;
			}
		}
	}
}

TEST(RestraintNetwork, KnottingListsEverythingInTheRecordedOrder)
{
	// digests of lists_in_order on one thread: every list of the group and
	// of each atom, the group's additions and the warnings, each in the
	// order knotting leaves it, so a faster knotter must keep the order too
	const struct
	{
		const char *file;
		const char *digest;
	} recorded[] = {
		{"1ubi.pdb", "20202 de2ab6ef486d6f30"},
		{"1tii.pdb", "182841 97b722bbaa9f4f8c"},
		{"1a8o.pdb", "18971 7bd3fc60e08e1ec8"},
		{"1a8o.cif", "18971 7bd3fc60e08e1ec8"},
		{"4cup.cif", "31967 2356ccdba2b958e1"},
		{"2k39_truncated.pdb", "7505 fbb92ee2878a3ea6"},
		{"1hpv.pdb", "51083 993bdfd35727d4c3"},
		{"1ejg.pdb", "32868 0ea3ce4e2eb9e11d"},
	};

	for (const auto &r : recorded)
	{
		SCOPED_TRACE(r.file);
		std::unique_ptr<File> file(File::openUnknown(data_file(r.file)));
		file->setKnot(0);
		file->parse();
		AtomGroup &g = file->macroAtomGroup();

		Knotter knotter(&g, GeometryTable::getAllGeometry());
		// Fixed at one thread, so this compares the plain order with the record; the test above
		// carries the result over to several threads.
		knotter.setThreads(1);
		knotter.knot();
		std::vector<std::string> lines = lists_in_order(g, knotter.warnings());
		// If the count still matches and only the digest differs, lines were reordered or changed
		// in value; a different count means that lines were gained or lost.
		EXPECT_EQ(r.digest, std::to_string(lines.size()) + " "
		                    + digest(lines));
	}
}
