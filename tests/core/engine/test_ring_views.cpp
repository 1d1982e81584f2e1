#include "core/engine/Cyclic.h"
#include "core/engine/RingProgram.h"
#include "core/engine/RingProgrammer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
struct CountingView : Responder<Cyclic>
{
	int moves = 0;
	void respond() override { moves++; }
};
}

// A ring's views hear of every move of its curve, also through the copies
// that each bond sequence makes of its ring programmes; a curve nobody
// watches moves all the same.
TEST(RingViews, WatchedCurvesAndTheirCopiesReportMoves)
{
	const glm::mat4 shift = glm::translate(glm::mat4(1.f), glm::vec3(1.f, 2.f, 3.f));

	RingProgram unwatched;
	unwatched.cyclic = RingProgrammer::allProgrammers()[0]->cyclic;
	unwatched.addTransformation(shift);
	EXPECT_FLOAT_EQ(unwatched.cyclic.transform[3].y, 2.f);

	CountingView view;
	RingProgram watched;
	watched.cyclic = RingProgrammer::allProgrammers()[0]->cyclic;
	watched.cyclic.setResponder(&view);
	watched.addTransformation(shift);
	EXPECT_EQ(view.moves, 1);

	RingProgram copy(watched);
	copy.addTransformation(shift);
	EXPECT_EQ(view.moves, 2);
	EXPECT_FLOAT_EQ(copy.cyclic.transform[3].z, 6.f);

	RingProgram assigned;
	assigned = watched;
	assigned.addTransformation(shift);
	EXPECT_EQ(view.moves, 3);
}
