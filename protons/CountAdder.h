#ifndef KELVO_HNET_COUNT_ADDER_H
#define KELVO_HNET_COUNT_ADDER_H

#include "protons/Connector.h"

#include <vector>

namespace hnet
{

/** Keeps third = first + second among three counts, narrowing each from
 *  the other two. Lives as long as the network; never copied, since its
 *  connectors call it by address. */
class CountAdder
{
public:
	typedef Connector<Count::Values> CountConnector;

	/** Throws when the three counts already contradict the sum. */
	CountAdder(CountConnector *first, CountConnector *second,
	           CountConnector *third);

	CountAdder(CountAdder const &) = delete;
	CountAdder &operator=(CountAdder const &) = delete;

	bool check(void *context);

	/** The operation on every x of X and y of Y, x outer and y inner,
	 *  repeats kept. */
	template <int (*Op)(int, int)>
	static std::vector<int> permutations(std::vector<int> const &xs,
	                                     std::vector<int> const &ys)
	{
		std::vector<int> results;
		results.reserve(xs.size() * ys.size());
		for (int x : xs)
		{
			for (int y : ys)
			{
				results.push_back(Op(x, y));
			}
		}
		return results;
	}

	static int sum(int x, int y) { return x + y; }
	static int difference(int x, int y) { return x - y; }
private:
	void forget(void *context);
	void withdraw();

	CountConnector *_first;
	CountConnector *_second;
	CountConnector *_third;
};

}

#endif
