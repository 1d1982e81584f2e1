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
#include "core/engine/RingProgrammer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace
{
/* the box test: pairs further apart than this on any axis never bond */
const float box_limit = 3.f;
}

namespace
{
uint64_t cell_key(int x, int y, int z)
{
	/* 21 bits per axis: 6 km of 3 A cubes each way */
	const uint64_t m = (1u << 21) - 1;
	return ((uint64_t(x) & m) << 42) | ((uint64_t(y) & m) << 21) | (uint64_t(z) & m);
}

bool finite(const glm::vec3 &p)
{
	return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

int cell_of(float v)
{
	/* absurd coordinates share the outermost cells, checked before the
	 * float becomes an int */
	const float reach = (float)(1 << 20);
	float c = floorf(v / box_limit);
	return (int)std::max(-reach, std::min(reach, c));
}
}

size_t Knotter::KindsHash::operator()(const Kinds &k) const
{
	size_t h = 0;
	for (int v : k)
	{
		h = (h ^ (size_t)(unsigned)v) * 0x9e3779b97f4a7c15ull;
	}
	return h ^ (h >> 31);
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
	}
	return named.first->second;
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
		if (previous && previous->residueId() == atom->residueId()
		    && (&previous->chain() == &atom->chain()
		        || previous->chain() == atom->chain()))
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
}

void Knotter::knot()
{
	if (_doLengths)
	{
		findBondLengths();
		find_residue_links(_group, _table);
	}

	if (!_doAngles)
	{
		return;
	}
	findBondAngles();

	if (!_doTorsions)
	{
		return;
	}
	findBondTorsions();
	findChiralCentres();
	findHyperValues();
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

bool Knotter::LengthCache::find(uint64_t key, double &x) const
{
	if (_slots.empty())
	{
		return false;
	}
	const size_t mask = _slots.size() - 1;
	for (size_t at = cell_slot(key, mask); _slots[at].key != free_cell;
	     at = (at + 1) & mask)
	{
		if (_slots[at].key == key)
		{
			x = _slots[at].x;
			return true;
		}
	}
	return false;
}

void Knotter::LengthCache::insert(uint64_t key, double x)
{
	if ((_count + 1) * 2 > _slots.size())
	{
		std::vector<Slot> old;
		old.swap(_slots);
		_slots.assign(old.empty() ? 256 : old.size() * 2, Slot{free_cell, 0});
		_count = 0;
		for (const Slot &slot : old)
		{
			if (slot.key != free_cell)
			{
				insert(slot.key, slot.x);
			}
		}
	}
	const size_t mask = _slots.size() - 1;
	size_t at = cell_slot(key, mask);
	while (_slots[at].key != free_cell && _slots[at].key != key)
	{
		at = (at + 1) & mask;
	}
	if (_slots[at].key == free_cell)
	{
		_count++;
	}
	_slots[at] = Slot{key, x};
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
	std::sort(placed.begin(), placed.end());

	size_t slots = 16;
	while (slots < placed.size() * 2)
	{
		slots *= 2;
	}
	_cells.assign(slots, Cell{free_cell, {0, 0}});
	_cellAtoms.reserve(placed.size());
	const size_t mask = slots - 1;
	Cell *current = nullptr;
	for (size_t i = 0; i < placed.size(); i++)
	{
		if (i == 0 || placed[i].first != placed[i - 1].first)
		{
			size_t at = cell_slot(placed[i].first, mask);
			while (_cells[at].key != free_cell)
			{
				at = (at + 1) & mask;
			}
			current = &_cells[at];
			*current = Cell{placed[i].first, {(int)i, 0}};
			const glm::vec3 &p = _positions[placed[i].second];
			_runs.push_back(Run{{cell_of(p.x), cell_of(p.y), cell_of(p.z)},
			                    at});
		}
		current->atoms.second++;
		_cellAtoms.push_back(placed[i].second);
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

void Knotter::findBondLengths()
{
	buildGrid();
	describeMembers();
	_freshLengths = (_group->bondLengthCount() == 0);

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		int k = _memberKind[i];
		auto known = _backbones.find(k);
		if (known == _backbones.end())
		{
			std::string key = atom->code() + ":" + atom->atomName();
			known = _backbones.emplace(k, (int)_table->backboneType(key)).first;
		}
		atom->setBackboneType((BackboneType)known->second);
	}

	/* every pair of atoms in one cube or in two touching cubes, each pair
	 * of cubes once: the cube itself and the 13 of its 26 neighbours that
	 * come after it */
	struct Found
	{
		int i, j;
		double x;
		bool operator<(const Found &o) const
		{
			return i < o.i || (i == o.i && j < o.j);
		}
		bool operator==(const Found &o) const
		{
			return i == o.i && j == o.j;
		}
	};
	std::vector<Found> found;
	found.reserve(_group->size() * 2);

	/* what the pair test reads of each atom, laid out in cube order so
	 * that the atoms of a cube and its neighbours sit together */
	std::vector<Placed> &placed = _placed;
	placed.resize(_cellAtoms.size());
	for (size_t c = 0; c < _cellAtoms.size(); c++)
	{
		int i = _cellAtoms[c];
		placed[c] = Placed{_positions[i], _memberKind[i], _memberResidue[i],
		                   i, _kindWater[_memberKind[i]]};
	}
	auto consider = [this, &found, &placed](int a, int b)
	{
		const Placed *p = &placed[a], *q = &placed[b];
		if (q->index < p->index)
		{
			std::swap(p, q);
		}
		double x = bondingLength(*p, *q);
		if (x >= 0)
		{
			found.push_back(Found{p->index, q->index, x});
		}
	};

	for (const Run &run : _runs)
	{
		const std::pair<int, int> &own = _cells[run.slot].atoms;
		const int atoms = own.first;
		for (int p = 0; p < own.second; p++)
		{
			for (int q = p + 1; q < own.second; q++)
			{
				consider(atoms + p, atoms + q);
			}
		}

		for (int dx = 0; dx <= 1; dx++)
		{
			for (int dy = (dx ? -1 : 0); dy <= 1; dy++)
			{
				for (int dz = (dx || dy ? -1 : 1); dz <= 1; dz++)
				{
					const std::pair<int, int> *c =
					cell(cell_key(run.cube[0] + dx, run.cube[1] + dy,
					              run.cube[2] + dz));
					if (!c || c == &own)
					{
						continue;
					}
					const int others = c->first;
					for (int p = 0; p < own.second; p++)
					{
						for (int q = 0; q < c->second; q++)
						{
							consider(atoms + p, others + q);
						}
					}
				}
			}
		}
	}

	/* bonds are made in group order, as a plain pair search would; cubes
	 * of absurd coordinates share cells, so a pair may come twice */
	std::sort(found.begin(), found.end());
	found.erase(std::unique(found.begin(), found.end()), found.end());

	/* each list grows once */
	std::vector<int> bonds(_group->size(), 0);
	for (const Found &f : found)
	{
		bonds[f.i]++;
		bonds[f.j]++;
	}
	for (size_t i = 0; i < bonds.size(); i++)
	{
		if (bonds[i] > 0 && _freshLengths)
		{
			(*_group)[i]->reserveBondstraints(0, 0, 0, bonds[i]);
		}
	}
	_group->reserveBondstraints(0, 0, 0, found.size());
	for (const Found &f : found)
	{
		makeBond(f.i, f.j, f.x);
	}
	_freshLengths = false;
}

void Knotter::checkAtoms(Atom *atom, int first)
{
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
	Placed p{_positions[i], _memberKind[i], _memberResidue[i], i,
	         _kindWater[_memberKind[i]]};
	Placed q{_positions[j], _memberKind[j], _memberResidue[j], j,
	         _kindWater[_memberKind[j]]};
	return bondingLength(p, q);
}

double Knotter::bondingLength(const Placed &p, const Placed &q)
{
	glm::vec3 diff = p.position - q.position;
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
	int atomKind = p.kind, otherKind = q.kind;
	bool sameResidue = (p.residue == q.residue);
	uint64_t key = (uint64_t(atomKind) << 33) | (uint64_t(otherKind) << 1)
	               | (sameResidue ? 1 : 0);
	double x = 0;
	if (!_lengths.find(key, x))
	{
		Atom *atom = (*_group)[i];
		Atom *other = (*_group)[j];
		x = -1;
		if (sameResidue)
		{
			x = _table->length(atom->code(), atom->atomName(),
			                   other->atomName(), false);
		}
		else
		{
			x = _table->length(atom->code(), atom->atomName(),
			                   other->atomName(), true);
			if (x < 0)
			{
				x = _table->length(other->code(), other->atomName(),
				                   atom->atomName(), true);
			}
		}
		_lengths.insert(key, x);
	}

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
	_freshAngles = (_group->bondAngleCount() == 0);
	size_t most = 0;
	for (Atom *atom : _group->atomVector())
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
		if (_freshAngles)
		{
			atom->reserveBondstraints(centred + ends, 0, 0, 0, centred);
		}
		most += centred;
	}
	_group->reserveBondstraints(most, 0, 0);

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		if (atom->bondLengthCount() >= 2)
		{
			createBondAngles(atom);
		}
	}
	_freshAngles = false;
}

void Knotter::createBondAngles(Atom *centre)
{
	knowMembers();
	std::vector<Atom *> &neighbours = _neighbours;
	neighbours.clear();
	/* kind, and group position or -1, of each neighbour */
	std::vector<std::pair<int, int>> &about = _neighbourKinds;
	about.clear();
	for (size_t i = 0; i < centre->bondLengthCount(); i++)
	{
		Atom *n = centre->connectedAtom(i);
		neighbours.push_back(n);
		const int *place = _kinds.find(n);
		about.push_back(place ? std::make_pair(_memberKind[*place], *place)
		                      : std::make_pair(kind(n), -1));
	}
	const int *centrePlace = _kinds.find(centre);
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

			Kinds key{centreKind * 2 + (links ? 1 : 0), about[j].first,
			          about[k].first, 0};
			auto known = _angles.find(key);
			if (known == _angles.end())
			{
				GeometryTable::Value v;
				v = _table->angle_value(centre->code(), a->atomName(),
				                        centre->atomName(), c->atomName(),
				                        links);
				known = _angles.emplace(key, Angle{v.mean, v.stdev}).first;
			}
			Angle v = known->second;
			if (v.mean < 0)
			{
				_warnings.push_back("Warning: missing angle for " +
				                    a->atomName() + ", " +
				                    centre->atomName() + ", " +
				                    c->atomName() +
				                    " for central atom code " +
				                    centre->code());
				continue;
			}

			if (_freshAngles && centreMember && pa >= 0 && pc >= 0)
			{
				new BondAngle(_group, a, centre, c, v.mean, v.stdev,
				              Bondstraint::Vouched);
				continue;
			}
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
	const std::vector<BondAngle *> angles = _group->bondAngles();
	/* a torsion comes from one pair of angles only, tried once */
	_freshTorsions = (_group->torsionCount() == 0);
	size_t most = 0;
	for (BondLength *bond : _group->bondLengths())
	{
		size_t m = bond->atom(0)->bondLengthCount();
		size_t n = bond->atom(1)->bondLengthCount();
		most += (m > 0 ? m - 1 : 0) * (n > 0 ? n - 1 : 0);
	}
	_group->reserveBondstraints(0, most, 0);
	auto beyond = [](Atom *atom)
	{
		size_t n = atom->bondLengthCount();
		return n > 0 ? n - 1 : 0;
	};
	const std::vector<Atom *> &members = _group->atomVector();
	for (size_t m = 0; _freshTorsions && m < members.size(); m++)
	{
		/* about each of its bonds, and at the end of each path of three */
		Atom *atom = members[m];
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
	}
	knowMembers();
	PointerIndex<BondAngle, size_t> position;
	position.reserve(angles.size());
	_angleAtoms.resize(angles.size());
	for (size_t i = 0; i < angles.size(); i++)
	{
		position.insert(angles[i], i);
		/* each torsion asks of four atoms of two angles: asked once here */
		AngleAtoms &known = _angleAtoms[i];
		known.members = true;
		for (int k = 0; k < 3; k++)
		{
			Atom *atom = angles[i]->atom(k);
			const int *place = _kinds.find(atom);
			known.kind[k] = place ? _memberKind[*place] : kind(atom);
			known.members = known.members && place;
		}
	}

	for (size_t i = 0; i < angles.size(); i++)
	{
		BondAngle *first = angles[i];
		std::vector<size_t> &partners = _partners;
		partners.clear();
		for (int end = 0; end <= 2; end += 2)
		{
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

		for (size_t j : partners)
		{
			if (first->formsTorsionWith(angles[j]))
			{
				createBondTorsion(first, angles[j], &_angleAtoms[i],
				                  &_angleAtoms[j]);
			}
		}
	}
	_freshTorsions = false;
}

void Knotter::createBondTorsion(BondAngle *x, BondAngle *y)
{
	createBondTorsion(x, y, nullptr, nullptr);
}

void Knotter::createBondTorsion(BondAngle *x, BondAngle *y,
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
	Kinds key{kindOf(b), kindOf(a), kindOf(c), kindOf(d)};
	auto found = _torsions.find(key);
	if (found == _torsions.end())
	{
		const std::string &code = b->code();
		Torsion t;
		t.value = _table->torsion(code, a->atomName(), b->atomName(),
		                          c->atomName(), d->atomName());
		t.stdev = _table->torsion_stdev(code, a->atomName(), b->atomName(),
		                                c->atomName(), d->atomName());
		/* presence, not the sign of the mean, says whether the dictionary
		 * has the torsion: a tight -60 is as fixed as a tight 180 */
		t.known = _table->torsionExists(code, a->atomName(), b->atomName(),
		                                c->atomName(), d->atomName());
		found = _torsions.emplace(key, t).first;
	}

	double value = found->second.value;
	bool constrained = found->second.known && found->second.stdev < 0.5;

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
	size_t most = 0;
	for (Atom *atom : _group->atomVector())
	{
		size_t n = atom->bondLengthCount();
		most += (n == 3) ? 1 : (n >= 4 ? 4 : 0);
	}
	_group->reserveBondstraints(0, 0, most);
	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		if (atom->bondLengthCount() >= 3)
		{
			checkAtomChirality(atom, true);
		}
	}

	for (size_t i = 0; i < _group->size(); i++)
	{
		Atom *atom = (*_group)[i];
		if (atom->bondLengthCount() >= 3 && atom->atomName() != "C")
		{
			checkAtomChirality(atom, false);
		}
	}
	_freshChiralities = false;
}

void Knotter::checkAtomChirality(Atom *atom, bool dictionaryOnly)
{
	knowMembers();
	Atom *q[4] = {nullptr, nullptr, nullptr, nullptr};
	/* kind of each neighbour, and whether it is a member */
	int kinds[4] = {0, 0, 0, 0};
	bool inside[4] = {false, false, false, false};
	size_t n = 0;
	for (; n < atom->bondLengthCount() && n < 4; n++)
	{
		q[n] = atom->connectedAtom(n);
		const int *place = _kinds.find(q[n]);
		kinds[n] = place ? _memberKind[*place] : kind(q[n]);
		inside[n] = place;
	}
	const int *centrePlace = _kinds.find(atom);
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

		Kinds key{centreKind, kinds[at[0]], kinds[at[1]], kinds[at[2]]};
		auto known = _chiralities.find(key);
		if (known == _chiralities.end())
		{
			int sign = _table->chirality(atom->code(), atom->atomName(),
			                             t[0]->atomName(), t[1]->atomName(),
			                             t[2]->atomName());
			known = _chiralities.emplace(key, sign).first;
		}
		int sign = known->second;
		if (sign == 0 && dictionaryOnly)
		{
			continue;
		}

		/* the centre lists every chirality about it, so the group holds
		 * no such one when it held none before */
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
	/* the programme looks its atoms up by residue: asking the atoms of
	 * that residue, in group order, finds the same ones as asking the
	 * whole group, without a search of the group per value */
	std::unique_ptr<AtomGroup> mates;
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

		if (!mates)
		{
			mates.reset(new AtomGroup());
			for (Atom *mate : residueMates(atom))
			{
				mates->add(mate);
			}
		}
		programmer->updateValue(mates.get(), hv, i);
	}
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
