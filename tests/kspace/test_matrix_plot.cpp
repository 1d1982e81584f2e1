// The matrix plot without a window: the grid of square cells, a rebuild on
// a change of shape that keeps the plot's place and size, and a worker
// that refills and reshapes the matrix under its mutex while the plot
// updates (run under ThreadSanitizer with the other Kelvo-space tests).
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/utils/PCA.h"
#include "display/ColourScheme.h"
#include "scenes/MatrixPlot.h"

namespace
{
struct Filled
{
	Filled(int rows, int cols, double value = 0.5)
	{
		fill(rows, cols, value);
	}

	~Filled()
	{
		PCA::freeMatrix(&matrix);
	}

	void fill(int rows, int cols, double value)
	{
		PCA::freeMatrix(&matrix);
		PCA::setupMatrix(&matrix, rows, cols);
		for (int i = 0; i < rows * cols; i++)
		{
			matrix.vals[i] = value;
		}
	}

	PCA::Matrix matrix;
	std::mutex mutex;
};

glm::vec3 low_corner(const MatrixPlot &plot)
{
	glm::vec3 low(1e9f);
	for (const Quarn::Vertex &v : plot.vertices())
	{
		low = glm::min(low, v.position);
	}
	return low;
}

glm::vec3 high_corner(const MatrixPlot &plot)
{
	glm::vec3 high(-1e9f);
	for (const Quarn::Vertex &v : plot.vertices())
	{
		high = glm::max(high, v.position);
	}
	return high;
}

glm::vec4 scheme_colour(float v)
{
	return ColourScheme(Cluster4x, false).colour(v);
}
}

TEST(MatrixPlot, CellsAreSquareRowsRunAlongXAndEachTakesItsValuesColour)
{
	struct Case
	{
		int rows, cols;
		glm::vec3 low, high;
	};
	for (const Case &c : std::vector<Case>{
	         {1, 1, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
	         {3, 6, {-0.5f, -0.5f, 0}, {0.f, 0.5f, 0}},
	         {6, 3, {-0.5f, -0.5f, 0}, {0.5f, 0.f, 0}}})
	{
		Filled m(c.rows, c.cols);
		MatrixPlot plot(m.matrix, m.mutex);
		size_t cells = (size_t)(c.rows * c.cols);
		ASSERT_EQ(plot.vertices().size(), 4 * cells) << c.rows;
		EXPECT_EQ(plot.indices().size(), 6 * cells);
		EXPECT_EQ(plot.cellCount(), cells);
		for (int k = 0; k < 3; k++)
		{
			EXPECT_NEAR(low_corner(plot)[k], c.low[k], 1e-6) << c.rows;
			EXPECT_NEAR(high_corner(plot)[k], c.high[k], 1e-6) << c.rows;
		}
		// Cell side 1 / the longer side.
		float side = 1.f / std::max(c.rows, c.cols);
		const Quarn::Vertex *v = plot.vertices().data();
		EXPECT_NEAR(v[3].position.x - v[0].position.x, side, 1e-6);
		EXPECT_NEAR(v[3].position.y - v[0].position.y, side, 1e-6);
		EXPECT_NEAR(v[0].tex.x, 1.f, 1e-6);
		EXPECT_EQ(v[0].color, scheme_colour(0.5f));
	}

	// Element (1, 2) of a 2 x 3 matrix: the sixth cell, one step along x
	// and two along y.
	Filled m(2, 3, 0);
	m.matrix.vals[1 * 3 + 2] = 1;
	m.matrix.vals[0] = std::numeric_limits<double>::quiet_NaN();
	MatrixPlot plot(m.matrix, m.mutex);
	const Quarn::Vertex *v = plot.vertices().data();
	EXPECT_NEAR(v[20].position.x, -0.5f + 1 / 3.f, 1e-6);
	EXPECT_NEAR(v[20].position.y, -0.5f + 2 / 3.f, 1e-6);
	EXPECT_EQ(v[20].color, glm::vec4(1, 0, 0, 1));
	EXPECT_EQ(v[4].color, glm::vec4(0, 0, 1, 1));
	EXPECT_EQ(v[0].color, glm::vec4(0.5, 0.5, 0.5, 0.2));

	// No rows or no columns: nothing to draw.
	Filled none(0, 4);
	MatrixPlot empty(none.matrix, none.mutex);
	EXPECT_TRUE(empty.vertices().empty());
	EXPECT_TRUE(empty.indices().empty());
}

TEST(MatrixPlot, ANewShapeRebuildsInPlaceAndAHeldMatrixIsSkippedAtOnce)
{
	Filled m(50, 50, 0);
	MatrixPlot plot(m.matrix, m.mutex);
	plot.resize(0.6);
	plot.setCentre(0.3, 0.7);
	glm::vec3 low = low_corner(plot), high = high_corner(plot);

	m.fill(10, 10, 1);
	plot.update();
	ASSERT_EQ(plot.vertices().size(), 400u);
	EXPECT_EQ(plot.indices().size(), 600u);
	EXPECT_EQ(plot.rows(), 10);
	EXPECT_EQ(plot.vertices()[0].color, glm::vec4(1, 0, 0, 1));
	for (int k = 0; k < 2; k++)
	{
		EXPECT_NEAR(low_corner(plot)[k], low[k], 1e-5);
		EXPECT_NEAR(high_corner(plot)[k], high[k], 1e-5);
	}
	EXPECT_NEAR(plot.scale(), 0.6, 1e-6);

	// Held by another thread: no new colour and no wait.
	std::atomic<bool> held{false}, release{false};
	std::thread worker([&] {
		std::lock_guard<std::mutex> lock(m.mutex);
		m.matrix.vals[0] = 2;
		held = true;
		while (!release)
		{
			std::this_thread::yield();
		}
	});
	while (!held)
	{
		std::this_thread::yield();
	}
	auto start = std::chrono::steady_clock::now();
	plot.update();
	auto took = std::chrono::steady_clock::now() - start;
	EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took)
	              .count(), 100);
	EXPECT_EQ(plot.vertices()[0].color, glm::vec4(1, 0, 0, 1));
	release = true;
	worker.join();
	plot.update();
	EXPECT_EQ(plot.vertices()[0].color, glm::vec4(1, 1, 0, 1));
}

TEST(MatrixPlot, AWorkerReshapingAndFillingTheMatrixRacesNothing)
{
	Filled m(5, 5, 0);
	MatrixPlot plot(m.matrix, m.mutex);
	std::atomic<bool> done{false};
	std::thread worker([&] {
		for (int round = 0; round < 300; round++)
		{
			std::lock_guard<std::mutex> lock(m.mutex);
			int n = 2 + round % 7;
			m.fill(n, n + 1, (round % 5) * 0.25);
		}
		done = true;
	});
	int updates = 0;
	while (!done)
	{
		plot.update();
		updates++;
	}
	worker.join();
	plot.update();
	// The last round, 299: 2 + 299 % 7 = 7 rows, 8 columns, 0.25 x 4.
	EXPECT_EQ(plot.rows(), 7);
	EXPECT_EQ(plot.cols(), 8);
	ASSERT_EQ(plot.vertices().size(), 4u * 56);
	for (const Quarn::Vertex &v : plot.vertices())
	{
		ASSERT_EQ(v.color, scheme_colour(1.f));
	}
	EXPECT_GT(updates, 0);
}
