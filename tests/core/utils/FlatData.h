/*
 * Keeps the given vectors apart from the comparables derived from them and rebuilds the latter on
 * demand. Adding a vector or setting normals raises the changed flag; findDifferences then copies
 * the raw vectors, divides them by the normals and lowers the flag. Cutting or purging vectors
 * goes through clearAverages, which empties the derived state and raises the flag again, so stale
 * comparables are not used.
 */
#ifndef KELVO_TEST_FLAT_DATA_H
#define KELVO_TEST_FLAT_DATA_H

// Stand-in for the typed data sets: each vector is given directly as its raw
// comparable (floatsPerEntry floats per entry); normals are 1 unless set.
// Missing values stay NaN in the comparables.

#include "core/utils/Cluster.h"
#include "core/utils/Data.h"

#include <fstream>
#include <ostream>
#include <vector>

class FlatData : public Data
{
public:
	FlatData(int entries, int floatsPerEntry)
	    : Data(entries), _floats(floatsPerEntry)
	{
	}

	void add(std::vector<float> const &raw)
	{
		_raw.push_back(raw);
		changed = true;
	}

	void setNormals(std::vector<float> const &n)
	{
		_normals = n;
		changed = true;
	}

	int comparable_size() override { return _floats; }
	size_t headerCount() const override { return entryCount; }
	size_t vectorCount() const override { return _raw.size(); }

	// Vectors are kept in the order of the indices, so a list can also reorder or repeat them. An
	// index out of range throws before the stored vectors are replaced.
	void cutVectorsToIndexList(std::vector<int> const &indices) override
	{
		std::vector<std::vector<float>> kept;
		for (int i : indices)
		{
			kept.push_back(_raw.at(i));
		}
		_raw = kept;
		clearAverages();
	}

	void findDifferences() override
	{
		if (!changed)
		{
			return;
		}
		rebuilds++;
		size_t length = comparable_size() * entryCount;
		normals = _normals.empty() ? std::vector<float>(length, 1.f) : _normals;
		comparables = _raw;
		for (std::vector<float> &c : comparables)
		{
			for (size_t k = 0; k < c.size() && k < normals.size(); k++)
			{
				c[k] /= normals[k];
			}
		}
		changed = false;
	}

	void clearAverages() override
	{
		lastGroup = 0;
		groups.clear();
		normals.clear();
		comparables.clear();
		changed = true;
	}

	void write(std::string filename) override
	{
		std::ofstream f(filename);
		for (std::vector<float> const &v : _raw)
		{
			for (float x : v)
			{
				f << x << ",";
			}
			f << "\n";
		}
	}

	void rawVectorToCSV(Cluster *cluster, int axis, std::ostream &out) override
	{
		std::vector<float> v = weightedComparable(cluster->weights(axis));
		for (size_t k = 0; k < v.size(); k++)
		{
			out << k << "," << v[k] << "\n";
		}
	}

	void purge(int index) override
	{
		_raw.erase(_raw.begin() + index);
		if (index < (int)comparables.size())
		{
			comparables.erase(comparables.begin() + index);
		}
		clearAverages();
	}

	// Counts real rebuilds only; calls that return early because nothing changed leave it alone.
	int rebuilds = 0;

private:
	int _floats;
	std::vector<std::vector<float>> _raw;
	std::vector<float> _normals;
};

#endif
