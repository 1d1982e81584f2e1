#include "core/atoms/Knotter.h"
#include "core/atoms/Atom.h"
#include "core/atoms/AtomGroup.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/BondTorsion.h"
#include "core/atoms/Chirality.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/HyperValue.h"
#include "core/atoms/link_finding.h"
#include "core/atoms/residue_compare.h"
#include "core/engine/RingProgrammer.h"
#include "core/utils/FileReader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace
{
/* the box test: pairs further apart than this on any axis never bond */
const float box_limit = 3.f;
}

namespace
{
/* 21 bits per axis: 6 km of 3 A cubes each way, each moved on by half
 * so that keys rise with z within a column of cubes */
const int cell_offset = 1 << 20;

uint64_t cell_key(int x, int y, int z)
{
	return (uint64_t(x + cell_offset) << 42) | (uint64_t(y + cell_offset) << 21)
	       | uint64_t(z + cell_offset);
}

/* the key of the cube at (x + dx, y + dy, z + dz) less that of (x, y, z) */
int64_t key_step(int dx, int dy, int dz)
{
	return dx * (int64_t(1) << 42) + dy * (int64_t(1) << 21) + dz;
}

bool finite(const glm::vec3 &p)
{
	return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

int cell_of(float v)
{
	/* absurd coordinates share the outermost cells, checked before the
	 * float becomes an int */
	const float reach = (float)(cell_offset - 2);
	float c = floorf(v / box_limit);
	return (int)std::max(-reach, std::min(reach, c));
}
}

int Knotter::kindNamed(Atom *atom)
{
	/* atoms read from one file share their name and code strings, so the
	 * pair of addresses answers most asks without building a name */
	NamePair names{&atom->code(), &atom->atomName()};
	auto seen = _kindAddresses.find(names);
	if (seen != _kindAddresses.end())
	{
		return seen->second;
	}
	int k = kindByName(atom);
	_kindAddresses.emplace(names, k);
	return k;
}

size_t Knotter::NamePairHash::operator()(const NamePair &p) const
{
	uint64_t h = reinterpret_cast<uintptr_t>(p.first) * 0x9e3779b97f4a7c15ull;
	h ^= reinterpret_cast<uintptr_t>(p.second) + (h >> 29);
	return (size_t)(h * 0xbf58476d1ce4e5b9ull);
}

int Knotter::kindByName(Atom *atom)
{
	std::string name = atom->code();
	name += '\0';
	name += atom->atomName();
	auto named = _kindNames.emplace(name, (int)_kindNames.size());
	if (named.second)
	{
		_kindWater.push_back(atom->code() == "HOH");
		_kindCarbonyl.push_back(atom->atomName() == "C");
		_memoKinds.push_back(_memo->kind(name));
	}
	return named.first->second;
}

template <class Ask>
KnotterMemo::Answer Knotter::recall(Lane &lane, KnotterMemo::Question q,
                                    const KnotterMemo::Key &key,
                                    const Ask &ask)
{
	const KnotterMemo::Answer *known = _shelves->find(q, key);
	if (known)
	{
		return *known;
	}
	known = lane.learnt.find(q, key);
	if (known)
	{
		return *known;
	}
	KnotterMemo::Answer answer = ask();
	lane.learnt.shelf[q].insert(key, answer);
	return answer;
}

void Knotter::keepLearnt()
{
	for (Lane &lane : _lanes)
	{
		if (!lane.learnt.empty())
		{
			_memo->add(lane.learnt);
			lane.learnt = KnotterMemo::Shelves();
		}
	}
	_shelves = _memo->shelves();
}

Knotter::~Knotter()
{
	try
	{
		keepLearnt();
	}
	catch (...)
	{
		/* what is not kept is asked again by a later knotter */
	}
}

void Knotter::knowMembers()
{
	if (_memberKind.size() != _group->size())
	{
		describeMembers();
	}
}

int Knotter::kind(Atom *atom)
{
	knowMembers();

	const int *place = _kinds.find(atom);
	if (place)
	{
		return _memberKind[*place];
	}
	const int *known = _outsiders.find(atom);
	if (known)
	{
		return *known;
	}

	int k = kindNamed(atom);
	_outsiders.insert(atom, k);
	return k;
}

bool Knotter::noneHeld(size_t (HasBondstraints::*count)() const) const
{
	if ((_group->*count)() > 0)
	{
		return false;
	}
	for (Atom *atom : _group->atomVector())
	{
		if ((atom->*count)() > 0)
		{
			return false;
		}
	}
	return true;
}

bool Knotter::members(std::initializer_list<Atom *> atoms) const
{
	for (Atom *atom : atoms)
	{
		if (!_kinds.contains(atom))
		{
			return false;
		}
	}
	return true;
}

void Knotter::describeMembers()
{
	const size_t n = _group->size();
	_kinds.clear();
	_kinds.reserve(n);
	_memberKind.resize(n);
	_memberResidue.resize(n);

	/* residues by chain and id; neighbours in the file mostly share one,
	 * so the name is built only where the residue changes */
	std::unordered_map<std::string, int> residues;
	Atom *previous = nullptr;
	for (size_t i = 0; i < n; i++)
	{
		Atom *atom = (*_group)[i];
		const int *outsider = _outsiders.find(atom);
		_memberKind[i] = outsider ? *outsider : kindNamed(atom);
		_kinds.insert(atom, (int)i);
		if (previous && same_residue(previous->residueId(), atom->residueId())
		    && (&previous->chain() == &atom->chain()
		        || same_text(previous->chain(), atom->chain())))
		{
			_memberResidue[i] = _memberResidue[i - 1];
		}
		else
		{
			const ResidueId &id = atom->residueId();
			std::string key = atom->chain();
			key += '\0';
			key += std::to_string(id.num);
			key += '\0';
			/* a blank insertion code is the same as none */
			key += (id.insert == " ") ? std::string() : id.insert;
			auto it = residues.emplace(key, (int)residues.size()).first;
			_memberResidue[i] = it->second;
		}
		previous = atom;
	}
}

Knotter::Knotter(AtomGroup *group, GeometryTable *table)
{
	_programmers = &RingProgrammer::allProgrammers();
	_group = group;
	_table = table;

	if (!_group || !_table)
	{
		throw std::runtime_error("Knotter initialised with nullptr values");
	}
	_memo = KnotterMemo::of(*_table);
	_shelves = _memo->shelves();
	_lanes.resize(1);
}

namespace
{
/* a thread for each this many atoms: below it, the other threads spend
 * longer fetching what this one has just written about the atoms than
 * they save (a structure of 90,000 atoms knots faster on one) */
const size_t atoms_per_thread = 100000;
const size_t most_threads = 8;

size_t usable_processors()
{
#ifdef __linux__
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof(set), &set) == 0)
	{
		return std::max(1, CPU_COUNT(&set));
	}
#endif
	return std::max(1u, std::thread::hardware_concurrency());
}
}

size_t Knotter::threadsFor(size_t atoms) const
{
	if (_threads > 0)
	{
		return (size_t)_threads;
	}
	static const size_t processors = usable_processors();
	size_t n = std::min(processors, most_threads);
	return std::max((size_t)1, std::min(n, atoms / atoms_per_thread));
}

size_t Knotter::planLanes()
{
	const size_t n = _group->size();
	const size_t bonds = _group->bondLengthCount();
	if (_planned > 0 && _plannedFor == std::make_pair(n, bonds))
	{
		for (size_t t = 0; t < _planned; t++)
		{
			_lanes[t].defer = (_planned > 1);
		}
		return _planned;
	}
	_planned = planPieces();
	_plannedFor = std::make_pair(n, bonds);
	return _planned;
}

size_t Knotter::planPieces()
{
	const size_t n = _group->size();
	size_t lanes = threadsFor(n);
	if (lanes <= 1)
	{
		return 1;
	}
	knowMembers();

	/* pieces of the bond network; a bond to an atom outside the group
	 * would tie a piece to restraints the group may hold already */
	std::vector<int> root(n);
	for (size_t i = 0; i < n; i++)
	{
		root[i] = (int)i;
	}
	auto find = [&root](int i)
	{
		while (root[i] != i)
		{
			root[i] = root[root[i]];
			i = root[i];
		}
		return i;
	};
	for (size_t i = 0; i < n; i++)
	{
		Atom *atom = (*_group)[i];
		for (size_t j = 0; j < atom->bondLengthCount(); j++)
		{
			const int *other = _kinds.find(atom->connectedAtom(j));
			if (!other)
			{
				return 1;
			}
			int a = find((int)i), b = find(*other);
			if (a != b)
			{
				root[std::max(a, b)] = std::min(a, b);
			}
		}
	}

	/* pieces in order of their first atom, dealt out by atom count */
	std::vector<int> size(n, 0);
	for (size_t i = 0; i < n; i++)
	{
		size[find((int)i)]++;
	}
	std::vector<int> laneOf(n, 0);
	size_t dealt = 0;
	for (size_t i = 0; i < n; i++)
	{
		if (root[i] == (int)i)
		{
			laneOf[i] = (int)std::min(lanes - 1, dealt * lanes / n);
			dealt += size[i];
		}
	}

	_lanes.resize(std::max(_lanes.size(), lanes));
	for (size_t t = 0; t < lanes; t++)
	{
		_lanes[t].atoms.clear();
		_lanes[t].defer = true;
	}
	for (size_t i = 0; i < n; i++)
	{
		_lanes[laneOf[find((int)i)]].atoms.push_back((int)i);
	}

	/* each atom's array takes all it will hold at once, here: growing it
	 * on the lanes would have them queue for the allocator */
	reserveAhead();
	return lanes;
}

void Knotter::reserveAhead()
{
	const size_t n = _group->size();
	const bool listed = _bondedFirst.size() == n + 1;
	/* members the pair search gave all the room they take, left as they
	 * are: only those near a link made since are asked again */
	const bool settled = listed && _roomStale.size() == n;
	auto beyond = [](Atom *atom)
	{
		size_t k = atom->bondLengthCount();
		return k > 0 ? k - 1 : 0;
	};
	for (size_t i = 0; i < n; i++)
	{
		if (settled && !_roomStale[i])
		{
			continue;
		}
		Atom *atom = (*_group)[i];
		const int *places = listed ? bondedPlaces((int)i, atom) : nullptr;
		if (places)
		{
			Room room = roomAhead(_bondedFirst, _bondedPlace, i);
			if (room.complete)
			{
				atom->reserveBondstraints(room.angles, room.torsions,
				                          room.chiralities, 0, room.centred);
				continue;
			}
		}
		size_t k = atom->bondLengthCount();
		size_t centred = k * (k - (k > 0)) / 2;
		size_t ends = 0, torsions = 0;
		for (size_t j = 0; j < k; j++)
		{
			Atom *next = atom->connectedAtom(j);
			ends += beyond(next);
			torsions += beyond(atom) * beyond(next);
			for (size_t l = 0; l < next->bondLengthCount(); l++)
			{
				Atom *far = next->connectedAtom(l);
				if (far != atom)
				{
					torsions += beyond(far);
				}
			}
		}
		size_t chiralities = (k == 3) ? 1 : (k >= 4 ? 4 : 0);
		atom->reserveBondstraints(centred + ends, torsions, chiralities, 0,
		                          centred);
	}
	std::vector<char>().swap(_roomStale);
	_reservedAhead = true;
}

Knotter::Room Knotter::roomAhead(const std::vector<int> &first,
                                 const std::vector<int> &place, size_t i)
{
	auto degree = [&first](int m)
	{
		return (size_t)(first[m + 1] - first[m]);
	};
	auto beyond = [&degree](int m)
	{
		size_t k = degree(m);
		return k > 0 ? k - 1 : 0;
	};
	Room room;
	const size_t k = degree((int)i);
	room.centred = k * (k - (k > 0)) / 2;
	room.angles = room.centred;
	for (int at = first[i]; at < first[i + 1]; at++)
	{
		const int next = place[at];
		if (next < 0)
		{
			room.complete = false;
			return room;
		}
		room.angles += beyond(next);
		room.torsions += beyond((int)i) * beyond(next);
		for (int far = first[next]; far < first[next + 1]; far++)
		{
			if (place[far] < 0)
			{
				room.complete = false;
				return room;
			}
			if (place[far] != (int)i)
			{
				room.torsions += beyond(place[far]);
			}
		}
	}
	room.chiralities = (k == 3) ? 1 : (k >= 4 ? 4 : 0);
	return room;
}

namespace
{
/** Threads kept for knotting, as starting one costs about as much as
 *  knotting a few hundred atoms. One knotter uses them at a time; another
 *  that asks meanwhile knots on its own thread. */
class LanePool
{
public:
	~LanePool()
	{
		{
			std::lock_guard<std::mutex> hold(_lock);
			_stop = true;
		}
		_wake.notify_all();
		for (std::thread &thread : _threads)
		{
			thread.join();
		}
	}

	/** Runs job(0..n-1), job(0) on the calling thread; false, having run
	 *  nothing, when the pool is in use. */
	bool run(size_t n, const std::function<void(size_t)> &job)
	{
		std::unique_lock<std::mutex> use(_use, std::try_to_lock);
		if (!use.owns_lock())
		{
			return false;
		}
		{
			std::lock_guard<std::mutex> hold(_lock);
			while (_threads.size() + 1 < n)
			{
				try
				{
					_threads.emplace_back(&LanePool::work, this,
					                      _threads.size() + 1);
				}
				catch (const std::system_error &)
				{
					break;
				}
			}
			_job = &job;
			_lanes = std::min(n, _threads.size() + 1);
			_pending = _lanes - 1;
			_round++;
		}
		_wake.notify_all();
		/* lanes no thread could be had for run here */
		for (size_t t = _lanes; t < n; t++)
		{
			job(t);
		}
		job(0);
		std::unique_lock<std::mutex> hold(_lock);
		_done.wait(hold, [this] { return _pending == 0; });
		_job = nullptr;
		return true;
	}

private:
	void work(size_t lane)
	{
		size_t seen = 0;
		std::unique_lock<std::mutex> hold(_lock);
		while (true)
		{
			_wake.wait(hold, [&] { return _stop || _round != seen; });
			if (_stop)
			{
				return;
			}
			seen = _round;
			if (lane >= _lanes)
			{
				continue;
			}
			const std::function<void(size_t)> *job = _job;
			hold.unlock();
			(*job)(lane);
			hold.lock();
			if (--_pending == 0)
			{
				_done.notify_one();
			}
		}
	}

	std::mutex _use;
	std::mutex _lock;
	std::condition_variable _wake, _done;
	std::vector<std::thread> _threads;
	const std::function<void(size_t)> *_job = nullptr;
	size_t _lanes = 0, _pending = 0, _round = 0;
	bool _stop = false;
};

LanePool &lane_pool()
{
	static LanePool pool;
	return pool;
}
}

void Knotter::onLanes(size_t n, const std::function<void(Lane &)> &job)
{
	std::vector<std::exception_ptr> errors(n);
	std::function<void(size_t)> run = [&](size_t t)
	{
		try
		{
			job(_lanes[t]);
		}
		catch (...)
		{
			errors[t] = std::current_exception();
		}
	};

	if (!lane_pool().run(n, run))
	{
		/* in use by another knotter: the same work, one lane after
		 * another */
		for (size_t t = 0; t < n; t++)
		{
			run(t);
		}
	}
	for (std::exception_ptr &error : errors)
	{
		if (error)
		{
			std::rethrow_exception(error);
		}
	}
}

namespace
{
// Hands the keyed entries of the first n lanes' lists to `take`, in rising
// key order across the lanes (each list is already in that order).
template <class Lanes, class List, class Take>
void merge_by_key(Lanes &lanes, size_t n, List Lanes::value_type::*list,
                  const Take &take)
{
	std::vector<size_t> at(n, 0);
	while (true)
	{
		List *next = nullptr;
		size_t *pos = nullptr;
		for (size_t t = 0; t < n; t++)
		{
			List &entries = lanes[t].*list;
			if (at[t] < entries.size()
			    && (!next || entries[at[t]].first < (*next)[*pos].first))
			{
				next = &entries;
				pos = &at[t];
			}
		}
		if (!next)
		{
			break;
		}
		take((*next)[(*pos)++].second);
	}
}
}

void Knotter::mergeLanes(size_t n,
                         const std::function<void(Bondstraint *)> &add)
{
	merge_by_key(_lanes, n, &Lane::made, add);
	merge_by_key(_lanes, n, &Lane::warnings, [this](std::string &text)
	{
		_warnings.push_back(std::move(text));
	});

	for (size_t t = 0; t < n; t++)
	{
		_lanes[t].made.clear();
		_lanes[t].warnings.clear();
		_lanes[t].defer = false;
	}
}

void Knotter::warn(Lane &lane, const std::string &text)
{
	if (lane.defer)
	{
		lane.warnings.push_back({lane.key, text});
		return;
	}
	_warnings.push_back(text);
}

void Knotter::knot()
{
	_shelves = _memo->shelves();
	if (_doLengths)
	{
		findBondLengths();
		find_residue_links(_group, _table);
	}

	if (_doAngles)
	{
		knowBonded();
		reserveGroupAhead();
		findBondAngles();
	}

	if (_doAngles && _doTorsions)
	{
		findBondTorsions();
		findChiralCentres();
		findHyperValues();
	}
	/* callers may change bonds before asking for more */
	std::vector<int>().swap(_bondedFirst);
	std::vector<int>().swap(_bondedPlace);
	std::vector<int>().swap(_foundFirst);
	std::vector<int>().swap(_foundPlace);
	std::vector<AngleAtoms>().swap(_madeAngles);
	_group->trimBondstraintLists();
	keepLearnt();
}

namespace
{
const uint64_t free_cell = ~0ull;

size_t cell_slot(uint64_t key, size_t mask)
{
	uint64_t h = (key ^ (key >> 31)) * 0x9e3779b97f4a7c15ull;
	return (size_t)(h >> 32) & mask;
}
}

void Knotter::knowReach()
{
	/* a little over, so that rounding never turns away a pair that the
	 * full test would bond */
	double reach = 1.4 * _table->longestLength() * (1 + 1e-6) + 1e-4;
	_reach2 = (float)(reach * reach);
}

namespace
{
/* Sorts (cube key, group position) pairs, made in rising position, by
 * cube and then position: by counting when the cubes' box holds few
 * cubes per atom, as an ordinary structure's does. */
void sort_by_cube(std::vector<std::pair<uint64_t, int>> &placed)
{
	if (placed.empty())
	{
		return;
	}
	const uint64_t axis = (uint64_t(1) << 21) - 1;
	uint64_t lo[3] = {axis, axis, axis}, hi[3] = {0, 0, 0};
	for (const std::pair<uint64_t, int> &p : placed)
	{
		const uint64_t c[3] = {p.first >> 42, (p.first >> 21) & axis,
		                       p.first & axis};
		for (int k = 0; k < 3; k++)
		{
			lo[k] = std::min(lo[k], c[k]);
			hi[k] = std::max(hi[k], c[k]);
		}
	}
	const uint64_t ny = hi[1] - lo[1] + 1, nz = hi[2] - lo[2] + 1;
	const uint64_t cubes = (hi[0] - lo[0] + 1) * ny * nz;
	if (cubes > 8 * (uint64_t)placed.size() + 4096)
	{
		std::sort(placed.begin(), placed.end());
		return;
	}
	/* the box's cubes numbered in key order */
	auto number = [&](uint64_t key)
	{
		return (((key >> 42) - lo[0]) * ny + (((key >> 21) & axis) - lo[1]))
		       * nz + ((key & axis) - lo[2]);
	};
	std::vector<int> start(cubes + 1, 0);
	for (const std::pair<uint64_t, int> &p : placed)
	{
		start[number(p.first) + 1]++;
	}
	for (uint64_t c = 0; c < cubes; c++)
	{
		start[c + 1] += start[c];
	}
	std::vector<std::pair<uint64_t, int>> sorted(placed.size());
	for (const std::pair<uint64_t, int> &p : placed)
	{
		sorted[start[number(p.first)]++] = p;
	}
	placed.swap(sorted);
}
}

void Knotter::buildGrid()
{
	_cells.clear();
	_cellAtoms.clear();
	_runs.clear();
	_gridSize = _group->size();
	_positions.resize(_gridSize);

	/* atoms sorted by cube, group order within each cube */
	std::vector<std::pair<uint64_t, int>> placed;
	placed.reserve(_group->size());
	for (size_t i = 0; i < _group->size(); i++)
	{
		glm::vec3 p = (*_group)[i]->derivedPosition();
		_positions[i] = p;
		if (!finite(p))
		{
			/* a missing position never passes the distance test */
			continue;
		}
		placed.push_back({cell_key(cell_of(p.x), cell_of(p.y), cell_of(p.z)),
		                  (int)i});
	}
	sort_by_cube(placed);

	_cellAtoms.reserve(placed.size());
	for (size_t i = 0; i < placed.size(); i++)
	{
		if (i == 0 || placed[i].first != placed[i - 1].first)
		{
			_runs.push_back(Run{placed[i].first, (int)i, 0});
		}
		_runs.back().count++;
		_cellAtoms.push_back(placed[i].second);
	}
}

void Knotter::knowCells()
{
	if (!_cells.empty() || _runs.empty())
	{
		return;
	}
	size_t slots = 16;
	while (slots < _runs.size() * 2)
	{
		slots *= 2;
	}
	_cells.assign(slots, Cell{free_cell, {0, 0}});
	const size_t mask = slots - 1;
	for (const Run &run : _runs)
	{
		size_t at = cell_slot(run.key, mask);
		while (_cells[at].key != free_cell)
		{
			at = (at + 1) & mask;
		}
		_cells[at] = Cell{run.key, {run.first, run.count}};
	}
}

const std::pair<int, int> *Knotter::cell(uint64_t key) const
{
	if (_cells.empty())
	{
		return nullptr;
	}
	const size_t mask = _cells.size() - 1;
	for (size_t at = cell_slot(key, mask); _cells[at].key != free_cell;
	     at = (at + 1) & mask)
	{
		if (_cells[at].key == key)
		{
			return &_cells[at].atoms;
		}
	}
	return nullptr;
}

void Knotter::candidatesAfter(int self, int first, std::vector<int> &found)
{
	found.clear();
	const glm::vec3 &p = _positions[self];
	if (!finite(p))
	{
		return;
	}

	int x = cell_of(p.x), y = cell_of(p.y), z = cell_of(p.z);
	for (int i = -1; i <= 1; i++)
	{
		for (int j = -1; j <= 1; j++)
		{
			for (int k = -1; k <= 1; k++)
			{
				const std::pair<int, int> *c = cell(cell_key(x + i, y + j,
				                                             z + k));
				if (!c)
				{
					continue;
				}
				const int *start = &_cellAtoms[c->first];
				const int *end = start + c->second;
				for (const int *index = std::lower_bound(start, end, first);
				     index != end; index++)
				{
					found.push_back(*index);
				}
			}
		}
	}

	/* bonds are made in group order, as a plain pair search would */
	std::sort(found.begin(), found.end());
}

void Knotter::sortFound(std::vector<Found> &found, size_t members)
{
	/* by first atom with a count per member, then each member's few by
	 * the second */
	std::vector<int> start(members + 1, 0);
	for (const Found &f : found)
	{
		start[f.i + 1]++;
	}
	for (size_t m = 0; m < members; m++)
	{
		start[m + 1] += start[m];
	}
	std::vector<Found> sorted(found.size());
	for (const Found &f : found)
	{
		sorted[start[f.i]++] = f;
	}
	/* each start has moved on to the next one's */
	int begin = 0;
	for (size_t m = 0; m < members; m++)
	{
		const int end = start[m];
		if (end - begin > 1)
		{
			std::sort(sorted.begin() + begin, sorted.begin() + end);
		}
		begin = end;
	}
	found.swap(sorted);
}

void Knotter::findBondLengths()
{
	knowReach();
	buildGrid();
	describeMembers();
	_freshLengths = noneHeld(&HasBondstraints::bondLengthCount);

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		int k = _memberKind[i];
		KnotterMemo::Key key{_memoKinds[k], 0, 0, 0};
		KnotterMemo::Answer type = recall(_lanes[0], KnotterMemo::Backbone,
		                                  key, [this, atom]()
		{
			std::string name = atom->code() + ":" + atom->atomName();
			KnotterMemo::Answer a;
			a.n = (int)_table->backboneType(name);
			return a;
		});
		atom->setBackboneType((BackboneType)type.n);
	}

	/* what the pair test reads of each atom, laid out in cube order so
	 * that the atoms of a cube and its neighbours sit together */
	std::vector<Placed> &placed = _placed;
	placed.resize(_cellAtoms.size());
	_placedAt.resize(_cellAtoms.size());
	for (size_t c = 0; c < _cellAtoms.size(); c++)
	{
		int i = _cellAtoms[c];
		_placedAt[c] = _positions[i];
		placed[c] = Placed{_positions[i], _memoKinds[_memberKind[i]],
		                   _memberResidue[i], i, _kindWater[_memberKind[i]]};
	}

	/* ranges of cubes, each about as many atoms, searched side by side */
	const size_t lanes = std::min(threadsFor(_group->size()),
	                              std::max((size_t)1, _runs.size()));
	_lanes.resize(std::max(_lanes.size(), lanes));
	std::vector<size_t> bounds{0};
	for (size_t r = 0, t = 1; r < _runs.size() && t < lanes; r++)
	{
		size_t begin = (size_t)_runs[r].first;
		if (begin * lanes >= t * placed.size())
		{
			bounds.push_back(r);
			t++;
		}
	}
	while (bounds.size() <= lanes)
	{
		bounds.push_back(_runs.size());
	}
	bounds.back() = _runs.size();
	if (lanes == 1)
	{
		searchRuns(_lanes[0], 0, _runs.size());
	}
	else
	{
		onLanes(lanes, [this, &bounds](Lane &lane)
		{
			size_t t = &lane - _lanes.data();
			searchRuns(lane, bounds[t], bounds[t + 1]);
		});
	}
	std::vector<Found> &found = _lanes[0].found;
	for (size_t t = 1; t < lanes; t++)
	{
		found.insert(found.end(), _lanes[t].found.begin(),
		             _lanes[t].found.end());
		std::vector<Found>().swap(_lanes[t].found);
	}

	/* the bonds take the grid's memory: checkAtoms builds it anew */
	dropGrid();

	/* bonds are made in group order, as a plain pair search would; cubes
	 * of absurd coordinates share cells, so a pair may come twice */
	sortFound(found, _group->size());
	found.erase(std::unique(found.begin(), found.end()), found.end());

	/* each list grows once */
	std::vector<int> bonds(_group->size(), 0);
	for (const Found &f : found)
	{
		bonds[f.i]++;
		bonds[f.j]++;
	}
	/* a fresh atom lists its bonds in the order they were made, so its
	 * bonded places are known without asking the index for each */
	_foundFirst.clear();
	_foundPlace.clear();
	if (_freshLengths)
	{
		const size_t n = _group->size();
		_foundFirst.assign(n + 1, 0);
		for (size_t i = 0; i < n; i++)
		{
			_foundFirst[i + 1] = _foundFirst[i] + bonds[i];
		}
		_foundPlace.resize(_foundFirst[n]);
		for (const Found &f : found)
		{
			_foundPlace[_foundFirst[f.i]++] = f.j;
			_foundPlace[_foundFirst[f.j]++] = f.i;
		}
		/* each start has moved on to the next one's */
		for (size_t i = n; i > 0; i--)
		{
			_foundFirst[i] = _foundFirst[i - 1];
		}
		_foundFirst[0] = 0;
	}
	for (size_t i = 0; i < bonds.size(); i++)
	{
		if (bonds[i] == 0 || !_freshLengths)
		{
			continue;
		}
		/* with room for what knotting adds later, when it goes on past
		 * the bonds: one growth of each array in all */
		Room room;
		if (_doAngles)
		{
			room = roomAhead(_foundFirst, _foundPlace, i);
		}
		(*_group)[i]->reserveBondstraints(room.angles, room.torsions,
		                                  room.chiralities, bonds[i],
		                                  room.centred);
	}
	_group->reserveBondstraints(0, 0, 0, found.size());
	for (const Found &f : found)
	{
		makeBond(f.i, f.j, f.x);
	}
	_roomAtBonds = _freshLengths && _doAngles;
	std::vector<Found>().swap(found);
	_freshLengths = false;
}

void Knotter::dropGrid()
{
	std::vector<Cell>().swap(_cells);
	std::vector<int>().swap(_cellAtoms);
	std::vector<Run>().swap(_runs);
	std::vector<glm::vec3>().swap(_positions);
	std::vector<Placed>().swap(_placed);
	std::vector<glm::vec3>().swap(_placedAt);
	_gridSize = 0;
}

void Knotter::searchRuns(Lane &lane, size_t begin, size_t end)
{
	/* every pair of atoms in one cube or in two touching cubes, each pair
	 * of cubes once: the cube itself and the 13 of its 26 neighbours that
	 * come after it */
	std::vector<Found> &found = lane.found;
	found.clear();
	found.reserve((end - begin) * 4);
	const std::vector<Placed> &placed = _placed;
	const glm::vec3 *at = _placedAt.data();
	const float reach2 = _reach2;
	/* the distance alone turns away nearly every pair, so it is tested
	 * here, on positions laid out on their own */
	auto consider = [this, &found, &placed, &lane, at, reach2](int a, int b)
	{
		glm::vec3 d = at[a] - at[b];
		if (glm::dot(d, d) > reach2)
		{
			return;
		}
		const Placed *p = &placed[a], *q = &placed[b];
		if (q->index < p->index)
		{
			std::swap(p, q);
		}
		double x = bondingLength(*p, *q, lane);
		if (x >= 0)
		{
			found.push_back(Found{p->index, q->index, x});
		}
	};

	/* the cubes after this one in its column, and in the columns at
	 * (0, 1), (1, -1), (1, 0) and (1, 1) the three at z - 1 to z + 1: keys
	 * rise with z, so the atoms of each three sit together in cube order,
	 * and as the cubes go by in key order each range only moves on */
	const int64_t columns[4] = {key_step(0, 1, -1), key_step(1, -1, -1),
	                            key_step(1, 0, -1), key_step(1, 1, -1)};
	const Run *runs = _runs.data();
	const size_t count = _runs.size();
	size_t from[4], to[4];
	for (int c = 0; c < 4; c++)
	{
		uint64_t lo = (begin < end) ? runs[begin].key + columns[c] : 0;
		from[c] = std::lower_bound(runs, runs + count, lo,
		                           [](const Run &r, uint64_t k)
		                           { return r.key < k; }) - runs;
		to[c] = from[c];
	}

	for (size_t r = begin; r < end; r++)
	{
		const Run &run = runs[r];
		const int atoms = run.first;
		for (int p = 0; p < run.count; p++)
		{
			for (int q = p + 1; q < run.count; q++)
			{
				consider(atoms + p, atoms + q);
			}
		}
		auto pairWith = [&](int first, int last)
		{
			for (int p = 0; p < run.count; p++)
			{
				for (int q = first; q < last; q++)
				{
					consider(atoms + p, q);
				}
			}
		};
		if (r + 1 < count && runs[r + 1].key == run.key + 1)
		{
			pairWith(runs[r + 1].first,
			         runs[r + 1].first + runs[r + 1].count);
		}
		for (int c = 0; c < 4; c++)
		{
			const uint64_t lo = run.key + columns[c], hi = lo + 2;
			while (from[c] < count && runs[from[c]].key < lo)
			{
				from[c]++;
			}
			if (to[c] < from[c])
			{
				to[c] = from[c];
			}
			while (to[c] < count && runs[to[c]].key <= hi)
			{
				to[c]++;
			}
			if (to[c] > from[c])
			{
				pairWith(runs[from[c]].first,
				         runs[to[c] - 1].first + runs[to[c] - 1].count);
			}
		}
	}
}

void Knotter::checkAtoms(Atom *atom, int first)
{
	knowReach();
	if (_gridSize != _group->size())
	{
		buildGrid();
	}
	if (_memberKind.size() != _group->size())
	{
		describeMembers();
	}

	/* knotting asks for each atom just before `first`; others are found */
	const std::vector<Atom *> &members = _group->atomVector();
	int self = first - 1;
	if (self < 0 || self >= (int)members.size() || members[self] != atom)
	{
		auto it = std::find(members.begin(), members.end(), atom);
		if (it == members.end())
		{
			return;
		}
		self = (int)(it - members.begin());
	}

	knowCells();
	/* tryPair may not knot again, but keep the list our own all the same */
	std::vector<int> found;
	found.swap(_found);
	candidatesAfter(self, first, found);
	for (int index : found)
	{
		if (index != self)
		{
			tryPair(self, index);
		}
	}
	found.swap(_found);
}

void Knotter::tryPair(int i, int j)
{
	double x = bondingLength(i, j);
	if (x >= 0)
	{
		makeBond(i, j, x);
	}
}

double Knotter::bondingLength(int i, int j)
{
	Placed p{_positions[i], _memoKinds[_memberKind[i]], _memberResidue[i], i,
	         _kindWater[_memberKind[i]]};
	Placed q{_positions[j], _memoKinds[_memberKind[j]], _memberResidue[j], j,
	         _kindWater[_memberKind[j]]};
	return bondingLength(p, q, _lanes[0]);
}

double Knotter::bondingLength(const Placed &p, const Placed &q,
                              Lane &lane)
{
	glm::vec3 diff = p.position - q.position;
	/* most pairs are too far apart for any bond the table knows: they are
	 * turned away before the table is asked about their kinds */
	if (glm::dot(diff, diff) > _reach2)
	{
		return -1;
	}
	if (fabs(diff.y) > box_limit || fabs(diff.z) > box_limit ||
	    fabs(diff.x) > box_limit)
	{
		return -1;
	}

	if (p.water != q.water)
	{
		return -1;
	}

	const int i = p.index, j = q.index;
	bool sameResidue = (p.residue == q.residue);
	KnotterMemo::Key key{p.kind, q.kind, sameResidue ? 1 : 0, 0};
	double x = recall(lane, KnotterMemo::Length, key, [&]()
	{
		Atom *atom = (*_group)[i];
		Atom *other = (*_group)[j];
		KnotterMemo::Answer a;
		if (sameResidue)
		{
			a.x = _table->length(atom->code(), atom->atomName(),
			                     other->atomName(), false);
			return a;
		}
		a.x = _table->length(atom->code(), atom->atomName(),
		                     other->atomName(), true);
		if (a.x < 0)
		{
			a.x = _table->length(other->code(), other->atomName(),
			                     atom->atomName(), true);
		}
		return a;
	}).x;

	if (x < 0 || x * 1.4 <= glm::length(diff))
	{
		return -1;
	}
	return x;
}

void Knotter::makeBond(int i, int j, double x)
{
	Atom *atom = (*_group)[i];
	Atom *other = (*_group)[j];
	/* every pair is tried once, so the group holds no such bond when it
	 * held none before; knotting twice must not leave unowned duplicates
	 * behind */
	if (_freshLengths)
	{
		new BondLength(_group, atom, other, x, Bondstraint::Vouched);
		return;
	}
	BondLength probe(nullptr, atom, other, x);
	if (!_group->hasBondLength(&probe))
	{
		new BondLength(_group, atom, other, x);
	}
}

void Knotter::findBondAngles()
{
	/* each centre's pairs of neighbours are visited once */
	_freshAngles = noneHeld(&HasBondstraints::bondAngleCount);
	const size_t lanes = _freshAngles ? planLanes() : 1;
	_ownAngles = ~(size_t)0;
	_madeAngles.clear();
	for (size_t t = 0; t < lanes; t++)
	{
		_lanes[t].checked = 0;
	}
	/* whether every angle of the group was made here and joined its atoms
	 * unchecked */
	auto own = [this, lanes]()
	{
		size_t checked = 0;
		for (size_t t = 0; t < lanes; t++)
		{
			checked += _lanes[t].checked;
		}
		if (_freshAngles && checked == 0)
		{
			_ownAngles = _group->bondAngleCount();
		}
	};
	auto reserve = [this](Atom *atom)
	{
		/* about itself, and at the end of one about each neighbour */
		size_t n = atom->bondLengthCount();
		size_t centred = n * (n - (n > 0)) / 2;
		size_t ends = 0;
		for (size_t i = 0; i < n; i++)
		{
			size_t m = atom->connectedAtom(i)->bondLengthCount();
			ends += (m > 0 ? m - 1 : 0);
		}
		if (_freshAngles && !_reservedAhead)
		{
			atom->reserveBondstraints(centred + ends, 0, 0, 0, centred);
		}
		return centred;
	};

	if (lanes > 1)
	{
		/* a piece's angles touch only its own atoms */
		onLanes(lanes, [this, &reserve](Lane &lane)
		{
			size_t most = 0;
			for (int i : lane.atoms)
			{
				most += reserve((*_group)[i]);
			}
			lane.made.reserve(most);
			for (int i : lane.atoms)
			{
				Atom *atom = (*_group)[i];
				if (atom->bondLengthCount() >= 2)
				{
					lane.key = i;
					createBondAngles(lane, atom, i);
				}
			}
		});
		size_t made = 0;
		for (size_t t = 0; t < lanes; t++)
		{
			made += _lanes[t].made.size();
		}
		_group->reserveBondstraints(made, 0, 0);
		mergeLanes(lanes, [this](Bondstraint *b)
		{
			_group->addBondstraint(static_cast<BondAngle *>(b), true);
		});
		own();
		_freshAngles = false;
		return;
	}

	if (_freshAngles && !_reservedAhead)
	{
		/* one growth of each array for all knotting adds to it */
		reserveAhead();
	}
	size_t most = 0;
	for (size_t i = 0; i < _group->size(); i++)
	{
		if (_freshAngles && !_reservedAhead)
		{
			most += reserve((*_group)[i]);
			continue;
		}
		/* the angles about it, no more asked */
		size_t n = bondCount(i);
		most += n * (n - (n > 0)) / 2;
	}
	_group->reserveBondstraints(most, 0, 0);
	_madeAngles.reserve(most);

	for (size_t i = 0; i < _group->size(); i++)
	{
		if (bondCount(i) >= 2)
		{
			createBondAngles(_lanes[0], (*_group)[i], (int)i);
		}
	}
	own();
	_freshAngles = false;
}

void Knotter::createBondAngles(Atom *centre)
{
	createBondAngles(_lanes[0], centre);
}

int Knotter::placeOf(Atom *atom) const
{
	const int *place = _kinds.find(atom);
	return place ? *place : -1;
}

const int *Knotter::bondedPlaces(int self, Atom *atom) const
{
	if (self < 0 || _bondedFirst.size() != _group->size() + 1)
	{
		return nullptr;
	}
	const int first = _bondedFirst[self];
	if ((size_t)(_bondedFirst[self + 1] - first) != atom->bondLengthCount())
	{
		return nullptr;
	}
	return _bondedPlace.data() + first;
}

void Knotter::knowBonded()
{
	const size_t n = _group->size();
	std::vector<int> foundFirst, foundPlace;
	foundFirst.swap(_foundFirst);
	foundPlace.swap(_foundPlace);
	const bool found = foundFirst.size() == n + 1;
	/* the pair search gave its fresh atoms their room: only those within
	 * two bonds of an atom with bonds made since may need more */
	const bool roomGiven = found && _roomAtBonds;
	_roomAtBonds = false;
	_roomStale.clear();
	/* the bonds the pair search made come first in each list, any links
	 * made since after them */
	if (found)
	{
		bool more = false;
		for (size_t i = 0; i < n && !more; i++)
		{
			more = (*_group)[i]->bondLengthCount()
			       != (size_t)(foundFirst[i + 1] - foundFirst[i]);
		}
		if (!more)
		{
			_bondedFirst.swap(foundFirst);
			_bondedPlace.swap(foundPlace);
			if (roomGiven)
			{
				_roomStale.assign(n, 0);
			}
			return;
		}
	}
	_bondedFirst.assign(n + 1, 0);
	_bondedPlace.clear();
	for (size_t i = 0; i < n; i++)
	{
		Atom *atom = (*_group)[i];
		size_t j = 0;
		if (found)
		{
			_bondedPlace.insert(_bondedPlace.end(),
			                    foundPlace.begin() + foundFirst[i],
			                    foundPlace.begin() + foundFirst[i + 1]);
			j = foundFirst[i + 1] - foundFirst[i];
		}
		for (; j < atom->bondLengthCount(); j++)
		{
			_bondedPlace.push_back(placeOf(atom->connectedAtom(j)));
		}
		_bondedFirst[i + 1] = (int)_bondedPlace.size();
	}
	if (roomGiven)
	{
		markStaleRoom(foundFirst);
	}
}

void Knotter::markStaleRoom(const std::vector<int> &foundFirst)
{
	const size_t n = _group->size();
	_roomStale.assign(n, 0);
	/* a member's room counts bonds out to its neighbours' neighbours */
	std::vector<int> reach;
	for (size_t i = 0; i < n; i++)
	{
		if (_bondedFirst[i + 1] - _bondedFirst[i]
		    != foundFirst[i + 1] - foundFirst[i])
		{
			reach.push_back((int)i);
		}
	}
	for (int step = 0; step <= 2; step++)
	{
		std::vector<int> next;
		for (int i : reach)
		{
			if (_roomStale[i])
			{
				continue;
			}
			_roomStale[i] = 1;
			for (int at = _bondedFirst[i]; at < _bondedFirst[i + 1]; at++)
			{
				if (_bondedPlace[at] >= 0)
				{
					next.push_back(_bondedPlace[at]);
				}
			}
		}
		reach.swap(next);
	}
}

void Knotter::reserveGroupAhead()
{
	/* only for a group that holds none of what the steps make, whose
	 * bonds all join members */
	if (_group->bondAngleCount() > 0 || _group->torsionCount() > 0
	    || _group->chiralityCount() > 0)
	{
		return;
	}
	const size_t n = _group->size();
	size_t angles = 0, torsions = 0, chiralities = 0;
	for (size_t i = 0; i < n; i++)
	{
		const size_t k = bondCount(i);
		angles += k * (k - (k > 0)) / 2;
		chiralities += (k == 3) ? 1 : (k >= 4 ? 4 : 0);
		for (int at = _bondedFirst[i]; at < _bondedFirst[i + 1]; at++)
		{
			const int j = _bondedPlace[at];
			if (j < 0)
			{
				return;
			}
			/* each bond once, as the torsion step counts them */
			if ((size_t)j > i)
			{
				torsions += (k - 1) * (bondCount(j) - 1);
			}
		}
	}
	if (!_doTorsions)
	{
		torsions = chiralities = 0;
	}
	_group->reserveBondstraints(angles, torsions, chiralities);
}

size_t Knotter::bondCountOf(size_t i) const
{
	return (*_group)[i]->bondLengthCount();
}

Atom *Knotter::bonded(Atom *atom, const int *places, size_t j) const
{
	return (places && places[j] >= 0) ? (*_group)[places[j]]
	                                  : atom->connectedAtom(j);
}

void Knotter::createBondAngles(Lane &lane, Atom *centre, int self)
{
	knowMembers();
	std::vector<Atom *> &neighbours = lane.neighbours;
	neighbours.clear();
	/* kind, and group position or -1, of each neighbour */
	std::vector<std::pair<int, int>> &about = lane.neighbourKinds;
	about.clear();
	const int *places = bondedPlaces(self, centre);
	for (size_t i = 0; i < centre->bondLengthCount(); i++)
	{
		Atom *n = bonded(centre, places, i);
		neighbours.push_back(n);
		const int place = places ? places[i] : placeOf(n);
		about.push_back(place >= 0 ? std::make_pair(_memberKind[place], place)
		                           : std::make_pair(kind(n), -1));
	}
	const int *centrePlace = (self >= 0) ? &self : _kinds.find(centre);
	const int centreKind = centrePlace ? _memberKind[*centrePlace]
	                                   : kind(centre);
	const bool centreMember = centrePlace;

	if (neighbours.size() == 1)
	{
		return;
	}

	for (size_t j = 0; j < neighbours.size(); j++)
	{
		for (size_t k = j + 1; k < neighbours.size(); k++)
		{
			Atom *a = neighbours[j];
			Atom *c = neighbours[k];
			const int pa = about[j].second, pc = about[k].second;
			bool links = (pa >= 0 && pc >= 0)
			             ? _memberResidue[pa] != _memberResidue[pc]
			             : !(a->residueId() == c->residueId() &&
			                 a->chain() == c->chain());

			KnotterMemo::Key key{_memoKinds[centreKind] * 2 + (links ? 1 : 0),
			                     _memoKinds[about[j].first],
			                     _memoKinds[about[k].first], 0};
			KnotterMemo::Answer answer = recall(lane, KnotterMemo::Angle, key,
			                                    [&]()
			{
				GeometryTable::Value value;
				value = _table->angle_value(centre->code(), a->atomName(),
				                            centre->atomName(), c->atomName(),
				                            links);
				KnotterMemo::Answer asked;
				asked.x = value.mean;
				asked.y = value.stdev;
				return asked;
			});
			Angle v{answer.x, answer.y};
			if (v.mean < 0)
			{
				warn(lane, "Warning: missing angle for " + a->atomName()
				           + ", " + centre->atomName() + ", "
				           + c->atomName() + " for central atom code "
				           + centre->code());
				continue;
			}

			if (lane.defer)
			{
				/* only for a fresh group whose bonds stay inside it */
				lane.made.push_back({lane.key,
				                     new BondAngle(_group, a, centre, c, v.mean,
				                                   v.stdev,
				                                   Bondstraint::Deferred)});
				continue;
			}
			if (_freshAngles && centreMember && pa >= 0 && pc >= 0)
			{
				new BondAngle(_group, a, centre, c, v.mean, v.stdev,
				              Bondstraint::Vouched);
				_madeAngles.push_back(AngleAtoms{
				{about[j].first, centreKind, about[k].first},
				{pa, *centrePlace, pc}, true});
				continue;
			}
			lane.checked++;
			BondAngle probe(nullptr, a, centre, c, v.mean, v.stdev);
			if (!_group->hasBondAngle(&probe))
			{
				new BondAngle(_group, a, centre, c, v.mean, v.stdev);
			}
		}
	}
}

void Knotter::findBondTorsions()
{
	/* Two angles chain only when the centre of each is an end of the other,
	 * so the partners of an angle are among the angles centred on its two
	 * ends: the same pairs, in the same order, as testing every pair. */
	const BondstraintSpan<BondAngle> angles = _group->bondAngles();
	/* a torsion comes from one pair of angles only, tried once */
	_freshTorsions = noneHeld(&HasBondstraints::torsionCount);
	const size_t lanes = _freshTorsions ? planLanes() : 1;
	auto beyond = [](Atom *atom)
	{
		size_t n = atom->bondLengthCount();
		return n > 0 ? n - 1 : 0;
	};
	auto reserve = [this, &beyond](Atom *atom)
	{
		if (_reservedAhead)
		{
			return;
		}
		/* about each of its bonds, and at the end of each path of three */
		size_t n = atom->bondLengthCount();
		size_t torsions = 0;
		for (size_t i = 0; i < n; i++)
		{
			Atom *next = atom->connectedAtom(i);
			torsions += beyond(atom) * beyond(next);
			for (size_t j = 0; j < next->bondLengthCount(); j++)
			{
				Atom *far = next->connectedAtom(j);
				if (far != atom)
				{
					torsions += beyond(far);
				}
			}
		}
		atom->reserveBondstraints(0, torsions, 0);
	};
	if (lanes == 1)
	{
		size_t most = 0;
		for (BondLength *bond : _group->bondLengths())
		{
			size_t m = bond->atom(0)->bondLengthCount();
			size_t n = bond->atom(1)->bondLengthCount();
			most += (m > 0 ? m - 1 : 0) * (n > 0 ? n - 1 : 0);
		}
		_group->reserveBondstraints(0, most, 0);
		for (size_t m = 0; _freshTorsions && m < _group->size(); m++)
		{
			reserve((*_group)[m]);
		}
	}
	knowMembers();
	/* when knotting made every angle of the group, each is listed by its
	 * centre, so an angle's partners are read from the angles of its two
	 * ends by group position; otherwise they are found through the ends'
	 * own lists */
	const bool byCentre = _ownAngles == angles.size() && angles.size() > 0;
	/* every angle made on this thread, in this order, with what
	 * describe() would find */
	const bool described = lanes == 1 && byCentre
	                       && _madeAngles.size() == angles.size();
	if (described)
	{
		_angleAtoms.swap(_madeAngles);
	}
	else
	{
		_angleAtoms.resize(angles.size());
	}
	std::vector<AngleAtoms>().swap(_madeAngles);
	PointerIndex<BondAngle, size_t> position;
	if (!byCentre)
	{
		position.reserve(angles.size());
		for (size_t i = 0; i < angles.size(); i++)
		{
			position.insert(angles[i], i);
		}
	}
	_centredFirst.assign(byCentre ? _group->size() + 1 : 0, 0);
	/* each torsion asks of four atoms of two angles: asked once here */
	auto describe = [this, &angles](size_t i)
	{
		AngleAtoms &known = _angleAtoms[i];
		known.members = true;
		for (int k = 0; k < 3; k++)
		{
			Atom *atom = angles[i]->atom(k);
			const int *place = _kinds.find(atom);
			known.kind[k] = place ? _memberKind[*place] : kind(atom);
			known.place[k] = place ? *place : -1;
			known.members = known.members && place;
		}
	};
	/* the lane's angles, by centre: _centredFirst[m] counts, then starts,
	 * those of member m in lane.centred; each lane writes only for the
	 * atoms of its own piece */
	auto listByCentre = [this](Lane &lane, const std::vector<int> *atoms,
	                           size_t count, size_t (*angleAt)(Lane &, size_t))
	{
		lane.centred.resize(count);
		for (size_t n = 0; n < count; n++)
		{
			_centredFirst[_angleAtoms[angleAt(lane, n)].place[1]]++;
		}
		size_t total = 0;
		auto start = [this, &total](size_t m)
		{
			size_t c = _centredFirst[m];
			_centredFirst[m] = total;
			total += c;
		};
		if (atoms)
		{
			for (int m : *atoms)
			{
				start(m);
			}
		}
		else
		{
			for (size_t m = 0; m < _group->size(); m++)
			{
				start(m);
			}
		}
		/* filled in rising angle order; each start ends up one list on */
		for (size_t n = 0; n < count; n++)
		{
			size_t i = angleAt(lane, n);
			lane.centred[_centredFirst[_angleAtoms[i].place[1]]++] = i;
		}
	};
	auto centredOn = [this](Lane &lane, int m, size_t i,
	                        std::vector<size_t> &partners)
	{
		/* the list of m ends where m's start now stands */
		size_t end = _centredFirst[m];
		size_t begin = end;
		while (begin > 0 && _angleAtoms[lane.centred[begin - 1]].place[1] == m)
		{
			begin--;
		}
		for (size_t k = begin; k < end; k++)
		{
			if (lane.centred[k] > i)
			{
				partners.push_back(lane.centred[k]);
			}
		}
	};
	auto pairUp = [this, &angles, &position, &centredOn,
	               byCentre](Lane &lane, size_t i)
	{
		BondAngle *first = angles[i];
		std::vector<size_t> &partners = lane.partners;
		partners.clear();
		for (int end = 0; end <= 2; end += 2)
		{
			if (byCentre)
			{
				centredOn(lane, _angleAtoms[i].place[end], i, partners);
				continue;
			}
			Atom *atom = first->atom(end);
			for (size_t k = 0; k < atom->centredAngleCount(); k++)
			{
				const size_t *at = position.find(atom->centredAngle(k));
				if (at && *at > i)
				{
					partners.push_back(*at);
				}
			}
		}

		std::sort(partners.begin(), partners.end());
		partners.erase(std::unique(partners.begin(), partners.end()),
		               partners.end());

		lane.key = i;
		for (size_t j : partners)
		{
			if (first->formsTorsionWith(angles[j]))
			{
				createBondTorsion(lane, first, angles[j], &_angleAtoms[i],
				                  &_angleAtoms[j]);
			}
		}
	};

	if (lanes > 1)
	{
		/* an angle goes with its centre's piece, as do its partners */
		for (size_t t = 0; t < lanes; t++)
		{
			_lanes[t].angleIndices.clear();
		}
		std::vector<int> laneOf(_group->size(), 0);
		for (size_t t = 0; t < lanes; t++)
		{
			for (int i : _lanes[t].atoms)
			{
				laneOf[i] = (int)t;
			}
		}
		for (size_t i = 0; i < angles.size(); i++)
		{
			const int *centre = _kinds.find(angles[i]->atom(1));
			_lanes[laneOf[*centre]].angleIndices.push_back(i);
		}

		onLanes(lanes, [&](Lane &lane)
		{
			for (int i : lane.atoms)
			{
				reserve((*_group)[i]);
			}
			for (size_t i : lane.angleIndices)
			{
				describe(i);
			}
			if (byCentre)
			{
				listByCentre(lane, &lane.atoms, lane.angleIndices.size(),
				             [](Lane &l, size_t n) { return l.angleIndices[n]; });
			}
			for (size_t i : lane.angleIndices)
			{
				pairUp(lane, i);
			}
		});
		size_t made = 0;
		for (size_t t = 0; t < lanes; t++)
		{
			made += _lanes[t].made.size();
			std::vector<size_t>().swap(_lanes[t].angleIndices);
			std::vector<size_t>().swap(_lanes[t].centred);
		}
		dropAngleAtoms();
		_group->reserveBondstraints(0, made, 0);
		mergeLanes(lanes, [this](Bondstraint *b)
		{
			_group->addBondstraint(static_cast<BondTorsion *>(b), true, true);
		});
		_freshTorsions = false;
		return;
	}

	for (size_t i = 0; !described && i < angles.size(); i++)
	{
		describe(i);
	}
	if (byCentre)
	{
		listByCentre(_lanes[0], nullptr, angles.size(),
		             [](Lane &, size_t n) { return n; });
	}
	for (size_t i = 0; i < angles.size(); i++)
	{
		pairUp(_lanes[0], i);
	}
	std::vector<size_t>().swap(_lanes[0].centred);
	dropAngleAtoms();
	_freshTorsions = false;
}

void Knotter::dropAngleAtoms()
{
	std::vector<AngleAtoms>().swap(_angleAtoms);
	std::vector<size_t>().swap(_centredFirst);
}

void Knotter::createBondTorsion(BondAngle *x, BondAngle *y)
{
	createBondTorsion(_lanes[0], x, y, nullptr, nullptr);
}

void Knotter::createBondTorsion(Lane &lane, BondAngle *x, BondAngle *y,
                                const AngleAtoms *xs, const AngleAtoms *ys)
{
	Atom *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
	x->getSequentialAtoms(y, &a, &b, &c, &d);

	/* the four atoms are those of the two angles */
	auto kindOf = [&](Atom *atom)
	{
		for (int k = 0; xs && k < 3; k++)
		{
			if (x->atom(k) == atom)
			{
				return xs->kind[k];
			}
			if (y->atom(k) == atom)
			{
				return ys->kind[k];
			}
		}
		return kind(atom);
	};
	KnotterMemo::Key key{_memoKinds[kindOf(b)], _memoKinds[kindOf(a)],
	                     _memoKinds[kindOf(c)], _memoKinds[kindOf(d)]};
	KnotterMemo::Answer known = recall(lane, KnotterMemo::Torsion, key, [&]()
	{
		const std::string &code = b->code();
		KnotterMemo::Answer answer;
		answer.x = _table->torsion(code, a->atomName(), b->atomName(),
		                           c->atomName(), d->atomName());
		answer.y = _table->torsion_stdev(code, a->atomName(), b->atomName(),
		                                 c->atomName(), d->atomName());
		/* presence, not the sign of the mean, says whether the dictionary
		 * has the torsion: a tight -60 is as fixed as a tight 180 */
		answer.n = _table->torsionExists(code, a->atomName(), b->atomName(),
		                                 c->atomName(), d->atomName());
		return answer;
	});

	double value = known.x;
	bool constrained = known.n != 0 && known.y < 0.5;

	if (lane.defer)
	{
		/* only for a fresh group whose bonds stay inside it */
		BondTorsion *t = new BondTorsion(_group, a, b, c, d, value,
		                                 constrained, Bondstraint::Deferred);
		lane.made.push_back({lane.key, t});
		/* the group spreads rigidity as each torsion joins it; within a
		 * piece this is the same moment, as later torsions of the piece
		 * are made later */
		if (_group->ownsBondstraints())
		{
			HasBondstraints::propagateRigidity(t);
		}
		return;
	}
	bool allMembers = xs ? (xs->members && ys->members)
	                     : members({a, b, c, d});
	if (_freshTorsions && allMembers)
	{
		new BondTorsion(_group, a, b, c, d, value, constrained,
		                Bondstraint::Vouched);
		return;
	}
	BondTorsion probe(nullptr, a, b, c, d, value, constrained);
	if (!_group->hasTorsion(&probe))
	{
		new BondTorsion(_group, a, b, c, d, value, constrained);
	}
}

void Knotter::findChiralCentres()
{
	_freshChiralities = (_group->chiralityCount() == 0);
	knowMembers();
	const size_t lanes = _freshChiralities ? planLanes() : 1;
	size_t most = 0;
	for (size_t i = 0; i < _group->size(); i++)
	{
		size_t n = bondCount(i);
		most += (n == 3) ? 1 : (n >= 4 ? 4 : 0);
	}
	_group->reserveBondstraints(0, 0, most);

	if (lanes > 1)
	{
		/* dictionary chiralities first, then the rest, as below */
		const size_t n = _group->size();
		onLanes(lanes, [this, n](Lane &lane)
		{
			for (int pass = 0; pass < 2; pass++)
			{
				for (int i : lane.atoms)
				{
					Atom *atom = (*_group)[i];
					if (atom->bondLengthCount() >= 3
					    && (pass == 0 || !_kindCarbonyl[_memberKind[i]]))
					{
						lane.key = pass * n + i;
						checkAtomChirality(lane, atom, pass == 0, i);
					}
				}
			}
		});
		mergeLanes(lanes, [this](Bondstraint *b)
		{
			_group->addBondstraint(static_cast<Chirality *>(b), true);
		});
		_freshChiralities = false;
		return;
	}

	for (size_t i = 0; i < _group->size(); i++)
	{
		if (bondCount(i) >= 3)
		{
			checkAtomChirality(_lanes[0], (*_group)[i], true, (int)i);
		}
	}

	for (size_t i = 0; i < _group->size(); i++)
	{
		if (bondCount(i) >= 3 && !_kindCarbonyl[_memberKind[i]])
		{
			checkAtomChirality(_lanes[0], (*_group)[i], false, (int)i);
		}
	}
	_freshChiralities = false;
}

void Knotter::checkAtomChirality(Atom *atom, bool dictionaryOnly)
{
	checkAtomChirality(_lanes[0], atom, dictionaryOnly);
}

void Knotter::checkAtomChirality(Lane &lane, Atom *atom, bool dictionaryOnly,
                                 int self)
{
	knowMembers();
	Atom *q[4] = {nullptr, nullptr, nullptr, nullptr};
	/* kind of each neighbour, and whether it is a member */
	int kinds[4] = {0, 0, 0, 0};
	bool inside[4] = {false, false, false, false};
	const int *places = bondedPlaces(self, atom);
	size_t n = 0;
	for (; n < atom->bondLengthCount() && n < 4; n++)
	{
		q[n] = bonded(atom, places, n);
		const int place = places ? places[n] : placeOf(q[n]);
		kinds[n] = place >= 0 ? _memberKind[place] : kind(q[n]);
		inside[n] = place >= 0;
	}
	const int *centrePlace = (self >= 0) ? &self : _kinds.find(atom);
	const int centreKind = centrePlace ? _memberKind[*centrePlace]
	                                   : kind(atom);

	typedef std::array<int, 3> Triple;
	Triple triples[4];
	size_t count = 0;
	if (n == 3)
	{
		triples[count++] = {0, 1, 2};
	}
	else if (n >= 4)
	{
		triples[count++] = {1, 2, 3};
		triples[count++] = {0, 2, 3};
		triples[count++] = {0, 1, 3};
		triples[count++] = {0, 1, 2};
	}

	for (size_t ti = 0; ti < count; ti++)
	{
		const Triple &at = triples[ti];
		const std::array<Atom *, 3> t{q[at[0]], q[at[1]], q[at[2]]};
		/* the centre lists every chirality about it, so asking it is the
		 * same as asking the group, without searching the whole group */
		if (atom->findChirality(atom, t[0], t[1], t[2]))
		{
			continue;
		}

		KnotterMemo::Key key{_memoKinds[centreKind], _memoKinds[kinds[at[0]]],
		                     _memoKinds[kinds[at[1]]],
		                     _memoKinds[kinds[at[2]]]};
		KnotterMemo::Answer known = recall(lane, KnotterMemo::Chirality, key,
		                                   [&]()
		{
			KnotterMemo::Answer answer;
			answer.n = _table->chirality(atom->code(), atom->atomName(),
			                             t[0]->atomName(), t[1]->atomName(),
			                             t[2]->atomName());
			return answer;
		});
		int sign = known.n;
		if (sign == 0 && dictionaryOnly)
		{
			continue;
		}

		/* the centre lists every chirality about it, so the group holds
		 * no such one when it held none before */
		if (lane.defer)
		{
			/* only for a fresh group whose bonds stay inside it */
			lane.made.push_back({lane.key,
			                     new Chirality(_group, atom, t[0], t[1], t[2],
			                                   sign, Bondstraint::Deferred)});
			continue;
		}
		bool vouched = _freshChiralities && centrePlace && inside[at[0]]
		               && inside[at[1]] && inside[at[2]];
		new Chirality(_group, atom, t[0], t[1], t[2], sign,
		              vouched ? Bondstraint::Vouched : Bondstraint::Checked);
	}
}

void Knotter::findHyperValues()
{
	if (_programmers->empty())
	{
		return;
	}
	if (_memberKind.size() != _group->size())
	{
		describeMembers();
	}

	/* whether any programme pins atoms of a kind: asked once per kind */
	std::vector<char> pinned;
	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		const size_t k = _memberKind[i];
		if (k >= pinned.size())
		{
			pinned.resize(_kindWater.size(), 2);
		}
		if (pinned[k] == 2)
		{
			pinned[k] = 0;
			for (RingProgrammer *programmer : *_programmers)
			{
				if (atom->atomName() == programmer->pinned &&
				    atom->code() == programmer->code)
				{
					pinned[k] = 1;
				}
			}
		}
		if (!pinned[k])
		{
			continue;
		}
		for (RingProgrammer *programmer : *_programmers)
		{
			if (atom->atomName() == programmer->pinned &&
			    atom->code() == programmer->code)
			{
				createHyperValues(atom, programmer);
			}
		}
	}
}

void Knotter::createHyperValues(Atom *atom, RingProgrammer *programmer)
{
	/* the programme mirrors a torsion of an atom of this residue: asking
	 * the residue's atoms in group order finds the one it would find in
	 * the whole group, without a search of the group per value */
	std::vector<Atom *> mates;
	bool known = false;
	for (size_t i = 0; i < programmer->paramSpecs.size(); i++)
	{
		float value = 0;
		std::string name = programmer->paramSpec(i, &value);
		bool held = false;
		for (size_t j = 0; j < atom->hyperValueCount(); j++)
		{
			held = held || atom->hyperValue(j)->name() == name;
		}
		if (held)
		{
			continue;
		}
		HyperValue *hv = new HyperValue(_group, atom, name, value);

		if (!known)
		{
			mates = residueMates(atom);
			known = true;
		}
		const RingProgrammer::ParamSpec &spec = programmer->paramSpecs[i];
		Atom *access = mateNamed(mates, atom, spec.accessAtom);
		BondTorsion *t = access ? access->findBondTorsion(spec.mirrorParam)
		                        : nullptr;
		if (t)
		{
			hv->setValue((float)t->empiricalMeasurement());
		}
	}
}

Atom *Knotter::mateNamed(const std::vector<Atom *> &mates, Atom *atom,
                         std::string name)
{
	/* as the group finds an atom by residue and name: in the atom's own
	 * chain, the name in capitals, no name meaning the reporter atom */
	to_upper(name);
	const std::string &chain = atom->chain();
	for (Atom *mate : mates)
	{
		if (!chain.empty() && chain != mate->chain())
		{
			continue;
		}
		if ((name.empty() && mate->isReporterAtom())
		    || mate->atomName() == name)
		{
			return mate;
		}
	}
	return nullptr;
}

std::vector<Atom *> Knotter::residueMates(Atom *atom)
{
	if (_byNumberSize != _group->size())
	{
		_byNumber.clear();
		for (Atom *a : _group->atomVector())
		{
			_byNumber[a->residueId().num].push_back(a);
		}
		_byNumberSize = _group->size();
	}

	std::vector<Atom *> mates;
	for (Atom *a : _byNumber[atom->residueId().num])
	{
		if (a->residueId() == atom->residueId())
		{
			mates.push_back(a);
		}
	}
	return mates;
}
