// The sample cloud and the rigid and barycentric transforms of a
// refinement job's parameter pieces.
#include "refinement/Barycentric.h"
#include "refinement/Rotation.h"
#include "refinement/Sampler.h"
#include "refinement/Translation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A getter hands out one coordinate per index; this gathers the first three so that they can be
// compared as a vector.
glm::vec3 coords3(const Coord::Get &c)
{
	return glm::vec3(c(0), c(1), c(2));
}

// Every sample at the given raw coordinates.
Coord::PerSample fixed_raw(glm::vec3 c)
{
	// The vector is captured by value in both lambdas, so the getters stay valid after this
	// function has returned.
	return [c](const int &) -> Coord::Get
	{
		// Indices past the third give 0 instead of reading beyond the vector.
		return [c](int j) { return j < 3 ? c[j] : 0.f; };
	};
}
}

TEST(Sampler, CloudOfSamplesFillsABallOfRadiusPointTwo)
{
	Sampler cloud(120, 3);
	ASSERT_EQ(cloud.pointCount(), 120);
	Coord::PerSample raw = cloud.rawCoordinates();
	float longest = 0;
	glm::vec3 mean(0.f);
	for (int s = 0; s < 120; s++)
	{
		glm::vec3 c = coords3(raw(s));
		longest = std::max(longest, glm::length(c));
		mean += c / 120.f;
	}
	// The first bound allows for float rounding at the surface; the next two rule out a cloud
	// shrunk to a point and one that would pull an atom's mean off its place.
	EXPECT_LE(longest, 0.2f + 1e-6f);
	EXPECT_GT(longest, 0.1f);
	EXPECT_LT(glm::length(mean), 0.05f);

	// A lone sample has to sit exactly at the centre, or it would displace the atom it stands for.
	Sampler single(1, 3);
	ASSERT_EQ(single.pointCount(), 1);
	EXPECT_EQ(coords3(single.rawCoordinates()(0)), glm::vec3(0.f));
}

TEST(Sampler, PlacementParametersMoveAndShapeTheCloud)
{
	Sampler cloud(120, 3);
	Coord::PerSample raw = cloud.rawCoordinates();
	// Without parameters each sample lands on zero, not on its raw coordinates.
	Coord::PerSample none = cloud.coordsFromParams({});
	// mean (1, 2, 3); S the identity over the upper triangle
	Coord::PerSample moved = cloud.coordsFromParams({1, 2, 3, 1, 0, 0, 1, 0, 1});
	// a symmetric S: (0, 2) and (2, 0) both 1
	Coord::PerSample mixed = cloud.coordsFromParams({0, 0, 0, 0, 0, 1, 0, 0, 0});
	// Steps of 17 reach both ends of the cloud, samples 0 and 119, with eight checks.
	for (int s = 0; s < 120; s += 17)
	{
		glm::vec3 c = coords3(raw(s));
		EXPECT_EQ(coords3(none(s)), glm::vec3(0.f));
		glm::vec3 m = coords3(moved(s));
		EXPECT_NEAR(glm::length(m - (glm::vec3(1, 2, 3) + c)), 0, 1e-5);
		// S swaps the outer coordinates and drops the middle one: raw (0.1, 0.05, -0.1) becomes
		// (-0.1, 0, 0.1).
		glm::vec3 x = coords3(mixed(s));
		EXPECT_NEAR(x[0], c[2], 1e-6);
		EXPECT_NEAR(x[1], 0, 1e-6);
		EXPECT_NEAR(x[2], c[0], 1e-6);
	}
}

TEST(Translation, ShiftsEachSampleByItsCoordinatesAndTheGroupByTheLastRow)
{
	Sampler cloud(120, 3);
	Coord::PerSample raw = cloud.rawCoordinates();
	std::vector<float> zeros(12, 0.f);
	std::vector<float> whole = zeros;
	// Rows are three wide, so the last one covers indices 9 to 11, for x, y and z.
	whole[9] = 0.5f; // last row: the group's own shift
	whole[11] = -0.25f;
	std::vector<float> doubled = zeros;
	doubled[0] = 1; // (1 + 1) times the first coordinate along x

	// With all parameters zero the offset is the raw coordinate itself, so an atom keeps its
	// spread before any search has moved it.
	AtomOffset still = Translation(3).translate(raw, zeros, 120);
	AtomOffset shifted = Translation(3).translate(raw, whole, 120);
	AtomOffset stretched = Translation(3).translate(raw, doubled, 120);
	// The offsets must not depend on where the atom is, so any point will do here.
	const glm::vec3 anywhere(10, -4, 7);
	for (int s = 0; s < 120; s += 13)
	{
		glm::vec3 c = coords3(raw(s));
		EXPECT_NEAR(glm::length(still(s, anywhere) - c), 0, 1e-6);
		EXPECT_NEAR(glm::length(shifted(s, anywhere) - (c + glm::vec3(0.5, 0, -0.25))), 0, 1e-6);
		EXPECT_NEAR(stretched(s, anywhere).x, 2 * c.x, 1e-6);
	}
}

TEST(Rotation, RotationVectorOfLengthTwoTurnsByOneRadian)
{
	const glm::vec3 centre(5, 5, 5);
	// raw coordinates (1, 0, 0) times row 0 = (0, 0, 2, 0): a turn about z
	Coord::PerSample raw = fixed_raw(glm::vec3(1, 0, 0));
	std::vector<float> params(12, 0.f);
	// Here rows are four wide, unlike the translation's: index 2 is the z entry of row 0.
	params[2] = 2;
	AtomOffset turn = Rotation(3, centre).rotate(raw, params, 4);
	const glm::vec3 p = centre + glm::vec3(1, 0, 0);
	// The transform returns an offset and not a position, so it is added to the point. Relative to
	// the centre, (1, 0, 0) goes to about (0.540, 0.841, 0).
	glm::vec3 moved = p + turn(0, p);
	EXPECT_NEAR(moved.x - centre.x, std::cos(1.0), 1e-5);
	EXPECT_NEAR(moved.y - centre.y, std::sin(1.0), 1e-5);
	EXPECT_NEAR(moved.z - centre.z, 0, 1e-6);
	EXPECT_EQ(turn(0, centre), glm::vec3(0.f));

	// A zero vector has no direction to use as an axis, so this case must give an offset of
	// exactly zero, near the centre and far from it. Sample 3 is the last of the four.
	AtomOffset none = Rotation(3, centre).rotate(raw, std::vector<float>(12, 0.f), 4);
	EXPECT_EQ(none(3, p), glm::vec3(0.f));
	EXPECT_EQ(none(3, glm::vec3(-20, 3, 1)), glm::vec3(0.f));
}

TEST(Barycentric, ZeroParametersKeepAPointInsideTheVertices)
{
	Barycentric bary(2, 5);
	// Ten parameters are one per vertex and dimension, 5 times 2.
	Barycentric::Converter same = bary.convert(std::vector<float>(10, 0.f));
	const float inside[][2] = {{0.1f, -0.2f}, {0, 0}, {-0.3f, 0.25f}};
	for (const auto &p : inside)
	{
		Coord::Get c = [p](int j) { return p[j]; };
		Coord::Get out = same(c);
		EXPECT_NEAR(out(0), p[0], 1e-5);
		EXPECT_NEAR(out(1), p[1], 1e-5);
	}

	// Every vertex moved by the same amount moves every point by it.
	std::vector<float> shift(10, 0.f);
	// The first five entries are the x shifts of the five vertices, the next five their y shifts.
	// The weights of a point sum to 1, so x goes from 0.1 to 0.6 and y stays at -0.2.
	for (int j = 0; j < 5; j++) shift[j] = 0.5f;
	Coord::Get out = bary.convert(shift)([](int j) { return j == 0 ? 0.1f : -0.2f; });
	EXPECT_NEAR(out(0), 0.6f, 1e-5);
	EXPECT_NEAR(out(1), -0.2f, 1e-5);

	// Too few parameters change nothing; no dimensions build nothing.
	Coord::Get kept = bary.convert({1, 2})([](int j) { return j == 0 ? 0.3f : 0.4f; });
	EXPECT_FLOAT_EQ(kept(0), 0.3f);
	EXPECT_EQ(Barycentric(0, 5).vertexMatrix().rows, 0);
}
