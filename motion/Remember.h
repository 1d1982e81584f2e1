#ifndef KELVO_REMEMBER_H
#define KELVO_REMEMBER_H

#include <functional>
#include <map>

// Remembers what a function gave for each key. Without a function it
// answers from its cache, and 0 (uncached) for any other key.
template <class K, class V>
struct Remember
{
	std::function<V(K)> _function;
	std::map<K, V> _cache;

	V operator()(K key)
	{
		auto it = _cache.find(key);
		if (it != _cache.end())
		{
			return it->second;
		}
		if (!_function)
		{
			return V(0);
		}
		V value = _function(key);
		_cache[key] = value;
		return value;
	}
};

#endif
