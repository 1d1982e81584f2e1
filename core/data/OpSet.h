// An ordered set of unique elements with set arithmetic: union,
// difference, insertion and removal of whole containers, filtering.
// Elements order by their own ordering (pairs by first, then second).
#ifndef KELVO_DATA_OP_SET_H
#define KELVO_DATA_OP_SET_H

#include <functional>
#include <iterator>
#include <set>
#include <vector>

template <class T>
class OpSet : public std::set<T>
{
public:
	OpSet() {}
	OpSet(const std::set<T> &other) : std::set<T>(other) {}

	std::vector<T> toVector() const
	{
		return std::vector<T>(this->begin(), this->end());
	}

	OpSet operator+(const OpSet &other) const
	{
		OpSet result = *this;
		result += other;
		return result;
	}

	OpSet operator-(const OpSet &other) const
	{
		OpSet result = *this;
		result -= other;
		return result;
	}

	template <class Container>
	OpSet &operator+=(const Container &elements)
	{
		for (const T &t : elements)
		{
			this->insert(t);
		}
		return *this;
	}

	template <class Container>
	OpSet &operator-=(const Container &elements)
	{
		// A copy, so that a set can take itself away.
		const std::vector<T> gone(std::begin(elements), std::end(elements));
		for (const T &t : gone)
		{
			this->erase(t);
		}
		return *this;
	}

	void filter(const std::function<bool(const T &)> &keep)
	{
		for (auto it = this->begin(); it != this->end(); )
		{
			it = keep(*it) ? std::next(it) : this->erase(it);
		}
	}
};

#endif
