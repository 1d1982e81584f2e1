#ifndef KELVO_PLACEMENT_MAP_H
#define KELVO_PLACEMENT_MAP_H

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/** Placements of one atom by name, in name order, as a map would hold
 *  them, but in one small array: an atom has one or two, and a map node
 *  for each cost more than the atom's own fields. Most atoms keep none,
 *  so the array is made with the first name and an empty map holds one
 *  pointer. Inserting may move the entries, so a reference into the map
 *  lasts only until the next new name. */
template <typename Value>
class PlacementMap
{
public:
	typedef std::pair<std::string, Value> Entry;
	typedef typename std::vector<Entry>::iterator iterator;
	typedef typename std::vector<Entry>::const_iterator const_iterator;

	PlacementMap() = default;
	PlacementMap(const PlacementMap &other)
	: _entries(other._entries ? new std::vector<Entry>(*other._entries) : nullptr) {}
	PlacementMap(PlacementMap &&other) noexcept = default;
	PlacementMap &operator=(const PlacementMap &other)
	{
		if (this != &other)
		{
			_entries.reset(other._entries ? new std::vector<Entry>(*other._entries)
			                              : nullptr);
		}
		return *this;
	}
	PlacementMap &operator=(PlacementMap &&other) noexcept = default;

	Value &operator[](const std::string &name)
	{
		if (!_entries)
		{
			/* most atoms keep one placement for good */
			_entries.reset(new std::vector<Entry>());
			_entries->reserve(1);
			_entries->emplace_back(name, Value());
			return _entries->back().second;
		}
		iterator it = lower(name);
		if (it == _entries->end() || it->first != name)
		{
			/* grow by one: most atoms keep one placement for good */
			size_t at = it - _entries->begin();
			if (_entries->capacity() == _entries->size())
			{
				_entries->reserve(_entries->size() + 1);
			}
			it = _entries->insert(_entries->begin() + at, Entry(name, Value()));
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
		_entries->erase(it);
		if (_entries->empty())
		{
			_entries.reset();
		}
		return 1;
	}

	void clear() { _entries.reset(); }
	size_t size() const { return _entries ? _entries->size() : 0; }
	bool empty() const { return size() == 0; }

	iterator begin() { return held().begin(); }
	iterator end() { return held().end(); }
	const_iterator begin() const { return held().begin(); }
	const_iterator end() const { return held().end(); }

private:
	/* an empty map's iterators are those of one shared empty array,
	 * which nothing ever fills */
	std::vector<Entry> &held() const
	{
		static std::vector<Entry> none;
		return _entries ? *_entries : none;
	}

	iterator lower(const std::string &name)
	{
		return std::lower_bound(begin(), end(), name,
		                        [](const Entry &e, const std::string &n)
		                        { return e.first < n; });
	}

	std::unique_ptr<std::vector<Entry>> _entries;
};

#endif
