/*
 * Measures how far calculated distances between pairs of atoms depart from their target distances,
 * summed over many lists. The first list to arrive settles, under the lock, which positions are
 * compared and whether there is a matrix. Later lists only add to atomic totals, so they must hold
 * the same atoms in the same order. Totals are integers in millionths, which the scores and
 * matrix() turn back into distances.
 */
#include <algorithm>
#include <cmath>

#include "core/atoms/Atom.h"
#include "core/engine/CompareDistances.h"

bool acceptable(Atom *const &atom)
{
	return atom->isReporterAtom();
}

bool resi_num_comp(const Atom *a, const Atom *b)
{
	return a->residueId().num < b->residueId().num;
}

CompareDistances::CompareDistances(bool abs) : absolute(abs)
{
}

CompareDistances::~CompareDistances()
{
	delete[] accumulators;
}

void CompareDistances::process(const std::vector<AtomWithPos> &list, bool toMatrix)
{
	setupMatrix(list, toMatrix);
	addToMatrix(list, toMatrix);
}

void CompareDistances::process(const std::vector<AtomWithPos> &list)
{
	setupMatrix(list, true);
	accumulate(list, true, true);
}

void CompareDistances::equalFilter(const std::vector<AtomWithPos> &list)
{
	atoms.clear();
	indices.clear();
	for (size_t k = 0; k < list.size(); k++)
	{
		if (!filter || filter(list[k].atom))
		{
			atoms.push_back(list[k].atom);
			// Positions in the list, not atoms, are kept because accumulate() uses them to index
			// every later list.
			indices.push_back(static_cast<int>(k));
		}
	}
	std::sort(atoms.begin(), atoms.end(), resi_num_comp);
}

void CompareDistances::setupMatrix(const std::vector<AtomWithPos> &list, bool toMatrix)
{
	// Once set up, workers pass here without the lock. The flag is raised last, after indices and
	// matrix are in place.
	if (setUp)
	{
		return;
	}

	std::unique_lock<std::mutex> lock(mutex);
	condition.wait(lock, [this]() { return slots >= 1; });
	// Checked again, because another worker may have done the set-up while this one waited.
	if (!setUp)
	{
		slots--;
		equalFilter(list);
		if (toMatrix)
		{
			delete[] accumulators;
			size = static_cast<int>(atoms.size());
			accumulators = new std::atomic<int64_t>[static_cast<size_t>(size) * size];
			for (int i = 0; i < size * size; i++)
			{
				accumulators[i] = 0;
			}
		}
		runningSum = 0;
		slots = 1;
		setUp = true;
		condition.notify_all();
	}
}

void CompareDistances::addToMatrix(const std::vector<AtomWithPos> &list, bool toMatrix)
{
	accumulate(list, toMatrix, !toMatrix);
}

void CompareDistances::accumulate(const std::vector<AtomWithPos> &list, bool toMatrix,
                                  bool running)
{
	// A list too short to form a pair still counts as a run.
	runs++;
	const int n = static_cast<int>(indices.size());
	if (n < 2)
	{
		return;
	}

	int64_t sum = 0;
	int64_t count = 0;
	// When the first list came without a matrix, later requests for one are ignored here.
	const bool matrixHere = toMatrix && accumulators != nullptr && size >= n;
	for (int i = 0; i < n; i++)
	{
		const WithPos &a = list[indices[i]].wp;
		for (int j = i + 1; j < n; j++)
		{
			const WithPos &b = list[indices[j]].wp;
			const float t = glm::length(a.target - b.target);
			const float c = glm::length(a.ave - b.ave);
			float d = t - c;
			if (absolute)
			{
				d = std::fabs(d);
			}
			if (std::isnan(d))
			{
				continue;
			}
			if (matrixHere)
			{
				// A target distance of 3 and a calculated one of 2.75 add 250000 to both mirrored
				// cells; the diagonal stays zero.
				const int64_t w = static_cast<int64_t>(d * 1e6);
				accumulators[i * size + j] += w;
				accumulators[j * size + i] += w;
			}
			if (running)
			{
				sum = static_cast<int64_t>(static_cast<float>(sum) + d * 1e6f);
				count += 2;
			}
		}
	}

	if (running && count > 0)
	{
		runningSum += sum / count;
	}
}

float CompareDistances::quickScore()
{
	const int n = size * size;
	// Zero can therefore mean no data as well as a perfect match.
	if (n == 0 || accumulators == nullptr || runs == 0)
	{
		return 0;
	}
	float s = 0;
	for (int i = 0; i < n; i++)
	{
		const float v = static_cast<float>(accumulators[i].load()) / 1e6f;
		s += v * v;
	}
	return std::sqrt(s / (static_cast<float>(runs.load()) * n));
}

float CompareDistances::runningScore()
{
	if (runs == 0)
	{
		return 0;
	}
	return std::sqrt((static_cast<float>(runningSum.load()) / 1e6f) /
	                 static_cast<float>(runs.load()));
}

PCA::Matrix CompareDistances::matrix()
{
	PCA::Matrix m;
	PCA::setupMatrix(&m, size, size);
	const double r = static_cast<double>(runs.load());
	for (int i = 0; i < size; i++)
	{
		for (int j = 0; j < size; j++)
		{
			const float v = static_cast<float>(accumulators[i * size + j].load()) / 1e6f;
			// Mean difference per run: three lists adding 250000 each give 0.75 / 3 = 0.25.
			m.ptrs[i][j] = r > 0 ? static_cast<double>(v) / r : 0.0;
		}
	}
	return m;
}

// Keeps the chosen atoms and the matrix size, so the next batch goes on without a new set-up.
void CompareDistances::clearMatrix()
{
	for (int i = 0; i < size * size; i++)
	{
		accumulators[i].store(0);
	}
	runs.store(0);
}

void CompareDistances::reset()
{
	std::lock_guard<std::mutex> lock(mutex);
	setUp = false;
	slots = 1;
	atoms.clear();
	delete[] accumulators;
	accumulators = nullptr;
	size = 0;
	runs = 0;
}
