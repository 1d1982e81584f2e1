// The layout of a Kelvo space, checked against comparables built here from
// the CSV the root writes and decomposed with Eigen: differences from the
// column averages (absent values skipped), the comparable numbers of each
// value kind, the column normals and the cosine between molecules.
#include "kspace_fixtures.h"

#include "core/utils/ClusterSVD.h"

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

namespace
{
// Rows of numbers per molecule; a torsion cell is one number, a position
// cell three.
typedef std::vector<std::vector<double> > Table;

// Splits one CSV line by toggling a quoted state at each quote mark, so a comma inside quotes
// stays in its field and the marks themselves are dropped. A field is stored only when a comma
// closes it: `a,"b,c",` gives a and b,c, while text after the last comma is not returned.
std::vector<std::string> csv_fields(const std::string &line)
{
	std::vector<std::string> fields;
	std::string field;
	bool quoted = false;
	for (char c : line)
	{
		if (c == '"')
		{
			quoted = !quoted;
		}
		else if (c == ',' && !quoted)
		{
			fields.push_back(field);
			field.clear();
		}
		else
		{
			field += c;
		}
	}
	return fields;
}

// Returns one row of numbers per line after the header and sets columns to the header's fields
// less the first, which labels the row. A cell reading nan becomes NaN through strtod, which is
// how absent values reach differences().
Table read_angles(const std::string &path, size_t *columns)
{
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	*columns = csv_fields(line).size() - 1;
	Table rows;
	while (std::getline(in, line))
	{
		std::vector<std::string> f = csv_fields(line);
		std::vector<double> row;
		for (size_t j = 1; j < f.size(); j++)
		{
			row.push_back(std::strtod(f[j].c_str(), nullptr));
		}
		rows.push_back(row);
	}
	return rows;
}

// Finds the cells by their vec3(x, y, z) pattern instead of by commas, since the cells contain
// commas themselves. Each match appends three numbers, so a row is three times as long as the
// column count taken from the header.
Table read_positions(const std::string &path, size_t *columns)
{
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	*columns = csv_fields(line).size() - 1;
	std::regex cell("vec3\\(([^,]*), ([^,]*), ([^)]*)\\)");
	Table rows;
	while (std::getline(in, line))
	{
		std::vector<double> row;
		for (std::sregex_iterator it(line.begin(), line.end(), cell), end;
		     it != end; ++it)
		{
			for (int k = 1; k <= 3; k++)
			{
				row.push_back(std::strtod((*it)[k].str().c_str(), nullptr));
			}
		}
		rows.push_back(row);
	}
	return rows;
}

// Per column (of `width` numbers) the difference of each row from the
// mean of the rows whose first number is finite; 0 where unknown.
Table differences(const Table &rows, size_t width)
{
	// Needs at least one row, and all rows as long as the first.
	size_t n = rows.size(), m = rows[0].size();
	Table d(n, std::vector<double>(m, 0));
	for (size_t j = 0; j < m; j += width)
	{
		std::vector<double> mean(width, 0);
		int count = 0;
		for (const auto &row : rows)
		{
			// The first number of a cell decides for the whole cell whether the row enters the
			// mean. A column of 10, NaN, 20 has the mean 15 and gives the differences -5, 0, 5.
			if (std::isfinite(row[j]))
			{
				for (size_t k = 0; k < width; k++)
				{
					mean[k] += row[j + k];
				}
				count++;
			}
		}
		for (size_t i = 0; i < n; i++)
		{
			for (size_t k = 0; k < width; k++)
			{
				double v = rows[i][j + k] - mean[k] / count;
				// With no finite row the mean is 0/0; the count test keeps such a column at 0.
				d[i][j + k] = (count > 0 && std::isfinite(v)) ? v : 0;
			}
		}
	}
	return d;
}

// Root of the summed squared deviations of a spread per column.
std::vector<double> normals(const Table &d, size_t width,
                            double (*spread)(const double *))
{
	std::vector<double> out;
	double n = d.size();
	for (size_t j = 0; j < d[0].size(); j += width)
	{
		double s1 = 0, s2 = 0;
		for (const auto &row : d)
		{
			double c = spread(&row[j]);
			s1 += c;
			s2 += c * c;
		}
		// Sum of squares about the mean, not divided by n: -5, 0, 5 gives 50 - 0 and a normal of
		// about 7.07. Absent values take part as zeros and count in n.
		double v = s2 - s1 * s1 / n;
		// Rounding can leave a column of equal values slightly below zero, which would make the
		// root NaN.
		out.push_back(v > 0 ? std::sqrt(v) : 0);
	}
	return out;
}

// A column without spread has the normal 0; the infinite or NaN quotient becomes 0, so that column
// adds nothing to the cosines.
double divided(double x, double normal)
{
	double q = x / normal;
	return std::isfinite(q) ? q : 0;
}

// Turns each angle into two numbers that share the normal of its column.
Table torsion_comparables(const Table &angles)
{
	Table d = differences(angles, 1);
	std::vector<double> norm = normals(d, 1, [](const double *c) {
		return *c;
	});
	Table out;
	for (const auto &row : d)
	{
		std::vector<double> c;
		for (size_t j = 0; j < row.size(); j++)
		{
			// The shift by 90 degrees makes the cosine the sine of the difference, so a difference
			// of 0, and with it an absent value, lands at practically zero in both numbers. A
			// difference of 30 gives t = -60 degrees, hence 0.5 and about -0.433 before the
			// division.
			double t = (row[j] - 90) * M_PI / 180;
			c.push_back(divided(std::cos(t), norm[j]));
			c.push_back(divided(std::sin(t) * std::cos(t), norm[j]));
		}
		out.push_back(c);
	}
	return out;
}

Table position_comparables(const Table &positions)
{
	Table d = differences(positions, 3);
	// The spread of a position is the length of its difference vector, so x, y and z share one
	// normal and keep their proportions.
	std::vector<double> norm = normals(d, 3, [](const double *c) {
		return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
	});
	Table out;
	for (const auto &row : d)
	{
		std::vector<double> c;
		for (size_t j = 0; j < row.size(); j++)
		{
			// Numbers 3, 4 and 5 belong to the second position and use norm[1].
			c.push_back(divided(row[j], norm[j / 3]));
		}
		out.push_back(c);
	}
	return out;
}

// The first three axes of the cosine matrix, one column each.
Eigen::MatrixXd reference_axes(const Table &c)
{
	size_t n = c.size();
	Eigen::MatrixXd m(n, n);
	for (size_t i = 0; i < n; i++)
	{
		for (size_t j = 0; j < n; j++)
		{
			double ab = 0, aa = 0, bb = 0;
			for (size_t k = 0; k < c[i].size(); k++)
			{
				ab += c[i][k] * c[j][k];
				aa += c[i][k] * c[i][k];
				bb += c[j][k] * c[j][k];
			}
			// The diagonal is set to 1 even for a molecule whose comparables are all 0; its
			// cosines with the others would be 0/0 and become 0 below.
			double r = (i == j) ? 1 : ab / std::sqrt(aa * bb);
			m(i, j) = std::isfinite(r) ? r : 0;
		}
	}
	Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeFullU);
	// Eigen sorts singular values in decreasing order, so the leading columns are the strongest
	// axes. At least three molecules are needed.
	return svd.matrixU().leftCols(3);
}

double pearson(const std::vector<double> &a, const std::vector<double> &b)
{
	double n = a.size(), sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
	for (size_t i = 0; i < a.size(); i++)
	{
		sa += a[i];
		sb += b[i];
		saa += a[i] * a[i];
		sbb += b[i] * b[i];
		sab += a[i] * b[i];
	}
	return (n * sab - sa * sb) /
	       std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
}

// Compares axis by axis, relying on the CSV rows and the cluster's points being in the same
// molecule order.
void expect_same_layout(KelvoSpaceItem *root, const Table &comparables)
{
	Eigen::MatrixXd axes = reference_axes(comparables);
	ClusterSVD *cluster = root->cluster();
	ASSERT_EQ(cluster->rows(), comparables.size());
	for (int k = 0; k < 3; k++)
	{
		std::vector<double> mine, theirs;
		for (size_t i = 0; i < comparables.size(); i++)
		{
			mine.push_back(axes(i, k));
			theirs.push_back(cluster->point((int)i)[k]);
		}
		// The sign of a singular vector is arbitrary and the two scales may differ, so the
		// absolute correlation is tested and not the coordinates.
		EXPECT_GE(std::fabs(pearson(mine, theirs)), 0.999) << "axis " << k;
	}
}
}

TEST(KelvoSpaceLayout, TorsionAndPositionSpacesMatchAnIndependentDecomposition)
{
	PentamerSpace p;
	size_t columns = 0;

	KelvoSpaceItem *torsions = p.space(kelvo::Torsions);
	Table angles = read_angles(torsions->csvFilename(), &columns);
	ASSERT_EQ(angles.size(), 5u);
	ASSERT_EQ(angles[0].size(), columns);
	expect_same_layout(torsions, torsion_comparables(angles));

	KelvoSpaceItem *positions = p.space(kelvo::Positions);
	Table places = read_positions(positions->csvFilename(), &columns);
	ASSERT_EQ(places.size(), 5u);
	// A cell the pattern failed to match would shorten the row and show up here.
	ASSERT_EQ(places[0].size(), 3 * columns);
	expect_same_layout(positions, position_comparables(places));
}

TEST(KelvoSpaceLayout, ChainsOfDifferentLengthsShareOneSpaceWithAbsentValues)
{
	PentamerSpace p(write_cut_pentamer(::testing::TempDir() +
	                                   "/cut_1tii.pdb"));
	for (kelvo::ConfType kind : {kelvo::Torsions, kelvo::Positions})
	{
		KelvoSpaceItem *root = p.space(kind);
		size_t columns = 0;
		Table rows = kind == kelvo::Torsions
		                 ? read_angles(root->csvFilename(), &columns)
		                 : read_positions(root->csvFilename(), &columns);
		ASSERT_EQ(rows.size(), 5u);

		size_t width = kind == kelvo::Torsions ? 1 : 3;
		// Counts absent cells per molecule id, looking only at the first number of each cell.
		std::map<std::string, size_t> absent;
		const std::vector<HasMetadata *> &objects = root->data()->objects();
		for (size_t i = 0; i < rows.size(); i++)
		{
			for (size_t j = 0; j < rows[i].size(); j += width)
			{
				absent[objects[i]->id()] += std::isnan(rows[i][j]);
			}
		}
		// The cut chains lack more than the whole ones.
		size_t whole = absent[p.polymer("D")->id()];
		EXPECT_GT(absent[p.polymer("E")->id()], whole);
		EXPECT_GT(absent[p.polymer("F")->id()], whole);
		for (int i = 0; i < 5; i++)
		{
			glm::vec3 q = root->cluster()->point(i);
			// The sum is finite only if no coordinate is NaN or infinite, as opposite infinities
			// add up to NaN.
			EXPECT_TRUE(std::isfinite(q.x + q.y + q.z));
		}
		expect_same_layout(root, kind == kelvo::Torsions
		                             ? torsion_comparables(rows)
		                             : position_comparables(rows));
	}
}

namespace
{
// 1tii with the B factors of the given chains written as 0, as NMR models
// have them.
std::string write_pentamer_without_b(const std::string &path,
                                     const std::string &chains)
{
	std::ifstream in(data_file("1tii.pdb"));
	std::ofstream out(path);
	std::string line;
	while (std::getline(in, line))
	{
		bool atom = line.compare(0, 4, "ATOM") == 0 ||
		            line.compare(0, 6, "HETATM") == 0;
		// In the PDB format the chain is at offset 21 and the B factor fills offsets 60 to 65.
		// Shorter lines pass unchanged, and the six-character replacement keeps later columns in
		// place.
		if (atom && line.size() >= 66 &&
		    chains.find(line[21]) != std::string::npos)
		{
			line.replace(60, 6, "  0.00");
		}
		out << line << "\n";
	}
	return path;
}
}

TEST(KelvoSpaceLayout, MoleculesWithoutBFactorsStandAtZeroInAFiniteBFactorSpace)
{
	struct Case
	{
		const char *zeroed;
	};
	// The first case mixes zeroed and ordinary chains; the second zeroes all five, which leaves
	// the columns without any spread.
	const Case cases[] = {{"EF"}, {"DEFGH"}};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.zeroed);
		std::string file = ::testing::TempDir() + "/no_b_" + c.zeroed +
		                   "_1tii.pdb";
		PentamerSpace p(write_pentamer_without_b(file, c.zeroed));
		KelvoSpaceItem *root = p.space(kelvo::BFactors);
		size_t columns = 0;
		Table rows = read_angles(root->csvFilename(), &columns);
		ASSERT_EQ(rows.size(), 5u);

		const std::vector<HasMetadata *> &objects = root->data()->objects();
		for (size_t i = 0; i < rows.size(); i++)
		{
			std::string chain = objects[i]->id();
			bool zeroed = false;
			for (const char *ch = c.zeroed; *ch; ch++)
			{
				zeroed |= p.polymer(std::string(1, *ch))->id() == chain;
			}
			size_t present = 0, nonzero = 0;
			for (double v : rows[i])
			{
				present += std::isfinite(v);
				nonzero += std::isfinite(v) && v != 0;
			}
			// Zero B factors must still be read as present values; without this check a row of NaN
			// would also pass the test for no nonzero values.
			EXPECT_GT(present, columns / 2) << chain;
			if (zeroed)
			{
				EXPECT_EQ(nonzero, 0u) << chain;
			}
			else
			{
				EXPECT_GT(nonzero, columns / 2) << chain;
			}
		}

		// The comparables are reached through Data, and each must be finite before the layout's
		// points are checked.
		Data *table = dynamic_cast<Data *>(root->data());
		ASSERT_NE(table, nullptr);
		for (const std::vector<float> &row : table->comparables)
		{
			for (float f : row)
			{
				ASSERT_TRUE(std::isfinite(f));
			}
		}
		ASSERT_EQ(root->view()->pointCount(), 5u);
		for (int i = 0; i < 5; i++)
		{
			glm::vec3 q = root->cluster()->pointForDisplay(i);
			EXPECT_TRUE(std::isfinite(q.x + q.y + q.z)) << i;
		}
	}
}
