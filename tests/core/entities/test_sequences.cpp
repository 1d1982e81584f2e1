/*
 * Checks that residue sequences keep their numbering, letters, ownership and links to a master
 * sequence through every way they are made. Sequences come from one-letter text, from chains of
 * real deposits and from copies or cut windows, and are compared with fixed strings or with
 * gemmi's own reading of the same file. The mapping test is one long chain of steps: a polymer is
 * mapped to its master, copied, mapped again, and the copy's stored angles are then read under
 * headers made from the master. That test installs a global entity lookup and clears it at the
 * end.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/data/RTAngles.h"
#include "core/entities/Atom3DPosition.h"
#include "core/entities/ResidueTorsion.h"
#include "core/entities/Sequence.h"
#include "core/entities/SequenceComparison.h"
#include "entities_fixtures.h"

#include <gtest/gtest.h>

#include <gemmi/pdb.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <set>

namespace
{
// The one-letter text gemmi's reader gives for a chain's polymer residues,
// written independently of our reader and graph walk.
std::string gemmi_letters(const std::string &file, const std::string &chain)
{
	gemmi::Structure st = gemmi::read_pdb_file(data_file(file));
	std::string text;
	for (const gemmi::Residue &res : st.models.at(0).find_chain(chain)->residues)
	{
		gemmi::ResidueInfo info = gemmi::find_tabulated_residue(res.name);
		// Waters and ligands are skipped. gemmi gives modified residues a lower-case letter, so
		// MSE comes as 'm' and must be raised to match our text.
		if (info.is_amino_acid())
		{
			text += (char)toupper(info.one_letter_code);
		}
	}
	return text;
}
}

TEST(Sequence, ReadsLettersIntoNumberedResidues)
{
	// The second argument is an offset, not the first id: residue i gets id 10 + i + 1, so these
	// are 11, 12 and 13.
	Sequence mkv("mkv", 10);
	ASSERT_EQ(mkv.size(), 3u);
	const char *codes[] = {"MET", "LYS", "VAL"};
	for (int i = 0; i < 3; i++)
	{
		Residue *r = mkv.residue(0, i);
		EXPECT_EQ(r->code(), codes[i]);
		EXPECT_EQ(r->id(), ResidueId(11 + i));
		EXPECT_EQ(r->chain(), " ");
		EXPECT_EQ(r->sequence(), &mkv);
	}
	EXPECT_EQ(mkv.str(), "MKV");
	// J and 1 name no residue and become X, while B, O, U, Z and X keep their letters.
	EXPECT_EQ(Sequence("BOUZXJ1", 0).str(), "BOUZXX" "X");

	mkv.addBufferResidue();
	// A buffer residue takes a place in the text as X but does not count as modelled.
	EXPECT_EQ(mkv.str(), "MKVX");
	EXPECT_EQ(mkv.modelledResidueCount(), 3u);

	// A second residue of an id already held is kept but not indexed.
	mkv += Residue(ResidueId(12), "GLY", "A");
	EXPECT_EQ(mkv.residueLike(ResidueId(12))->code(), "LYS");
	EXPECT_EQ(mkv.residueLike(ResidueId(12, " ")), mkv.residue(0, 1));

	Sequence copy(mkv);
	EXPECT_EQ(copy.str(), mkv.str());
	// The copy must own its residues and its id index; pointers carried over would still lead into
	// mkv. It holds five residues (M, K, V, X, G), so position 5 is the first one past the end.
	EXPECT_EQ(copy.residue(0, 0)->sequence(), &copy);
	EXPECT_EQ(copy.residueForId(ResidueId(11)), copy.residue(0, 0));
	EXPECT_EQ(copy.residue(0, 5), nullptr);
	EXPECT_EQ(copy.residue(0, -1), nullptr);
}

TEST(Sequence, FindsResiduesByTorsionName)
{
	Sequence seq("ACDEFGHIKLMN", 0);
	Residue *found = nullptr;
	// The return value says whether the name could be read, not whether a residue was found. "t"
	// lacks a number and "x12" has the wrong prefix; "t40" reads well but there are only 12
	// residues, so it returns true and resets the pointer left by "t12" to null.
	EXPECT_FALSE(seq.torsionByName("t", &found));
	EXPECT_FALSE(seq.torsionByName("x12", &found));
	EXPECT_TRUE(seq.torsionByName("t12:C-N-CA-C", &found));
	EXPECT_EQ(found, seq.residue(0, 11));
	EXPECT_TRUE(seq.torsionByName("t40:C-N-CA-C", &found));
	EXPECT_EQ(found, nullptr);
}

TEST(Sequence, CutsWindowsAroundAResidue)
{
	Sequence seq("ACDEFGHIKL", 0); // ids 1..10 at positions 0..9
	struct Case { int id, n; std::string letters; };
	const Case cases[] =
	{
		{3, 2, ""},        // would reach the first residue
		{5, 2, "DEFGH"},   // positions 2 to 6
		{8, 2, ""},        // no residue follows the window
		{4, 0, "E"},
		{10, 0, ""},       // the last residue
		{99, 1, ""},
	};
	for (const Case &c : cases)
	{
		// A window needs at least one residue beyond it on both sides, otherwise it comes back
		// empty. Id 8 with n = 2 spans positions 5 to 9, and 9 is the last, so nothing is cut.
		Sequence window = seq.fragment(ResidueId(c.id), c.n);
		EXPECT_EQ(window.str(), c.letters) << c.id << " " << c.n;
		if (window.size() > 0)
		{
			EXPECT_EQ(window.residue(0, 0)->sequence(), &window);
		}
	}
	// Cutting copies residues and leaves the source whole.
	EXPECT_EQ(seq.size(), 10u);
}

TEST(Sequence, ReadsTheChainsOfRealStructures)
{
	// The five B-pentamer chains of 1tii read the same text, and the text
	// gemmi's reader gives for them.
	Structure lt("1tii.pdb");
	const std::string d = lt.letters("D");
	EXPECT_EQ(d, gemmi_letters("1tii.pdb", "D"));
	for (const char *id : {"E", "F", "G", "H"})
	{
		EXPECT_EQ(lt.letters(id), d) << "chain " << id;
	}

	Structure ubi("1ubi.pdb");
	EXPECT_EQ(ubi.letters("A"), "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQ"
	                            "LEDGRTLSDYNIQKESTLHLVLRLRGG");
	Sequence *chain = ubi.chain("A")->fullSequence();
	EXPECT_EQ(chain, ubi.chain("A")->fullSequence()) << "built once";
	EXPECT_EQ(chain->residue(0, 0)->id(), ResidueId(1));
	EXPECT_EQ(chain->residue(0, 75)->code(), "GLY");
	EXPECT_EQ(chain->residue(0, 75)->chain(), "A");

	// Selenomethionines read as methionine, as their parent.
	Structure capsid("1a8o.pdb");
	const std::string ca = capsid.letters("A");
	EXPECT_EQ(ca, gemmi_letters("1a8o.pdb", "A"));
	size_t mse = 0;
	for (Residue &r : capsid.chain("A")->fullSequence()->residues())
	{
		if (r.code() == "MSE")
		{
			mse++;
			// The text has one letter per residue, so a residue's position in the sequence is also
			// its index in the string.
			EXPECT_EQ(ca[index_of(*capsid.chain("A")->fullSequence(), &r)], 'M');
		}
	}
	// Without any MSE in the chain the loop above would pass while checking nothing.
	EXPECT_GT(mse, 0u);
	// Built from letters, this sequence holds MET where the chain holds MSE; a match of 1 shows
	// that the comparison treats them as equal.
	Sequence methionines(ca, 0);
	SequenceComparison cmp(&methionines, capsid.chain("A")->fullSequence());
	EXPECT_FLOAT_EQ(cmp.match(), 1.0f);
}

TEST(Sequence, FillsTheNumbersMissingBetweenPieces)
{
	// Ubiquitin deposited without residues 31 to 34: two pieces and four
	// fillers.
	std::ifstream in(data_file("1ubi.pdb"));
	std::string line, kept;
	while (std::getline(in, line))
	{
		bool atom = line.compare(0, 4, "ATOM") == 0 || line.compare(0, 6, "HETATM") == 0;
		// Columns 23 to 26 hold the residue number. Other records may have text there, on which
		// stoi would throw, so they get 0 and are kept.
		int num = atom ? std::stoi(line.substr(22, 4)) : 0;
		if (!atom || num < 31 || num > 34)
		{
			kept += line + "\n";
		}
	}
	const std::string path = std::filesystem::temp_directory_path() /
	                         ("kelvo_gap_" + std::to_string(getpid()) + ".pdb");
	// The unnamed stream is closed at the end of this statement, so the text is on disk before the
	// file is read back.
	std::ofstream(path) << kept;
	Structure ubi("1ubi.pdb");
	Structure gapped(path);
	std::filesystem::remove(path);
	Chain *whole = ubi.chain("A");
	Sequence *seq = gapped.chain("A")->fullSequence();
	// 72 deposited residues and 4 fillers make up the full 76.
	ASSERT_EQ(seq->size(), 76u);
	for (int num = 31; num <= 34; num++)
	{
		Residue *filler = seq->residue(0, num - 1);
		EXPECT_EQ(filler->id(), ResidueId(num));
		EXPECT_EQ(filler->code(), " ");
		EXPECT_EQ(filler->chain(), "A");
	}
	std::string expected = ubi.letters("A");
	// Residues 31 to 34 stand at string positions 30 to 33.
	expected.replace(30, 4, "XXXX");
	EXPECT_EQ(seq->str(), expected);

	// The atoms of a window of residues, in group order.
	Sequence window = whole->fullSequence()->fragment(ResidueId(10), 2);
	AtomGroup fragment = whole->extractFragment(window);
	std::set<int> residues;
	size_t expectedCount = 0;
	for (Atom *a : whole->atomVector())
	{
		expectedCount += (a->residueId().num >= 8 && a->residueId().num <= 12);
	}
	for (Atom *a : fragment.atomVector())
	{
		residues.insert(a->residueId().num);
	}
	// The count catches atoms lost or doubled inside a residue, which the set of residue numbers
	// below cannot show.
	EXPECT_EQ(fragment.size(), expectedCount);
	EXPECT_EQ(residues, (std::set<int>{8, 9, 10, 11, 12}));
}

TEST(Sequence, MapsOntoItsMasterAndRebuildsTheMapFromTheMasterList)
{
	MasterEntity entity("ubiquitin", "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQR");
	Entity::setLookup([&entity](const std::string &name)
	                  { return name == "ubiquitin" ? &entity : nullptr; });

	// A polymer numbered from 101 that lacks the master's first three
	// residues and changes one.
	Sequence polymer("FVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQR", 100);
	polymer.setEntity(&entity);
	// The caller owns the new comparison.
	std::unique_ptr<SequenceComparison> cmp(polymer.newComparison());
	polymer.mapFromMaster(cmp.get());
	ASSERT_EQ(polymer.masterList().size(), polymer.size());
	for (size_t i = 0; i < polymer.size(); i++)
	{
		// Polymer position i pairs with master position i + 3, whose id is i + 4: the first F has
		// id 101 here and id 4 in the master.
		EXPECT_EQ(polymer.master_residue(polymer.residue(0, (int)i)),
		          entity.master.residue(0, (int)i + 3));
		EXPECT_EQ(polymer.masterList()[i].id(), ResidueId((int)i + 4));
	}
	// A master residue the polymer lacks has no local partner and gives null.
	EXPECT_EQ(polymer.local_residue(entity.master.residue(0, 0)), nullptr);

	// Only the lists survive a save: a copy looks its entity up by name and
	// maps again from the master list.
	Sequence restored(polymer);
	restored.mapFromMaster(nullptr);
	EXPECT_EQ(restored.masterList().size(), polymer.size());
	for (size_t i = 0; i < restored.size(); i++)
	{
		EXPECT_EQ(restored.master_residue(restored.residue(0, (int)i)),
		          entity.master.residue(0, (int)i + 3));
	}
	// Master position 10 less the three missing residues is local position 7.
	EXPECT_EQ(restored.local_residue(entity.master.residue(0, 10)),
	          restored.residue(0, 7));

	// Headers from the master: torsions without hydrogens, atom names.
	Residue *tenth = entity.master.residue(0, 9);
	TorsionRef phi, hydrogen, chi;
	phi.setDesc("C-N-CA-C");
	hydrogen.setDesc("H-N-CA-C");
	chi.setDesc("N-CA-CB-CG");
	tenth->addTorsionRef(phi);
	tenth->addTorsionRef(hydrogen);
	tenth->addTorsionRef(chi);
	entity.master.setEntity(&entity);
	std::vector<ResidueTorsion> torsions;
	entity.master.addResidueTorsions(torsions);
	ASSERT_EQ(torsions.size(), 2u);
	EXPECT_EQ(torsions[0].desc(), "t10:C-N-CA-C");
	EXPECT_EQ(torsions[1].desc(), "t10:N-CA-CB-CG");
	EXPECT_EQ(torsions[0]._entityName, "ubiquitin");
	EXPECT_TRUE(torsions[0]._masterSet);

	std::vector<Atom3DPosition> atoms, mainChain;
	entity.master.addAtomPositionHeaders(atoms, false);
	entity.master.addAtomPositionHeaders(mainChain, true);
	// The names are gathered once each from all three torsions. H occurs only in the hydrogen
	// torsion, so atom headers keep hydrogens although torsion headers leave them out.
	EXPECT_EQ(atoms.size(), 6u); // C, CA, CB, CG, H, N
	// CB and H still count as main chain here.
	EXPECT_EQ(mainChain.size(), 5u); // not CG
	EXPECT_EQ(mainChain[0].desc(), "p10:C");

	// Angles stored on the polymer's residues, read under master headers.
	Residue *local10 = restored.local_residue(tenth);
	ASSERT_NE(local10, nullptr);
	TorsionRef stored;
	// This is C-N-CA-C written backwards. A dihedral has the same value and sign read from either
	// end, so it must answer for the phi header.
	stored.setDesc("C-CA-N-C");
	stored.setAngle(-65);
	stored.setSecondAngle(-70);
	local10->addTorsionRef(stored);
	ResidueTorsion unmapped = torsions[0];
	// The polymer has no partner for the master's first residue, so this entry cannot be looked
	// up.
	unmapped._masterResidue = entity.master.residue(0, 0);
	RTAngles angles;
	// All entries start at 5, which tells a value that was overwritten from one left alone.
	angles.addResidueTorsion(torsions[0], Angular(5));
	angles.addResidueTorsion(torsions[1], Angular(5));
	angles.addResidueTorsion(unmapped, Angular(5));
	restored.torsionsFromMapped(angles, kelvo::TorsionAngle);
	EXPECT_FLOAT_EQ(angles.entries()[0].storage.value, -65);
	EXPECT_FALSE(angles.entries()[0].storage.single);
	// The residue is mapped but holds no such torsion, so the old 5 is replaced by NaN; only an
	// entry without a local residue keeps its value.
	EXPECT_TRUE(std::isnan(angles.entries()[1].storage.value)) << "not held";
	EXPECT_TRUE(angles.entries()[1].storage.single);
	EXPECT_FLOAT_EQ(angles.entries()[2].storage.value, 5) << "no residue: kept";
	// The same entries are filled again, now from the second angle.
	restored.torsionsFromMapped(angles, kelvo::TorsionSecondAngle);
	EXPECT_FLOAT_EQ(angles.entries()[0].storage.value, -70);
	// The lookup refers to the local entity, so it must go before that does.
	Entity::setLookup(nullptr);
}

TEST(Sequence, BuildsIdealAtomsForItsResidues)
{
	Sequence ala("AG", 0);
	std::unique_ptr<AtomGroup> atoms(ala.convertToAtoms());
	std::set<std::string> codes;
	for (Atom *a : atoms->atomVector())
	{
		codes.insert(a->code());
	}
	EXPECT_EQ(codes, (std::set<std::string>{"ALA", "GLY"}));
	// Alanine has five heavy atoms and glycine four; no hydrogens are built.
	EXPECT_EQ(atoms->size(), 5u + 4u + 1u); // OXT ends the chain
	for (Atom *a : atoms->atomVector())
	{
		EXPECT_TRUE(std::isfinite(a->derivedPosition().x)) << a->desc();
	}
	// The group does not free its atoms, so the test must. The list is copied first because it is
	// needed after the group has gone, and the atoms go last so that the group never holds freed
	// ones.
	std::vector<Atom *> owned = atoms->atomVector();
	atoms.reset();
	for (Atom *a : owned)
	{
		delete a;
	}
}
