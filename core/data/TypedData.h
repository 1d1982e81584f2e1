// One row of values per object over `entryCount` columns, each column
// named by a header of kind H, turned into the comparable vectors that the
// Kelvo-space decomposition works on. V is a value kind (ValueKind<V>).
//
// Fill it headers first, as many as entryCount, then rows. Averages last
// from one findDifferences to the next until rows change or the groups no
// longer fit; everything else is recomputed on each call. Missing values
// are NaN: averages skip them, differences and comparables turn them to 0.
//
// No lock: one thread works on a table at a time.
#ifndef KELVO_DATA_TYPED_DATA_H
#define KELVO_DATA_TYPED_DATA_H

#include "core/data/ValueKind.h"
#include "core/data/csv_text.h"
#include "core/utils/Cluster.h"
#include "core/utils/Data.h"
#include "core/utils/edition.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// A value's table text appended to a CSV record: in place where its kind
// can, otherwise quoted as needed.
template <class K, class V>
auto append_table_text(std::string &line, const V &v, int)
    -> decltype(K::appendTableText(line, v), void())
{
	K::appendTableText(line, v);
}

template <class K, class V>
void append_table_text(std::string &line, const V &v, long)
{
	csv_append(line, K::tableText(v));
}

template <class V, class H>
class TypedData : public Data
{
public:
	typedef ValueKind<V> Kind;

	struct Entry
	{
		std::string name;
		std::vector<V> values;
		std::vector<V> differences;
	};

	explicit TypedData(int length) : Data(length)
	{
		averages.resize(1);
	}

	virtual ~TypedData() = default;

	int comparable_size() override { return Kind::comparables; }
	size_t headerCount() const override { return headers.size(); }
	size_t vectorCount() const override { return entries.size(); }

	void cutVectorsToIndexList(std::vector<int> const &indices) override
	{
		std::vector<Entry> kept;
		kept.reserve(indices.size());
		for (int i : indices)
		{
			kept.push_back(entries.at(i));
		}
		entries = std::move(kept);
		clearAverages();
	}

	void findDifferences() override
	{
		comparables.resize(entries.size());

		// Rows added or removed since the averages were taken make them
		// stale as surely as a change of groups does.
		if (!entries.empty() && (changed || !averagesFit()))
		{
			calculateAverage();
		}

		for (size_t r = 0; r < entries.size(); r++)
		{
			Entry &entry = entries[r];
			entry.differences = entry.values;
			int g = groupOf(r);
			convertToDifferences(entry.differences, &averages[g]);
			convertToComparable(entry.differences, comparables[r]);
		}

		normalise();
		changed = false;
	}

	void clearAverages() override
	{
		lastGroup = 0;
		groups.clear();
		averages.clear();
		normals.clear();
		comparables.clear();
		changed = true;
	}

	// Heading line "," then "header," per column; then per row its name,
	// "," and "value," per column. Fields with commas are quoted. The
	// earlier edition names a column without header text "col" and its
	// index, a row without a name "vec" and its index.
	void write(std::string filename) override
	{
		std::ofstream file(filename, std::ios::out | std::ios::trunc);
		if (!file.is_open())
		{
			throw std::runtime_error("Could not open " + filename
			                         + " to write the data table");
		}

		const bool earlier = earlier_edition();
		file << ",";
		for (size_t i = 0; i < headers.size(); i++)
		{
			std::string text = headers[i].desc();
			if (earlier && text.empty())
			{
				text = "col" + std::to_string(i);
			}
			file << csv_quote(text) << ",";
		}
		file << "\n";

		// A row goes out in one piece.
		std::string line;
		for (size_t i = 0; i < entries.size(); i++)
		{
			const Entry &entry = entries[i];
			line.clear();
			csv_append(line, earlier && entry.name.empty()
			                 ? "vec" + std::to_string(i) : entry.name);
			line += ',';
			for (const V &v : entry.values)
			{
				append_table_text<Kind>(line, v, 0);
				line += ',';
			}
			line += '\n';
			file.write(line.data(), (std::streamsize)line.size());
		}

		file.close();
		if (file.fail())
		{
			throw std::runtime_error("Could not write the data table to "
			                         + filename);
		}
	}

	// What one axis stands for: one line per column, header and change.
	void rawVectorToCSV(Cluster *cluster, int axis,
	                    std::ostream &out) override
	{
		std::vector<float> weights = cluster->weights(axis);
		std::vector<V> change = weightedDifferences(weights);
		arrayToCSV(change, out);
	}

	void purge(int row) override
	{
		if (row < 0 || row >= (int)entries.size())
		{
			throw std::runtime_error("Row to remove lies beyond the end "
			                         "of the data table");
		}
		entries.erase(entries.begin() + row);
		if (row < (int)comparables.size())
		{
			comparables.erase(comparables.begin() + row);
		}
		clearAverages();
	}

	virtual void calculateAverage()
	{
		prepareAverages();
		std::vector<std::vector<int>> counts(lastGroup + 1,
		                                     std::vector<int>(entryCount));

		for (size_t i = 0; i < entries.size(); i++)
		{
			int g = groupOf(i);
			const std::vector<V> &values = entries[i].values;
			for (size_t j = 0; j < columns() && j < values.size(); j++)
			{
				if (Kind::finite(values[j]))
				{
					averages[g][j] = Kind::plus(averages[g][j], values[j]);
					counts[g][j]++;
				}
			}
		}

		for (int g = 0; g <= lastGroup; g++)
		{
			for (int j = 0; j < entryCount; j++)
			{
				averages[g][j] = Kind::divided(averages[g][j], counts[g][j]);
			}
		}
	}

	virtual void addArray(std::string name, std::vector<V> values)
	{
		if ((int)values.size() != entryCount)
		{
			throw std::runtime_error(std::to_string(values.size())
			                         + " length does not match required "
			                           "length "
			                         + std::to_string(entryCount) + "!");
		}

		for (V &v : values)
		{
			v = Kind::plain(v);
		}

		entries.push_back(Entry{name, std::move(values), {}});
		changed = true;
	}

	// The other row's difference at the column less this row's.
	virtual V difference(int row, int otherRow, int column)
	{
		return Kind::minus(entries.at(otherRow).differences.at(column),
		                   entries.at(row).differences.at(column));
	}

	virtual void addHeaders(std::vector<H> more)
	{
		if ((int)(headers.size() + more.size()) > entryCount)
		{
			throw std::runtime_error(earlier_edition()
			                         ? "Too many headers for DataGroup"
			                         : "Too many headers for TypedData");
		}
		headers.insert(headers.end(), more.begin(), more.end());
	}

	// Normal of a column: the root of the summed squared deviations of its
	// spread measure; 1 throughout when columns are not normalised.
	virtual void normalise()
	{
		normals.clear();
		double n = (float)entries.size();

		for (size_t j = 0; j < headers.size(); j++)
		{
			double s1 = 0, s2 = 0;
			for (const Entry &entry : entries)
			{
				double c = Kind::spread(entry.differences.at(j));
				s1 += c;
				s2 += c * c;
			}

			float normal = 1;
			if (normaliseColumns)
			{
				double variance = s2 - s1 * s1 / n;
				normal = variance > 0 ? std::sqrt(variance) : 0;
			}
			normals.insert(normals.end(), Kind::comparables, normal);
		}

		for (std::vector<float> &c : comparables)
		{
			applyNormals(c);
		}
	}

	// Σ over rows of each row's differences times its weight, column by
	// column; unknown terms are skipped.
	std::vector<V> weightedDifferences(const std::vector<float> &weights)
	{
		if (weights.size() != entries.size())
		{
			throw std::runtime_error("Weights for data group do not match "
			                         "number of data points");
		}

		findDifferences();

		std::vector<V> result(entryCount, Kind::zero());
		for (size_t i = 0; i < entries.size(); i++)
		{
			const std::vector<V> &diffs = entries[i].differences;
			for (size_t j = 0; j < columns(); j++)
			{
				V x = Kind::times(diffs[j], weights[i]);
				if (Kind::finite(x))
				{
					result[j] = Kind::plus(result[j], x);
				}
			}
		}
		return result;
	}

	void prepareAverages()
	{
		averages.assign(lastGroup + 1,
		                std::vector<V>(entryCount, Kind::zero()));
	}

	// Values less the average, column by column; where either is unknown
	// the difference is the zero value.
	void convertToDifferences(std::vector<V> &values,
	                          const std::vector<V> *average)
	{
		if (average == nullptr)
		{
			return;
		}

		for (size_t j = 0; j < (size_t)entryCount && j < values.size(); j++)
		{
			if (j >= average->size() || !Kind::finite((*average)[j]))
			{
				values[j] = Kind::zero();
				continue;
			}

			V d = Kind::minus(values[j], (*average)[j]);
			values[j] = Kind::finite(d) ? d : Kind::zero();
		}
	}

	void convertToComparable(const std::vector<V> &differences,
	                         std::vector<float> &out)
	{
		const int size = Kind::comparables;
		out.assign(size * entryCount, 0.f);
		for (size_t j = 0; j < (size_t)entryCount && j < differences.size();
		     j++)
		{
			Kind::comparable(differences[j], &out[j * size]);
		}

		for (float &f : out)
		{
			if (!std::isfinite(f))
			{
				f = 0;
			}
		}
	}

	void arrayToCSV(const std::vector<V> &values, std::ostream &out)
	{
		for (size_t j = 0; j < headers.size() && j < values.size(); j++)
		{
			out << headers[j].desc() << ", " << Kind::axisText(values[j])
			    << "\n";
		}
	}

	void do_on_all_headers(const std::function<void(H &, int)> &f)
	{
		for (size_t j = 0; j < headers.size(); j++)
		{
			f(headers[j], j);
		}
	}

	std::vector<Entry> entries;
	std::vector<H> headers;
	std::vector<std::vector<V>> averages;
	bool normaliseColumns = true;

private:
	// Columns walked by the header list, never beyond the declared length.
	size_t columns() const
	{
		return std::min(headers.size(), (size_t)std::max(entryCount, 0));
	}

	bool averagesFit() const
	{
		if (averages.empty() || (int)averages.size() != lastGroup + 1)
		{
			return false;
		}
		for (const std::vector<V> &group : averages)
		{
			if ((int)group.size() != entryCount)
			{
				return false;
			}
		}
		return true;
	}

	int groupOf(size_t row)
	{
		int g = groupForIndex(row);
		if (g < 0 || g > lastGroup)
		{
			throw std::runtime_error("Data table row lies in a group "
			                         "beyond the last group");
		}
		return g;
	}
};

#endif
