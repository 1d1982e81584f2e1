/*
 * Pins down the numeric edge cases of the statistics helpers and of two colour conversions that
 * overwrite their arguments. The statistics tests use short vectors whose results can be worked
 * out on paper, then pass empty, missing or filtered-out data to fix when a helper answers NaN and
 * when 0. The colour tests run tables of inputs, copying each row before the call because the
 * conversion replaces it.
 */
#include "core/utils/colour.h"
#include "core/utils/statistics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace
{

const double nan = std::nan("");

TEST(Statistics, MissingValuesAreSkipped)
{
	// NaN and FLT_MAX both count as missing, which leaves 1, 2, 3: squared deviations 1 + 0 + 1
	// over 3 values, not over n - 1.
	std::vector<double> values = {1, 2, 3, nan, FLT_MAX};
	EXPECT_NEAR(standard_deviation(values), sqrt(2. / 3), 1e-12);

	std::vector<double> empty;
	EXPECT_TRUE(std::isnan(standard_deviation(empty)));

	// The pair holding NaN is dropped whole, so its 2 stays out of the divisor: |1 - 1.5| / 1 =
	// 0.5.
	std::vector<double> a = {1, 2}, b = {1.5, nan};
	EXPECT_DOUBLE_EQ(r_factor(a, b), 0.5);

	std::vector<double> c = {-2, 4, nan}, d = {-1, 5, 3};
	EXPECT_DOUBLE_EQ(r_factor(c, d), 2. / 6);

	std::vector<double> none = {nan}, other = {1};
	EXPECT_TRUE(std::isnan(r_factor(none, other)));
}

TEST(Statistics, CorrelationWithCutoffAndWeights)
{
	std::vector<double> x = {1, 2, 3}, y = {2, 4, 6};
	EXPECT_DOUBLE_EQ(correlation(x, y, 0), 1);

	std::vector<double> reversed = {6, 4, 2};
	EXPECT_DOUBLE_EQ(correlation(x, reversed, 0), -1);

	// Only the last pair passes: all sums are zero.
	EXPECT_TRUE(std::isnan(correlation(x, y, 5)));
	// Nothing passes: the means are not numbers.
	EXPECT_EQ(correlation(x, y, 100), 0);

	std::vector<double> empty;
	EXPECT_EQ(correlation(empty, y, 0), 0);

	// A zero weight drops the outlier; NaN weights and values drop theirs.
	std::vector<double> xs = {1, 2, 3, 10, 4}, ys = {1, 2, 3, -10, nan};
	std::vector<double> w = {1, 1, 1, 0, 1};
	// The cutoff of -100 lets y = -10 through, so the weight alone has to remove the outlier.
	EXPECT_NEAR(correlation(xs, ys, -100, &w), 1, 1e-12);
	std::vector<double> wn = {1, 1, 1, nan, 1};
	EXPECT_NEAR(correlation(xs, ys, -100, &wn), 1, 1e-12);
	EXPECT_LT(correlation(xs, ys, -100), 0);

	// Weights count like repeated points.
	std::vector<double> px = {1, 2, 3}, py = {1, 3, 2}, pw = {2, 1, 1};
	std::vector<double> rx = {1, 1, 2, 3}, ry = {1, 1, 3, 2};
	EXPECT_NEAR(correlation(px, py, -100, &pw), correlation(rx, ry, -100), 1e-12);
}

TEST(Statistics, ResolutionBinsEncloseEqualReciprocalVolumes)
{
	// The entry already present must survive: edges are appended, five of them for four bins.
	std::vector<float> bins = {99};
	generateResolutionBins(50, 2, 4, bins);
	ASSERT_EQ(bins.size(), 6u);
	EXPECT_EQ(bins[0], 99);
	EXPECT_FLOAT_EQ(bins[1], 50);
	EXPECT_NEAR(bins[5], 2, 1e-5);

	// The range 1/8 - 1/125000 in 1/d³ is split into four steps of about 0.03125, which puts the
	// second edge near 3.17.
	double step = 1 / pow(bins[2], 3) - 1 / pow(bins[1], 3);
	for (int i = 2; i <= 5; i++)
	{
		EXPECT_GT(bins[i - 1], bins[i]);
		EXPECT_NEAR(1 / pow(bins[i], 3) - 1 / pow(bins[i - 1], 3), step,
		            step * 1e-4);
	}

	std::vector<float> open;
	generateResolutionBins(0, 3, 2, open);
	ASSERT_EQ(open.size(), 3u);
	EXPECT_TRUE(std::isinf(open[0]));
	EXPECT_NEAR(open[2], 3, 1e-5);

	std::vector<float> none;
	testing::internal::CaptureStdout();
	generateResolutionBins(50, 0, 4, none);
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "Warning: maximum resolution set to 0. Ignoring.");
	EXPECT_TRUE(none.empty());

	EXPECT_THROW(generateResolutionBins(50, 2, -1, none), std::length_error);
}

TEST(Statistics, RegressionLine)
{
	std::vector<double> x = {0, 1, 2, 3}, y = {1, 3, 5, 7};
	double intercept = 0, slope = 0;
	regression_line(x, y, &intercept, &slope, 0);
	EXPECT_NEAR(intercept, 1, 1e-12);
	EXPECT_NEAR(slope, 2, 1e-12);

	// A limit takes the leading points only.
	std::vector<double> bent = {1, 3, 5, 100};
	regression_line(x, bent, &intercept, &slope, 3);
	EXPECT_NEAR(slope, 2, 1e-12);
	// A limit beyond the four points uses them all, and the 100 pulls the slope up to 29.9.
	regression_line(x, bent, &intercept, &slope, 50);
	EXPECT_GT(slope, 10);

	std::vector<double> empty;
	regression_line(empty, empty, &intercept, &slope, 0);
	EXPECT_TRUE(std::isnan(intercept));
	EXPECT_TRUE(std::isnan(slope));
}

TEST(Colour, HsvToRgbInSteps)
{
	struct Case { float h, s, v; float r, g, b; };
	// Hue is in degrees, the other two in percent, and results are truncated to steps of 1/255:
	// half of 255 is 127.5 and becomes 127. Input outside its range, as in the last four rows,
	// comes back unchanged.
	const Case cases[] = {
		{0, 100, 100, 1, 0, 0},
		{120, 100, 100, 0, 1, 0},
		{240, 100, 100, 0, 0, 1},
		{30, 100, 50, 127 / 255.f, 63 / 255.f, 0},
		{330, 100, 100, 1, 0, 127 / 255.f},
		{360, 100, 100, 1, 0, 0},
		{0, 0, 50, 127 / 255.f, 127 / 255.f, 127 / 255.f},
		{400, 50, 50, 400, 50, 50},
		{-1, 50, 50, -1, 50, 50},
		{10, 101, 50, 10, 101, 50},
		{10, 50, -5, 10, 50, -5},
	};

	for (const Case &c : cases)
	{
		float h = c.h, s = c.s, v = c.v;
		hsv_to_rgb(h, s, v);
		EXPECT_FLOAT_EQ(h, c.r) << c.h << " " << c.s << " " << c.v;
		EXPECT_FLOAT_EQ(s, c.g) << c.h << " " << c.s << " " << c.v;
		EXPECT_FLOAT_EQ(v, c.b) << c.h << " " << c.s << " " << c.v;
	}
}

TEST(Colour, RgbToHsv)
{
	struct Case { float r, g, b; float h, s, v; };
	// Saturation and value come back as fractions, not as the percentages hsv_to_rgb takes. For
	// {1, 0, 0.5} red is largest, so the hue is 60 * (0 - 0.5) / 1 = -30, wrapped to 330.
	const Case cases[] = {
		{1, 0, 0, 0, 1, 1},
		{0, 1, 0, 120, 1, 1},
		{0, 0, 1, 240, 1, 1},
		{1, 0, 0.5f, 330, 1, 1},
		{0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
		{0.5f, 0.25f, 0, 30, 1, 0.5f},
		{0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
	};

	for (const Case &c : cases)
	{
		float r = c.r, g = c.g, b = c.b;
		rgb_to_hsv(r, g, b);
		EXPECT_NEAR(r, c.h, 1e-4) << c.r << " " << c.g << " " << c.b;
		EXPECT_NEAR(g, c.s, 1e-6) << c.r << " " << c.g << " " << c.b;
		EXPECT_NEAR(b, c.v, 1e-6) << c.r << " " << c.g << " " << c.b;
	}

	// Below zero there is no hue.
	float r = -1, g = -0.5f, b = -0.2f;
	rgb_to_hsv(r, g, b);
	EXPECT_TRUE(std::isnan(r));
	EXPECT_EQ(g, 0);
	EXPECT_EQ(b, -0.2f);
}

}
