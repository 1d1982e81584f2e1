#ifndef KELVO_PLACEMENT_MAP_H
#define KELVO_PLACEMENT_MAP_H

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/** Placements of one atom by name, in name order, as a map would hold
 *  them, but in one small array: an atom has one or two, and a map node
 *  for each cost more than the atom's own fields. Inserting may move the
 *  entries, so a reference into the map lasts only until the next new
 *  name. */
template <typename Value>
class PlacementMap
{
public:
	typedef std::pair<std::string, Value> Entry;
	typedef typename std::vector<Entry>::iterator iterator;
	typedef typename std::vector<Entry>::const_iterator const_iterator;

	Value &operator[](const std::string &name)
	{
		if (_entries.empty())
		{
			/* most atoms keep one placement for good */
			_entries.reserve(1);
			_entries.emplace_back(name, Value());
			return _entries.back().second;
		}

		iterator it = lower(name);
		if (it == _entries.end() || it->first != name)
		{
			/* grow by one: most atoms keep one placement for good */
			size_t at = it - _entries.begin();
			if (_entries.capacity() == _entries.size())
			{
				_entries.reserve(_entries.size() + 1);
			}
			it = _entries.insert(_entries.begin() + at, Entry(name, Value()));
		}
		return it->second;
	}

	Value &at(const std::string &name)
	{
		iterator it = find(name);
		if (it == end())
		{
			throw std::out_of_range("No placement named " + name);
		}
		return it->second;
	}

	const Value &at(const std::string &name) const
	{
		return const_cast<PlacementMap *>(this)->at(name);
	}

	iterator find(const std::string &name)
	{
		iterator it = lower(name);
		return (it != end() && it->first == name) ? it : end();
	}

	const_iterator find(const std::string &name) const
	{
		return const_cast<PlacementMap *>(this)->find(name);
	}

	size_t count(const std::string &name) const
	{
		return find(name) == end() ? 0 : 1;
	}

	size_t erase(const std::string &name)
	{
		iterator it = find(name);
		if (it == end())
		{
			return 0;
		}
		_entries.erase(it);
		if (_entries.empty())
		{
			_entries.shrink_to_fit();
		}
		return 1;
	}

	void clear() { std::vector<Entry>().swap(_entries); }
	size_t size() const { return _entries.size(); }
	bool empty() const { return _entries.empty(); }

	iterator begin() { return _entries.begin(); }
	iterator end() { return _entries.end(); }
	const_iterator begin() const { return _entries.begin(); }
	const_iterator end() const { return _entries.end(); }

private:
	iterator lower(const std::string &name)
	{
		return std::lower_bound(_entries.begin(), _entries.end(), name,
		                        [](const Entry &e, const std::string &n)
		                        { return e.first < n; });
	}

	std::vector<Entry> _entries;
};

#endif
