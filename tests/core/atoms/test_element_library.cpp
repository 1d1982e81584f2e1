/*
 * Checks the scattering factors held by the one static ElementLibrary: chosen values, the fall of
 * each curve, lookup by symbol and interpolation between the grid points.
 */
#include "core/atoms/ElementLibrary.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(ElementLibrary, TellingValuesHoldExactly)
{
	const ElementLibrary &lib = ElementLibrary::_library;
	const float *d = lib.getDSpacing();
	// Has to stop the test on failure, since the indices below run up to 61.
	ASSERT_EQ(lib.numPoints(), 62);
	EXPECT_FLOAT_EQ(d[20], 0.20f);
	EXPECT_FLOAT_EQ(d[61], 6.0f);

	/* columns 0, 0.10, 0.20, 0.50, 1.0, 2.0, 6.0 */
	int at[] = {0, 10, 20, 38, 45, 55, 61};
	struct Row
	{
		const char *symbol;
		float values[7];
	};
	Row rows[] = {
		{"H", {1.000, 0.811, 0.481, 0.071, 0.007, 0.000, 0.000}},
		{"C", {6.000, 5.107, 3.560, 1.685, 1.114, 0.373, 0.013}},
		{"N", {7.000, 6.180, 4.563, 1.942, 1.265, 0.525, 0.023}},
		{"O", {8.000, 7.245, 5.623, 2.338, 1.377, 0.674, 0.037}},
		{"S", {16.000, 14.177, 11.109, 7.017, 3.570, 1.411, 0.316}},
		{"P", {15.000, 13.138, 10.327, 6.674, 3.122, 1.333, 0.268}},
		{"F", {9.000, 8.302, 6.709, 2.874, 1.482, 0.810, 0.055}},
		{"Na", {11.000, 9.760, 8.335, 4.293, 1.784, 1.032, 0.107}},
		{"Mg", {12.000, 10.472, 8.735, 5.034, 2.022, 1.120, 0.141}},
		{"Cl", {17.000, 15.234, 11.991, 7.305, 4.023, 1.502, 0.367}},
		{"Ca", {20.000, 17.331, 14.304, 8.275, 5.209, 1.908, 0.524}},
		{"Zn", {30.000, 27.927, 24.283, 14.559, 7.417, 4.063, 0.964}},
		{"Mn", {25.000, 22.611, 19.012, 10.840, 6.359, 2.963, 0.769}},
	};

	for (const Row &r : rows)
	{
		const float *table = lib.getElementFactors(r.symbol);
		for (int i = 0; i < 7; i++)
		{
			EXPECT_FLOAT_EQ(table[at[i]], r.values[i]) << r.symbol << " " << i;
		}
		// Stops at 60 because each step also reads the next point, and 61 is the last.
		for (int k = 0; k < 61; k++)
		{
			EXPECT_GE(table[k], table[k + 1]) << r.symbol << " falls at " << k;
		}
	}
}

TEST(ElementLibrary, LooksUpAnyCaseAndInterpolates)
{
	const ElementLibrary &lib = ElementLibrary::_library;
	const float *carbon = lib.getElementFactors("C");
	// Compares pointers, not values: both spellings must reach the same table.
	EXPECT_EQ(lib.getElementFactors("c"), carbon);
	EXPECT_EQ(lib.getElementFactors("Cl"), lib.getElementFactors("CL"));

	try
	{
		lib.getElementFactors("Fe");
		FAIL() << "no throw";
	}
	catch (const std::runtime_error &e)
	{
		// The message shows the symbol in lower case, so Fe is reported as fe.
		EXPECT_STREQ(e.what(), "Element fe not in scattering factor dictionary");
	}

	EXPECT_FLOAT_EQ(lib.valueForResolution(0, carbon), 6.0f);
	EXPECT_NEAR(lib.valueForResolution(0.015f, carbon), 5.974f, 1e-4);
	EXPECT_NEAR(lib.valueForResolution(5.5f, carbon), 0.019f, 1e-4);
	// The upper end is outside the range. The table holds 0.013 for carbon at 6.0, yet the lookup
	// gives 0, as it does for negative and NaN input.
	EXPECT_EQ(lib.valueForResolution(6.0f, carbon), 0);
	EXPECT_EQ(lib.valueForResolution(-0.1f, carbon), 0);
	EXPECT_EQ(lib.valueForResolution(NAN, carbon), 0);
}
