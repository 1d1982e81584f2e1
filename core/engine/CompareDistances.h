#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "core/engine/AtomBlock.h"
#include "core/utils/PCA.h"

class Atom;

// Accumulates, over many extracted atom lists, how far each pair of atoms'
// calculated distance departs from its target distance: into an n × n
// matrix or a running mean. Any number of workers call process() at once;
// reset() and clearMatrix() belong between batches.
class CompareDistances
{
public:
	explicit CompareDistances(bool absolute);
	~CompareDistances();
	CompareDistances(const CompareDistances &) = delete;
	CompareDistances &operator=(const CompareDistances &) = delete;

	void process(const std::vector<AtomWithPos> &list, bool toMatrix);
	// The earlier edition's form, without a choice: both the matrix and the
	// running mean, so that either score reads the same lists.
	void process(const std::vector<AtomWithPos> &list);
	void setupMatrix(const std::vector<AtomWithPos> &list, bool toMatrix);
	void equalFilter(const std::vector<AtomWithPos> &list);
	void addToMatrix(const std::vector<AtomWithPos> &list, bool toMatrix);
	// One list into the matrix (when it has one), the running mean, or both.
	void accumulate(const std::vector<AtomWithPos> &list, bool toMatrix, bool running);

	float quickScore();
	float runningScore();
	PCA::Matrix matrix();
	void clearMatrix();
	void reset();

	bool hasMatrix() const { return accumulators != nullptr; }

	std::vector<Atom *> atoms;
	std::vector<int> indices;
	std::function<bool(Atom *const &)> filter;
	std::atomic<int64_t> *accumulators = nullptr;
	int size = 0;
	std::mutex mutex;
	std::atomic<int> slots{1};
	std::atomic<bool> setUp{false};
	std::condition_variable condition;
	std::atomic<int64_t> runs{0};
	std::atomic<int64_t> runningSum{0};
	bool absolute = false;
};

bool acceptable(Atom *const &atom);
bool resi_num_comp(const Atom *a, const Atom *b);
