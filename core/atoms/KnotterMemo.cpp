/*
 * Lets knotters share what they learn about a geometry table, through one memo per table stamp. A
 * knotter gets the memo from of(), reads a snapshot from shelves() and hands its findings to
 * add(), which swaps in a merged copy, so snapshots already held stay unchanged. The memo list and
 * each memo have separate locks.
 */
#include "core/atoms/KnotterMemo.h"
#include "core/atoms/GeometryTable.h"

#include <utility>

namespace
{
/* memos of the tables knotted with last, by stamp, the latest last */
const size_t kept_memos = 4;

struct Memos
{
	std::mutex lock;
	std::vector<std::pair<uint64_t, std::shared_ptr<KnotterMemo>>> list;
};

Memos &memos()
{
	static Memos one;
	return one;
}

const KnotterMemo::Key no_key{-1, 0, 0, 0};
}

std::shared_ptr<KnotterMemo> KnotterMemo::of(const GeometryTable &table)
{
	const uint64_t stamp = table.stamp();
	Memos &m = memos();
	std::lock_guard<std::mutex> hold(m.lock);
	for (auto it = m.list.begin(); it != m.list.end(); ++it)
	{
		if (it->first == stamp)
		{
			// Copied first, as the erase destroys the entry; re-adding it at the end keeps the
			// least recently used memo in front.
			std::shared_ptr<KnotterMemo> memo = it->second;
			m.list.erase(it);
			m.list.emplace_back(stamp, memo);
			return memo;
		}
	}

	std::shared_ptr<KnotterMemo> memo = std::make_shared<KnotterMemo>();
	if (m.list.size() >= kept_memos)
	{
		m.list.erase(m.list.begin());
	}
	m.list.emplace_back(stamp, memo);
	return memo;
}

int KnotterMemo::kind(const std::string &name)
{
	std::lock_guard<std::mutex> hold(_lock);
	// The size is read before the insertion, so new names get 0, 1, 2 in turn.
	return _kinds.emplace(name, (int)_kinds.size()).first->second;
}

std::shared_ptr<const KnotterMemo::Shelves> KnotterMemo::shelves() const
{
	std::lock_guard<std::mutex> hold(_lock);
	return _shelves;
}

void KnotterMemo::add(const Shelves &learnt)
{
	if (learnt.empty())
	{
		return;
	}
	std::lock_guard<std::mutex> hold(_lock);
	std::shared_ptr<Shelves> grown = std::make_shared<Shelves>();
	for (int q = 0; q < QuestionCount; q++)
	{
		Shelf &shelf = grown->shelf[q];
		shelf.reserve(_shelves->shelf[q].size() + learnt.shelf[q].size());
		_shelves->shelf[q].each([&shelf](const Key &key, const Answer &a)
		{
			shelf.insert(key, a);
		});
		// Inserted after the old answers, so a learnt one wins under the same key.
		learnt.shelf[q].each([&grown, q](const Key &key, const Answer &a)
		{
			grown->shelf[q].insert(key, a);
		});
	}
	_shelves = grown;
}

bool KnotterMemo::Shelves::empty() const
{
	for (const Shelf &s : shelf)
	{
		if (s.size() > 0)
		{
			return false;
		}
	}
	return true;
}

void KnotterMemo::Shelf::reserve(size_t count)
{
	// A power of two, as the probe mask needs, and at least twice the count: 32 answers fit 64
	// slots, 33 take 128.
	size_t size = 64;
	while (size < count * 2)
	{
		size *= 2;
	}
	if (size <= _slots.size())
	{
		return;
	}
	std::vector<Slot> old;
	old.swap(_slots);
	_slots.assign(size, Slot{no_key, {}});
	_count = 0;
	for (const Slot &slot : old)
	{
		if (slot.key[0] >= 0)
		{
			insert(slot.key, slot.answer);
		}
	}
}

void KnotterMemo::Shelf::insert(const Key &key, const Answer &answer)
{
	// Keeps at least half the slots empty, so probing here and in find() always reaches a free
	// one.
	if ((_count + 1) * 2 > _slots.size())
	{
		reserve(_count + 1);
	}
	const size_t mask = _slots.size() - 1;
	size_t at = slot_of(key, mask);
	while (_slots[at].key[0] >= 0 && !same(_slots[at].key, key))
	{
		at = (at + 1) & mask;
	}
	if (_slots[at].key[0] < 0)
	{
		_count++;
	}
	_slots[at] = Slot{key, answer};
}
