/*
 * Checks how a ring programme records an atom that leaves the ring, using the carbonyl carbon of a
 * proline in a real chain. Adding a branch finds the ring atom it is bonded to, identifies that
 * atom's two ring neighbours, and stores the geometry between them; input that does not fit is
 * reported on stdout and adds nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/engine/RingProgram.h"
#include "engine_fixtures.h"

namespace
{
// The ring of ubiquitin's proline 19, as a ring programme names it.
RingProgram proline_ring()
{
	// The order of the names sets the indices used in the records: N is 0, CA is 1 and CB is 2.
	RingProgram p;
	p.cyclic.names = {"N", "CA", "CB", "CG", "CD"};
	p.residue = ResidueId(19);
	return p;
}
}

TEST(RingProgram, BranchRecordsTheGeometryOfAnExitAtom)
{
	KnottedChain chain(engine_data("1ubi.pdb"), "A");
	Atom *c = chain.group->atomByIdName(ResidueId(19), "C");
	Atom *o = chain.group->atomByIdName(ResidueId(19), "O");
	ASSERT_NE(c, nullptr);
	RingProgram p = proline_ring();

	testing::internal::CaptureStdout();
	p.addBranchIndex(7, c, "N");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	ASSERT_EQ(p.branches.size(), 1u);
	// Copied by value, so it stays valid when the next call adds to the branches.
	const RingProgram::BranchRecord r = p.branches[0];
	EXPECT_EQ(r.index, 7);
	EXPECT_EQ(r.primary, 1) << "CA";
	EXPECT_EQ(r.named, 0) << "N";
	EXPECT_EQ(r.other, 2) << "CB";
	EXPECT_NE(r.chirality, 0);
	EXPECT_NEAR(r.length, 1.52f, 0.03f);
	EXPECT_NEAR(r.namedAngle, 111.f, 4.f);
	EXPECT_NEAR(r.otherAngle, 110.f, 4.f);
	EXPECT_TRUE(p.exits.empty());

	// The same exit named from its other side swaps the neighbours and the
	// sign of the attachment.
	p.addBranchIndex(8, c, "CB");
	ASSERT_EQ(p.branches.size(), 2u);
	EXPECT_EQ(p.branches[1].named, 2);
	EXPECT_EQ(p.branches[1].other, 0);
	EXPECT_EQ(p.branches[1].chirality, -r.chirality);

	struct Case
	{
		const char *what;
		Atom *atom;
		std::string name;
		std::string out;
	} refused[] = {
	    {"not bonded to the ring", o, "N", "Couldn't find primary\n"},
	    {"no neighbour of that name", c, "CG",
	     "none " + chain.group->atomByIdName(ResidueId(19), "N")->desc() + "\n"},
	};
	for (const Case &f : refused)
	{
		SCOPED_TRACE(f.what);
		testing::internal::CaptureStdout();
		p.addBranchIndex(9, f.atom, f.name);
		EXPECT_EQ(testing::internal::GetCapturedStdout(), f.out);
		EXPECT_EQ(p.branches.size(), 2u);
	}
}
