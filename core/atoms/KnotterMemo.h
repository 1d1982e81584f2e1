#ifndef KELVO_KNOTTER_MEMO_H
#define KELVO_KNOTTER_MEMO_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class GeometryTable;

/** What knotting has asked a geometry table, by kinds of atom (a residue
 *  code and an atom name), kept for as long as the table stays as it is:
 *  most residues of most models are of a few kinds, so a knotter asks the
 *  table only about kinds no knotter has met before.
 *
 *  Knotters read the answers kept so far without a lock, from shelves that
 *  never change once handed out; what a knotter learns it keeps on shelves
 *  of its own and adds when done, which hands later knotters new shelves.
 *  Threads: any thread; _lock guards the kind numbers and the current
 *  shelves. */
class KnotterMemo
{
public:
	typedef std::array<int, 4> Key;

	/** One answer, read as each question needs it. */
	struct Answer
	{
		double x = 0;
		double y = 0;
		int n = 0;
	};

	enum Question
	{
		Length,
		Angle,
		Torsion,
		Chirality,
		Backbone,
		QuestionCount
	};

	/** Answers to one question by key, in open addressing: asked for
	 *  nearly every pair and restraint knotting makes. Keys hold no
	 *  negative first number. */
	class Shelf
	{
	public:
		const Answer *find(const Key &key) const
		{
			if (_slots.empty())
			{
				return nullptr;
			}
			const size_t mask = _slots.size() - 1;
			for (size_t at = slot_of(key, mask); _slots[at].key[0] >= 0;
			     at = (at + 1) & mask)
			{
				if (same(_slots[at].key, key))
				{
					return &_slots[at].answer;
				}
			}
			return nullptr;
		}
		void insert(const Key &key, const Answer &answer);
		/** Room for this many in all without growing. */
		void reserve(size_t count);
		size_t size() const { return _count; }
		/** Calls f(key, answer) for each. */
		template <class F>
		void each(const F &f) const
		{
			for (const Slot &slot : _slots)
			{
				if (slot.key[0] >= 0)
				{
					f(slot.key, slot.answer);
				}
			}
		}

	private:
		static size_t slot_of(const Key &k, size_t mask)
		{
			uint64_t h = 0;
			for (int v : k)
			{
				h = (h ^ (uint64_t)(uint32_t)v) * 0x9e3779b97f4a7c15ull;
			}
			return (size_t)(h >> 32) & mask;
		}
		static bool same(const Key &a, const Key &b)
		{
			return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
		}

		struct Slot
		{
			Key key;
			Answer answer;
		};
		std::vector<Slot> _slots;
		size_t _count = 0;
	};

	struct Shelves
	{
		Shelf shelf[QuestionCount];

		const Answer *find(Question q, const Key &key) const
		{
			return shelf[q].find(key);
		}
		bool empty() const;
	};

	/** The memo of the table's contents as they stand; a fresh one once
	 *  they change. A few are kept for tables used in turn. */
	static std::shared_ptr<KnotterMemo> of(const GeometryTable &table);

	/** The number of a kind, named by its code, a nul and its atom name;
	 *  the same for every knotter that shares the memo. */
	int kind(const std::string &name);

	/** The answers kept so far, unchanged for as long as they are held. */
	std::shared_ptr<const Shelves> shelves() const;
	/** Keeps what a knotter learnt, for the knotters after it. */
	void add(const Shelves &learnt);

private:
	mutable std::mutex _lock;
	std::unordered_map<std::string, int> _kinds;
	std::shared_ptr<const Shelves> _shelves = std::make_shared<Shelves>();
};

#endif
