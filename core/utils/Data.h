#ifndef KELVO_DATA_H
#define KELVO_DATA_H

// A data set that can be laid out in Kelvo space: one vector per object over
// common entries, each turned into a flat comparable of floats
// (comparable_size() floats per entry, divided by their normals). NaN marks
// a missing value and is skipped by every measure.
//
// No locking: the thread that clusters owns the data set while it runs.

#include <Eigen/Core>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class Cluster;

class Data
{
public:
	explicit Data(int entryCount = 0);
	Data(Data const &other) = default;
	virtual ~Data() = default;

	virtual int comparable_size() = 0;
	virtual size_t headerCount() const = 0;
	virtual size_t vectorCount() const = 0;
	virtual void cutVectorsToIndexList(std::vector<int> const &indices) = 0;

	// Rebuilds `comparables` and `normals` while `changed` is set.
	virtual void findDifferences() = 0;
	virtual void clearAverages() = 0;
	virtual void write(std::string filename) = 0;
	virtual void rawVectorToCSV(Cluster *cluster, int axis,
	                            std::ostream &out) = 0;
	virtual void purge(int index) = 0;

	// 0 for a vector outside `groups` (the common group).
	int groupForIndex(int i);

	// Uncentred correlation (cosine) over the indices both vectors hold
	// and where both values are finite; no such index gives NaN.
	static float correlation_between(std::vector<float> const &a,
	                                 std::vector<float> const &b);
	float correlation_between(int i, int j);
	float distance_between(int i, int j);

	// n×n with element (i, j) = f(j, i); non-finite values become 0.
	Eigen::MatrixXf arbitraryMatrix(std::function<float(int, int)> const &f);
	Eigen::MatrixXf distanceMatrix();
	Eigen::MatrixXf correlationMatrix();

	// Raw to normalised and back; a non-finite result becomes 0.
	void applyNormals(std::vector<float> &v);
	void removeNormals(std::vector<float> &v);

	// Σᵢ weights[i]·(raw comparable i), non-finite terms skipped.
	std::vector<float> weightedComparable(std::vector<float> const &weights);
	// The same sum over the comparables as they stand, for callers that
	// take many sums of one set of differences.
	std::vector<float> weightedSum(std::vector<float> const &weights);

	// One row per vector, one column per comparable float.
	Eigen::MatrixXf dataMatrix();

	int comparableLength() { return comparable_size() * entryCount; }

	int lastGroup = 0;
	std::vector<int> groups;
	std::vector<std::vector<float>> comparables;
	std::vector<float> normals;
	int entryCount = 0;
	bool changed = true;
};

#endif
