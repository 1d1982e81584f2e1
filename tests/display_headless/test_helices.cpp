/*
 * Follows helices from atoms to drawn slabs. Nitrogen-oxygen candidates are swept from the watched
 * atoms, pruned to partners four residues apart, gathered into runs, converted to helices and
 * purged of short ones. Some tests take that whole path through a GuiAtom, others call the stages
 * by hand in the same order. Built backbones give exact answers, and protein files with HELIX
 * records check the result on real coordinates. The slab tests rely on eight vertices for each
 * curve point, with firstVertex telling where a helix starts in the shared array.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backbone.h"
#include "core/atoms/AtomContent.h"
#include "core/atoms/AtomGroup.h"
#include "core/entities/Model.h"
#include "display/GuiAtom.h"
#include "display/GuiHelices.h"

namespace
{
// Chain and residue number of every C-alpha of each helix found.
std::vector<std::set<std::pair<std::string, int>>>
helixResidues(GuiHelices *h)
{
	std::vector<std::set<std::pair<std::string, int>>> out;
	for (const GuiHelices::Helix &helix : h->helices())
	{
		std::set<std::pair<std::string, int>> res;
		for (Atom *ca : helix.cAlphas)
		{
			// Entries of cAlphas can be null and are passed over. The set sorts by chain and then
			// number, so its ends are the outermost residues.
			if (ca != nullptr)
			{
				res.insert({ca->chain(), ca->residueId().num});
			}
		}
		out.push_back(res);
	}
	return out;
}

std::set<std::pair<std::string, int>> range(const std::string &chain, int a,
                                            int b)
{
	std::set<std::pair<std::string, int>> out;
	// Both ends are included, and b below a gives an empty set.
	for (int i = a; i <= b; i++)
	{
		out.insert({chain, i});
	}
	return out;
}

std::vector<glm::vec2> concat(std::vector<std::vector<glm::vec2>> parts)
{
	std::vector<glm::vec2> out;
	for (auto &p : parts)
	{
		out.insert(out.end(), p.begin(), p.end());
	}
	return out;
}
}

TEST(Helices, AnIdealHelixIsFoundAsOneOverExactlyItsResidues)
{
	struct Case
	{
		const char *what;
		std::vector<glm::vec2> phiPsi;
		int first;
		int last;
	};
	const std::vector<glm::vec2> helix20 = Backbone::repeat(alphaHelix, 20);
	const Case cases[] =
	{
		{"ideal helix of 20", helix20, 1, 20},
		// Strand residues next to the helix keep some hydrogen bonds of its
		// ends: the helix may reach two residues into either strand.
		{"helix between strands",
		 concat({Backbone::repeat(betaStrand, 5), helix20,
		         Backbone::repeat(betaStrand, 5)}), 6, 25},
		{"strand only", Backbone::repeat(betaStrand, 20), 0, -1},
	};

	for (const Case &c : cases)
	{
		Backbone bb;
		bb.addResidues("A", 1, c.phiPsi);
		GuiAtom ga;
		ga.watchAtoms(&bb.group);
		auto found = helixResidues(ga.helices());
		for (const GuiHelices::Helix &h : ga.helices()->helices())
		{
			// The two lists run in parallel, one entry of pairs for each of cAlphas.
			EXPECT_EQ(h.pairs.size(), h.cAlphas.size()) << c.what;
		}
		// A last residue below the first, as in 0 and -1, stands for no helix at all.
		if (c.last < c.first)
		{
			EXPECT_TRUE(found.empty()) << c.what;
			continue;
		}
		ASSERT_EQ(found.size(), 1u) << c.what;
		const auto &res = found[0];
		// A helix that fills the whole chain has no neighbours to blur its ends, so its residues
		// must match exactly.
		if (c.first == 1 && c.last == (int)c.phiPsi.size())
		{
			EXPECT_EQ(res, range("A", c.first, c.last)) << c.what;
			continue;
		}
		for (auto &r : range("A", c.first, c.last))
		{
			EXPECT_TRUE(res.count(r)) << c.what << " misses " << r.second;
		}
		// For the helix at 6 to 25 the ends may reach 4 and 27, but no further.
		EXPECT_GE(res.begin()->second, c.first - 2) << c.what;
		EXPECT_LE(res.rbegin()->second, c.last + 2) << c.what;
	}
}

TEST(Helices, RunsOfThreeBondsMakeFiveCAlphasAndTwoTooFewToKeep)
{
	// The bonds O(i)-N(i+4) of an ideal helix, highest nitrogen first,
	// cut to the last two or three of them.
	struct Case
	{
		size_t pairs;
		std::vector<int> cAlphas;
	};
	const Case cases[] =
	{
		// N20..N18 give their own C-alphas, then the two residues before.
		{3, {20, 19, 18, 17, 16}},
		{2, {}},
	};
	for (const Case &c : cases)
	{
		Backbone bb;
		bb.addResidues("A", 1, Backbone::repeat(alphaHelix, 20));
		// Without an owner the stages are run one by one below, so the candidates can be cut down
		// between them.
		GuiHelices h(nullptr);
		for (Atom *a : bb.group.atomVector())
		{
			h.watchAtom(a);
		}
		std::vector<GuiHelices::NOPair> candidates = h.sweepCandidates();
		h.pruneCandidates(candidates);
		std::vector<GuiHelices::NOPair> last(candidates.end() - c.pairs,
		                                     candidates.end());
		std::vector<std::vector<GuiHelices::NOPair>> runs =
		h.findNitrogenRuns(last);
		// Even two pairs form a run here. It is the conversion and purge that follow which must
		// leave nothing of them.
		ASSERT_EQ(runs.size(), 1u);
		h.convertToHelices(runs);
		h.purgeHelices();
		std::vector<int> got;
		for (const GuiHelices::Helix &helix : h.helices())
		{
			for (Atom *ca : helix.cAlphas)
			{
				got.push_back(ca->residueId().num);
			}
		}
		// Three pairs with nitrogens 20, 19 and 18 give three C-alphas, and residues 17 and 16
		// bring them to five.
		EXPECT_EQ(got, c.cAlphas) << c.pairs << " pairs";
	}
}

TEST(Helices, PairsCloseInSpaceButNotFourResiduesApartAreNeverKept)
{
	// Ubiquitin's sheet puts amide nitrogens beside carbonyl oxygens of
	// strands far along the chain.
	Model model;
	model.setFilename(std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb");
	model.load(Model::Full);
	GuiHelices h(nullptr);
	for (Atom *a : model.currentAtoms()->atomVector())
	{
		h.watchAtom(a);
	}
	std::vector<GuiHelices::NOPair> candidates = h.sweepCandidates();
	int far = 0;
	for (const GuiHelices::NOPair &p : candidates)
	{
		// The comparison adds 1 for each pair whose residues are more than six apart, in either
		// direction.
		far += std::abs(p.nitrogen->residueId().num
		                - p.oxygen->residueId().num) > 6;
	}
	// Distant pairs must be present before pruning, or their absence afterwards would prove
	// nothing.
	EXPECT_GE(far, 10) << "sheet pairs among the candidates";
	h.pruneCandidates(candidates);
	ASSERT_FALSE(candidates.empty());
	for (const GuiHelices::NOPair &p : candidates)
	{
		// The difference is signed: the nitrogen of residue 30 may pair with the oxygen of 26, not
		// the reverse.
		EXPECT_EQ(p.nitrogen->residueId().num - p.oxygen->residueId().num, 4);
	}
	model.unload();
}

TEST(Helices, SlabsWidenOverTheFirstTenPointsAndNarrowOverTheLast)
{
	struct Case
	{
		int points;
		std::vector<float> widths;
	};
	const Case cases[] =
	{
		{25, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f,
		      1, 1, 1, 1, 1, 1,
		      0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}},
		// Short: it never reaches full width.
		{6, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f}},
	};
	// Width grows by a tenth per point up to 1 at point 10. Of 25 points, number 16 has (25 - 16)
	// / 10 = 0.9 and number 24 has 0.1. The curve of six only widens, ending at 0.5.
	for (const Case &c : cases)
	{
		std::vector<Quarn::Vertex> curve;
		for (int m = 0; m < c.points; m++)
		{
			curve.push_back(GuiRepresentation::new_vertex(glm::vec3(m, 0, 0)));
		}
		// The curve runs along x and the directions along y, so the height of a slab can be read
		// straight from y.
		std::vector<glm::vec3> dirs(c.points, glm::vec3(0, 1, 0));
		std::vector<Quarn::Vertex> v;
		std::vector<unsigned> idx;
		GuiHelices::makeHelixSlabs(curve, dirs, v, idx);
		ASSERT_EQ(v.size(), 8u * c.points);
		// The first ring has no predecessor: it hides and joins nothing.
		EXPECT_FALSE(std::isfinite(v[0].position.x));
		// Two neighbouring rings are joined by eight sides of two triangles, 48 indices. For 25
		// points that is 24 joints, or 1152.
		EXPECT_EQ(idx.size(), (size_t)48 * (c.points - 1));
		for (int m = 1; m < c.points; m++)
		{
			// Row 1 of the cross-section is (0, 1.2): 1.2 x width along dir.
			float up = v[8 * m + 1].position.y - curve[m].position.y;
			EXPECT_NEAR(up, 1.2f * c.widths[m], 1e-5) << "point " << m;
			// Row 3 is (0.4, 0): across, whatever the width.
			glm::vec3 side = v[8 * m + 3].position - curve[m].position;
			EXPECT_NEAR(glm::length(side), 0.4f, 1e-5);
		}
	}
}

TEST(Helices, DirectionsBlendTenStepsBetweenNeighbours)
{
	std::vector<glm::vec3> dirs = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
	std::vector<glm::vec3> out = interpolatedHelixDirs(dirs);
	// Ten steps for each gap between neighbours, so three directions give 20.
	ASSERT_EQ(out.size(), 20u);
	// The first ten stay on the first direction: both ends are dirs[0].
	EXPECT_EQ(out[5], glm::vec3(1, 0, 0));
	// The second ten run from dirs[0] towards dirs[1], so step 10 is still the start and step 15
	// is halfway, about (0.71, 0.71, 0). The third direction is not reached.
	EXPECT_EQ(out[10], glm::vec3(1, 0, 0));
	EXPECT_NEAR(glm::length(out[15] - glm::normalize(glm::vec3(1, 1, 0))),
	            0, 1e-6);
	std::vector<glm::vec3> one = {{1, 0, 0}};
	// A single direction has no gap to blend over, so the result is empty.
	EXPECT_TRUE(interpolatedHelixDirs(one).empty());
}

namespace
{
// Residues of each chain that the file's HELIX records of class 1 (right-
// handed alpha) cover.
std::set<std::pair<std::string, int>> helixRecords(const std::string &file)
{
	std::set<std::pair<std::string, int>> out;
	std::ifstream in(file);
	std::string line;
	while (std::getline(in, line))
	{
		// Searching backwards from position 0 tests the prefix alone. The length check makes sure
		// that the last field read, characters 38 and 39, exists.
		if (line.rfind("HELIX", 0) != 0 || line.size() < 40)
		{
			continue;
		}
		// Offsets count from zero, so 19 is column 20 of the PDB record. The numbers are padded
		// with blanks, which stoi skips.
		std::string chain = line.substr(19, 1);
		int first = std::stoi(line.substr(21, 4));
		int last = std::stoi(line.substr(33, 4));
		int kind = std::stoi(line.substr(38, 2));
		if (kind == 1)
		{
			auto r = range(chain, first, last);
			out.insert(r.begin(), r.end());
		}
	}
	return out;
}
}

TEST(Helices, RealChainsAgreeWithTheirFilesHelixRecordsResidueByResidue)
{
	struct Case
	{
		const char *file;
		std::set<std::pair<std::string, int>> mustHave;
	};
	const Case cases[] =
	{
		{"1ubi.pdb", range("A", 24, 34)},
		{"1tii.pdb", range("C", 198, 228)},
	};
	for (const Case &c : cases)
	{
		std::string path = std::string(KELVO_TEST_DATA_DIR) + "/" + c.file;
		Model model;
		model.setFilename(path);
		model.load(Model::Full);
		GuiAtom ga;
		ga.watchAtoms(model.currentAtoms());

		std::set<std::pair<std::string, int>> found;
		for (auto &h : helixResidues(ga.helices()))
		{
			// Helices are merged into one set, as the comparison goes by residue and not by where
			// one helix ends and the next begins.
			found.insert(h.begin(), h.end());
		}
		std::set<std::pair<std::string, int>> records = helixRecords(path);

		int agree = 0, total = 0;
		for (Atom *a : model.currentAtoms()->atomVector())
		{
			if (a->atomName() != "CA")
			{
				continue;
			}
			std::pair<std::string, int> res{a->chain(), a->residueId().num};
			total++;
			// A residue agrees when both sets hold it or neither does, so those outside helices
			// count as much as those within.
			agree += (found.count(res) == records.count(res)) ? 1 : 0;
		}
		double share = agree / (double)total;
		std::cout << c.file << ": " << ga.helices()->helices().size()
		          << " helices, " << agree << " of " << total
		          << " residues agree with the HELIX records ("
		          << 100 * share << "%)" << std::endl;
		EXPECT_GE(share, 0.9) << c.file;
		// A high share could still hide a gap in a long helix, so each of these residues is
		// demanded on its own.
		for (auto &res : c.mustHave)
		{
			EXPECT_TRUE(found.count(res)) << c.file << " " << res.first
			                              << res.second;
		}
		model.unload();
	}
}

TEST(Helices, UbiquitinsStrandsHoldNoHelix)
{
	std::string path = std::string(KELVO_TEST_DATA_DIR) + "/1ubi.pdb";
	Model model;
	model.setFilename(path);
	model.load(Model::Full);
	GuiAtom ga;
	ga.watchAtoms(model.currentAtoms());
	// The five strands of the sheet.
	const std::pair<int, int> strands[] = {{1, 7}, {10, 17}, {40, 45},
	                                       {48, 49}, {66, 72}};
	for (auto &h : helixResidues(ga.helices()))
	{
		for (auto &res : h)
		{
			for (auto &s : strands)
			{
				// Both ends of a strand count as part of it. Finding no helix at all would pass
				// too; the comparison with the HELIX records demands the real one at 24 to 34.
				EXPECT_FALSE(res.second >= s.first && res.second <= s.second)
				<< "residue " << res.second << " of a strand in a helix";
			}
		}
	}
	model.unload();
}

TEST(Helices, ThinSlabsRunFromEachHelixsFirstRingToItsLastInHalfTheTriangles)
{
	std::string path = std::string(KELVO_TEST_DATA_DIR) + "/1tii.pdb";
	Model model;
	model.setFilename(path);
	model.load(Model::Full);
	{
		// The inner block ends the GuiAtom, and the references into its arrays, before the model
		// is unloaded.
		GuiAtom ga;
		ga.watchAtoms(model.currentAtoms());
		GuiHelices *h = ga.helices();
		const std::vector<Quarn::Vertex> &v = h->vertices();
		const std::vector<unsigned int> &thin = h->thinIndices();
		int n = (int)h->helices().size();
		// Several helices are needed for a slab wrongly joining two of them to be possible.
		ASSERT_GT(n, 3);
		auto helixOf = [&](unsigned vertex)
		{
			int found = -1;
			for (int i = 0; i < n; i++)
			{
				// First vertices rise with the helix number, so the last match wins. With starts
				// at 0, 160 and 400, vertex 250 belongs to helix 1; a vertex before the first
				// start gives -1.
				found = ((int)vertex >= h->firstVertex(i)) ? i : found;
			}
			return found;
		};

		// Lowest starts at the largest unsigned value and highest at 0. A helix without thin
		// triangles keeps these and fails the comparison below.
		std::vector<unsigned> lo(n, ~0u), hi(n, 0);
		for (size_t t = 0; t + 2 < thin.size(); t += 3)
		{
			int helix = helixOf(thin[t]);
			for (int k = 0; k < 3; k++)
			{
				unsigned corner = thin[t + k];
				ASSERT_LT(corner, v.size());
				EXPECT_EQ(helixOf(corner), helix) << "no slab joins two helices";
				glm::vec3 p = v[corner].position;
				// A NaN or infinity in one coordinate carries into the sum, so one test covers all
				// three.
				EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
				lo[helix] = std::min(lo[helix], corner);
				hi[helix] = std::max(hi[helix], corner);
			}
		}
		for (int i = 0; i < n; i++)
		{
			int first = h->firstVertex(i);
			int end = (i + 1 < n) ? h->firstVertex(i + 1) : (int)v.size();
			int shown = first;
			// Hidden rings at the start have NaN positions. They are stepped over whole, eight
			// vertices at a time.
			while (shown < end && !std::isfinite(v[shown].position.x))
			{
				shown += 8;
			}
			EXPECT_EQ(lo[i], (unsigned)shown) << "helix " << i;
			// Dividing by eight compares rings, not vertices: if the helix ends at 160, any corner
			// from 152 to 159 lies in the last ring, number 19.
			EXPECT_EQ(hi[i] / 8, (unsigned)(end - 1) / 8) << "helix " << i;
		}
		// Half the full triangles, with an allowance of 48 indices, one full joint between rings,
		// for each helix.
		EXPECT_LE(2 * thin.size(), h->indices().size() + 48 * n);
	}
	model.unload();
}
