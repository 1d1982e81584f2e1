/*
 * Keeps one atom's names, positions and conformers, and works out the geometry of its bonded
 * neighbours. Names are pointers to stored strings, and seldom needed matrices get memory only
 * when first written, with flags telling whether to read them or a shared constant. A single
 * conformer that equals the initial placement is held as one letter until a real map entry is
 * needed. Writers set the derived position under a lock and raise a changed flag; readers collect
 * it without waiting and lower the flag. Bond lengths and angles become a matrix of neighbour
 * positions, mirrored where the chirality demands it.
 */
#include "core/atoms/Atom.h"
#include "core/atoms/AtomStorage.h"
#include "core/atoms/BondAngle.h"
#include "core/atoms/BondLength.h"
#include "core/atoms/Chirality.h"
#include "core/utils/FileReader.h"
#include "core/utils/matrix_functions.h"
#include "core/utils/Line.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace
{
/* upper case and without surrounding blanks, as names are compared */
const std::string *stored_upper(const std::string &text, bool trimmed)
{
	// The name is the range from first up to last: " ca " trimmed gives 1 and 3, so two letters,
	// "CA". Text of blanks alone gives an empty range.
	size_t first = 0, last = text.size();
	if (trimmed)
	{
		while (first < last && text[first] == ' ') first++;
		while (last > first && text[last - 1] == ' ') last--;
	}

	// Names of up to 16 characters are built on the stack, without an allocation. There is no
	// closing zero, so the length goes along with the pointer.
	char small[16];
	std::string large;
	char *out = small;
	size_t n = last - first;
	if (n > sizeof(small))
	{
		large.resize(n);
		out = &large[0];
	}
	for (size_t i = 0; i < n; i++)
	{
		/* ASCII letters only, as toupper() in the C locale, without the call */
		char c = text[first + i];
		out[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
	}
	return stored_name(std::string_view(out, n));
}
}

void *Atom::operator new(size_t bytes)
{
	return atom_storage::take(bytes);
}

void Atom::operator delete(void *ptr, size_t bytes) noexcept
{
	atom_storage::give(ptr, bytes);
}

// Both names are stored as given here, without the upper-casing and trimming that the setters do.
Atom::Atom(std::string code, std::string atomName)
: HasBondstraints(true), _atomName(stored_name(atomName)), _code(stored_name(code))
{
}

// Bonds, conformers, other positions, the transformation and the atom number are not taken over.
Atom::Atom(const Atom &o)
: HasBondstraints(true), _derived(o._derived), _derivedB(o._derivedB),
  _initialPos(o._initialPos), _initialB(o._initialB), _chain(o._chain),
  _element(o._element), _atomName(o._atomName), _code(o._code),
  _residueId(o._residueId), _occupancy(o._occupancy),
  _backboneType(o._backboneType), _tensor(o._tensor), _placed(o._placed),
  _hetatm(o._hetatm)
{
	if (_tensor == Tensor::Kept)
	{
		// The copy needs a Rare of its own: tensor() follows the pointer unchecked once the state
		// is Kept.
		rare().tensor = o._rare->tensor;
	}
}

Atom::Rare &Atom::rare()
{
	if (!_rare)
	{
		_rare.reset(new Rare());
	}
	return *_rare;
}

void Atom::setElementSymbol(const std::string &symbol)
{
	if (symbol.empty())
	{
		throw std::runtime_error("Attempting to use empty element assignment");
	}

	for (char c : symbol)
	{
		// Blanks pass because they are trimmed off afterwards, so " fe" becomes "FE". The whole
		// text is checked first, and a throw leaves the old element in place.
		bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
		if (!letter && c != ' ')
		{
			throw std::runtime_error("Attempting to use non-alphabetical "
			                         "element " + symbol);
		}
	}

	_element = stored_upper(symbol, true);
}

void Atom::setAtomName(const std::string &name)
{
	_atomName = stored_upper(name, true);
}

void Atom::setCode(const std::string &code)
{
	// Blanks are kept here, unlike in atom names: " a" becomes " A".
	_code = stored_upper(code, false);
}

void Atom::setAtomNum(int num)
{
	if (num < 0)
	{
		throw std::runtime_error("Attempting to assign negative atom number");
	}
	_atomNum = num;
}

void Atom::setResidueId(std::string text)
{
	_residueId = ResidueId(text);
}

void Atom::setInitialPosition(glm::vec3 pos, float b, glm::mat3 tensor,
                              float occupancy)
{
	(void)occupancy; /* nothing reads placement occupancies back */
	// Has to come before the fields change. A sole conformer is read back from the initial
	// position and B factor, so it would otherwise move along with them.
	keepSoleConformer();

	_initialPos = pos;
	if (b > 0)
	{
		_initialB = b;
	}

	if (tensor == glm::mat3(0.f))
	{
		// Zero and identity need only the flag; any other tensor is stored in full.
		_tensor = Tensor::Zero;
	}
	else if (tensor == glm::mat3(1.f))
	{
		_tensor = Tensor::Identity;
	}
	else
	{
		_tensor = Tensor::Kept;
		rare().tensor = tensor;
	}

	if (!_placed)
	{
		// Only the first placement also sets the derived position; later ones leave the calculated
		// position alone.
		_derived.ave = pos;
		if (b > 0)
		{
			_derivedB = b;
		}
		_placed = true;
	}

	std::lock_guard<HandOverLock> lock(_mutex);
	_changed = true;
}

const glm::mat3 &Atom::tensor() const
{
	static const glm::mat3 zero(0.f);
	static const glm::mat3 identity(1.f);
	switch (_tensor)
	{
		case Tensor::Kept:
		return _rare->tensor;

		case Tensor::Identity:
		return identity;

		default:
		return zero;
	}
}

const glm::mat4 &Atom::transformation() const
{
	static const glm::mat4 identity(1.f);
	return _transformSet ? _rare->transformation : identity;
}

void Atom::setAbsoluteTransformation(glm::mat4 m)
{
	rare().transformation = m;
	_transformSet = true;
}

void Atom::setTransformation(glm::mat4 m)
{
	// The new matrix acts after the one already there: a point p goes to m * (old * p). With none
	// set before, the result is m itself.
	glm::mat4 combined = m * transformation();
	rare().transformation = combined;
	_transformSet = true;
}

void Atom::addOtherPosition(std::string name, glm::vec3 pos)
{
	_otherPositions[name].pos.samples.push_back(pos);
}

Atom::Placements::Entry Atom::soleConformer() const
{
	AtomPlacement place;
	place.b = _initialB;
	place.occupancy = _occupancy;
	place.pos.ave = _initialPos;
	return Placements::Entry(std::string(1, _soleName), place);
}

void Atom::keepSoleConformer()
{
	if (_soleConformer)
	{
		// The placement moves into the map, after which it no longer follows the atom's own
		// fields. Call this before anything that writes to a conformer or changes those fields.
		_soleConformer = false;
		Placements::Entry sole = soleConformer();
		_conformers[sole.first] = sole.second;
	}
}

void Atom::addConformer(const std::string &name, const AtomPlacement &place)
{
	// The short form is taken only if soleConformer() can rebuild the placement without loss: one
	// letter, position, B factor and occupancy exactly the atom's own, and the rest at its
	// defaults. "A" at the initial position qualifies, "AA" does not.
	if (!_soleConformer && _conformers.empty() && name.size() == 1
	    && place.pos.ave == _initialPos && place.b == _initialB
	    && place.occupancy == _occupancy && place.pos.samples.empty()
	    && place.pos.target == glm::vec3(0.f) && place.pos.colour == 0)
	{
		_soleConformer = true;
		_soleName = name[0];
		return;
	}

	// An earlier sole conformer is written out first, so adding "B" after "A" leaves both in the
	// map.
	keepSoleConformer();
	_conformers[name] = place;
}

size_t Atom::Conformers::count(const std::string &name) const
{
	if (_atom->_soleConformer)
	{
		return (name.size() == 1 && name[0] == _atom->_soleName) ? 1 : 0;
	}
	return _atom->_conformers.count(name);
}

Atom::AtomPlacement &Atom::Conformers::operator[](const std::string &name)
{
	// The caller gets a reference it may write to, so there must be a real map entry behind it. An
	// unknown name is added, whereas at() throws.
	_atom->keepSoleConformer();
	return _atom->_conformers[name];
}

Atom::AtomPlacement &Atom::Conformers::at(const std::string &name)
{
	_atom->keepSoleConformer();
	return _atom->_conformers.at(name);
}

Atom::Conformers::iterator Atom::Conformers::begin() const
{
	Placements &held = _atom->_conformers;
	if (_atom->_soleConformer)
	{
		// The map is empty in this state, so its begin and end are the same; the true flag is what
		// sets this iterator, with its made-up entry, apart from end().
		return iterator(held.end(), true, _atom->soleConformer());
	}
	return iterator(held.begin(), false, Entry());
}

Atom::Conformers::iterator Atom::Conformers::end() const
{
	return iterator(_atom->_conformers.end(), false, Entry());
}

std::set<std::string> Atom::conformerList() const
{
	if (_soleConformer)
	{
		return {std::string(1, _soleName)};
	}
	std::set<std::string> names;
	for (const auto &entry : _conformers)
	{
		names.insert(entry.first);
	}
	return names;
}

void Atom::setDerivedPosition(const glm::vec3 &pos)
{
	{
		std::lock_guard<HandOverLock> lock(_mutex);
		_derived.ave = pos;
	}
	// The flag goes up only after the position is in. The other way round, a reader coming between
	// the two locks could lower the flag with the old position in hand and miss the new one.
	std::lock_guard<HandOverLock> lock(_mutex);
	_changed = true;
}

void Atom::setDerivedPositions(WithPos &pos)
{
	{
		std::lock_guard<HandOverLock> lock(_mutex);
		_derived = pos;
	}
	std::lock_guard<HandOverLock> lock(_mutex);
	_changed = true;
}

void Atom::changedPosition()
{
	std::lock_guard<HandOverLock> lock(_mutex);
	_changed = true;
}

bool Atom::positionChanged()
{
	std::unique_lock<HandOverLock> lock(_mutex, std::try_to_lock);
	if (!lock.owns_lock())
	{
		// A busy lock counts as no change; the flag stays up, so a later call can still find it.
		return false;
	}
	return _changed;
}

bool Atom::fishPosition(glm::vec3 *out)
{
	std::unique_lock<HandOverLock> lock(_mutex, std::try_to_lock);
	if (!lock.owns_lock())
	{
		// On failure the caller's position is untouched and the flag stays as it was, so nothing
		// is lost by trying again.
		return false;
	}
	*out = _derived.ave;
	// Lowered under the same lock as the copy, so a position written afterwards raises it anew.
	_changed = false;
	return true;
}

bool Atom::fishPositions(WithPos *out)
{
	std::unique_lock<HandOverLock> lock(_mutex, std::try_to_lock);
	if (!lock.owns_lock())
	{
		return false;
	}
	*out = _derived;
	_changed = false;
	return true;
}

std::string Atom::desc() const
{
	// Reads like "A-GLY10:CA", and leaves out the insertion code, which identity() includes.
	std::string out;
	if (!_chain->empty())
	{
		out += *_chain + "-";
	}
	out += *_code + std::to_string(_residueId.num) + ":" + *_atomName;
	if (!symmetryOp().empty())
	{
		out += " " + symmetryOp();
	}
	return out;
}

std::string Atom::identity() const
{
	/* built in place: every atom read asks for it */
	char num[16];
	// Sixteen characters hold any 32-bit number with its sign. to_chars() writes no closing zero,
	// hence the length.
	char *end = std::to_chars(num, num + sizeof(num), _residueId.num).ptr;
	size_t len = end - num;
	const std::string &op = symmetryOp();
	std::string out;
	// The 3 is for the dash, the colon and the blank before the symmetry operator.
	out.reserve(_chain->size() + _code->size() + len
	            + _residueId.insert.size() + _atomName->size() + op.size() + 3);
	if (!_chain->empty())
	{
		out += *_chain;
		out += '-';
	}
	out += *_code;
	out.append(num, len);
	// A single blank stands for no insertion code.
	if (_residueId.insert != " ")
	{
		out += _residueId.insert;
	}
	out += ':';
	out += *_atomName;
	if (!op.empty())
	{
		out += ' ';
		out += op;
	}
	return out;
}

bool Atom::isCoreMainChain(std::string name)
{
	return name == "CA" || name == "N" || name == "C" || name == "P" ||
	       name == "O5'" || name == "C5'" || name == "C4'" ||
	       name == "C3'" || name == "O3'";
}

bool Atom::isMainChain(std::string name)
{
	return isCoreMainChain(name) || name == "CB" || name == "O" ||
	       name == "HA" || name == "H";
}

bool Atom::isReporterAtom(std::string name)
{
	return name == "CA" || name == "P";
}

bool Atom::isCoreMainChain() const
{
	// The name decides only while no backbone type has been assigned; after that the type alone
	// counts. Type Both is main chain but not core main chain.
	if (_backboneType == BackboneType::Unassigned)
	{
		return isCoreMainChain(*_atomName);
	}
	return _backboneType == BackboneType::Main ||
	       _backboneType == BackboneType::Reporter;
}

bool Atom::isMainChain() const
{
	if (_backboneType == BackboneType::Unassigned)
	{
		return isMainChain(*_atomName);
	}
	return _backboneType == BackboneType::Main ||
	       _backboneType == BackboneType::Both ||
	       _backboneType == BackboneType::Reporter;
}

bool Atom::isReporterAtom() const
{
	if (_backboneType == BackboneType::Unassigned)
	{
		return isReporterAtom(*_atomName);
	}
	return _backboneType == BackboneType::Reporter;
}

bool Atom::isConnectedToAtom(Atom *other) const
{
	for (BondLength *bl : bondLengths())
	{
		if (bl->otherAtom(this) == other)
		{
			return true;
		}
	}
	return false;
}

Atom *Atom::connectedAtom(int i) const
{
	return bondLength(i)->otherAtom(this);
}

int Atom::bondsBetween(Atom *other, int maxBonds, bool skipDirect)
{
	// Atoms of different chains give -1, as does a search that ends without reaching the other
	// atom.
	if (*_chain != *other->_chain)
	{
		return -1;
	}

	std::vector<Atom *> visited{this};
	// Each entry holds an atom and the number of bonds still allowed from there. With maxBonds 4,
	// an atom met with 2 left is 2 bonds along the path walked; the atom itself gives 0.
	std::vector<std::pair<Atom *, int>> stack{{this, maxBonds}};

	while (!stack.empty())
	{
		std::pair<Atom *, int> entry = stack.back();
		stack.pop_back();
		Atom *a = entry.first;
		int r = entry.second;

		if (a == other)
		{
			return maxBonds - r;
		}
		if (r <= 0)
		{
			continue;
		}

		for (size_t j = 0; j < a->bondLengthCount(); j++)
		{
			Atom *n = a->connectedAtom(j);
			// Leaves out the direct bond, so that only a way round, as in a ring, can count.
			if (a == this && skipDirect && n == other)
			{
				continue;
			}
			bool seen = false;
			for (Atom *v : visited)
			{
				seen = seen || (v == n);
			}
			if (!seen)
			{
				// Marked when pushed, so a ring cannot send the walk round for ever.
				visited.push_back(n);
				stack.push_back({n, r - 1});
			}
		}
	}

	return -1;
}

float Atom::charge() const
{
	if (*_element == "O") return -0.668f;
	if (*_element == "C") return 0.1955f;
	if (*_element == "N") return -0.53f;
	return 0;
}

// Each neighbour gets a column, in the order given, with this atom at the origin. Without a
// previous atom up to four neighbours are handled, with one up to three; other counts place none.
glm::mat4 Atom::coordinationMatrix(Atom **neighbours, int count,
                                   Atom *previous)
{
	auto length_to = [this](Atom *other) -> float
	{
		BondLength *bl = findBondLength(this, other);
		// A missing length becomes NAN, which the check at the end turns into an exception.
		return bl ? bl->length() : NAN;
	};
	auto angle_of = [this](Atom *x, Atom *y) -> float
	{
		return findBondAngle(x, this, y, true)->angle();
	};

	glm::mat4 m(0.f);
	Atom **q = neighbours;

	if (!previous)
	{
		if (count == 1)
		{
			float lengths[] = {length_to(q[0]), 1.0f};
			insert_two_atoms(m, lengths, 90);
		}
		else if (count == 2)
		{
			float lengths[] = {length_to(q[0]), length_to(q[1])};
			insert_two_atoms(m, lengths, angle_of(q[0], q[1]));
		}
		else if (count == 3)
		{
			float lengths[] = {length_to(q[0]), length_to(q[1]),
			                   length_to(q[2])};
			float angles[] = {angle_of(q[0], q[1]), angle_of(q[1], q[2]),
			                  angle_of(q[2], q[0])};
			insert_three_atoms(m, lengths, angles);
			Atom *others[] = {q[0], q[1], q[2], nullptr};
			checkChirality(m, nullptr, others, 3);
		}
		else if (count == 4)
		{
			float lengths[] = {length_to(q[0]), length_to(q[1]),
			                   length_to(q[2]), length_to(q[3])};
			// The pairs go in the order 0-1, 1-2, 2-0, 1-3, 0-3; the sixth, 2-3, is not passed.
			// The branch with a previous atom keeps this order, counting that atom as 0.
			float angles[] = {angle_of(q[0], q[1]), angle_of(q[1], q[2]),
			                  angle_of(q[2], q[0]), angle_of(q[1], q[3]),
			                  angle_of(q[0], q[3])};
			insert_four_atoms(m, lengths, angles);
			Atom *others[] = {q[0], q[1], q[2], q[3]};
			checkChirality(m, nullptr, others, 4);
		}
	}
	else if (count >= 1 && count <= 3)
	{
		glm::mat4 w(0.f);
		float lengths[4] = {length_to(previous), length_to(q[0]), 0, 0};
		if (count >= 2) lengths[2] = length_to(q[1]);
		if (count >= 3) lengths[3] = length_to(q[2]);
		Atom *others[] = {nullptr, nullptr, nullptr, nullptr};
		for (int i = 0; i < count; i++)
		{
			others[i] = q[i];
		}

		if (count == 1)
		{
			insert_two_atoms(w, lengths, angle_of(previous, q[0]));
		}
		else if (count == 2)
		{
			float angles[] = {angle_of(previous, q[0]), angle_of(q[0], q[1]),
			                  angle_of(previous, q[1])};
			insert_three_atoms(w, lengths, angles);
		}
		else
		{
			float angles[] = {angle_of(previous, q[0]), angle_of(q[0], q[1]),
			                  angle_of(previous, q[1]), angle_of(q[0], q[2]),
			                  angle_of(q[2], previous)};
			insert_four_atoms(w, lengths, angles);
		}

		// Has to be done before the previous atom's column is dropped, as that atom takes part in
		// the handedness. The neighbours then move down one column each.
		checkChirality(w, previous, others, count);
		m[0] = w[1];
		m[1] = w[2];
		m[2] = w[3];
	}

	for (int i = 0; i < 4; i++)
	{
		// Adds one to the fourth component, zero when the matrix was made, so that a 4 by 4
		// transformation also shifts the columns as points.
		m[i][3] += 1;
	}

	for (int i = 0; i < 4; i++)
	{
		for (int j = 0; j < 4; j++)
		{
			if (!std::isfinite(m[i][j]))
			{
				throw std::runtime_error(*_atomName + " produced insane "
				                         "coordinate matrix: \n" +
				                         glm::to_string(m) + "\n");
			}
		}
	}

	return m;
}

void Atom::checkChirality(glm::mat4 &m, Atom *previous, Atom **others,
                          int count)
{
	if (chiralityCount() == 0)
	{
		return;
	}
	// Fewer than three neighbours in all have no handedness to check.
	if ((previous && count < 2) || (!previous && count < 3))
	{
		return;
	}

	Atom *listed[4] = {nullptr, nullptr, nullptr, nullptr};
	int n = 0;
	if (previous)
	{
		listed[n++] = previous;
	}
	for (int i = 0; i < count && n < 4; i++)
	{
		listed[n++] = others[i];
	}

	for (Chirality *ch : chiralities())
	{
		// A fresh copy for each chirality, since get_sign() is given the slots' addresses. The
		// slots left filled pick the matrix columns to test, and there must be exactly three.
		Atom *slots[4] = {listed[0], listed[1], listed[2], listed[3]};
		int sign = ch->get_sign(&slots[0], &slots[1], &slots[2], &slots[3]);
		if (sign == 0)
		{
			continue;
		}

		std::vector<glm::vec3> kept;
		for (int i = 0; i < 4; i++)
		{
			if (slots[i] != nullptr)
			{
				kept.push_back(glm::vec3(m[i]));
			}
		}
		if (kept.size() != 3)
		{
			continue;
		}

		// The triple product's sign tells the hand. Unit vectors along x, y and z give 1; a wanted
		// sign of -1 makes the product negative, and the matrix is mirrored.
		float d = glm::dot(kept[0], glm::cross(kept[1], kept[2]));
		if (sign * d < 0)
		{
			for (int i = 0; i < 4; i++)
			{
				// Flipping y in every column changes the hand but keeps all lengths and angles.
				m[i][1] = -m[i][1];
			}
		}
		// The first chirality that fits settles it; the rest are not looked at.
		return;
	}

	if (previous)
	{
		Line() << "Prev: " << previous->desc();
	}
	// Reads four entries whatever the count, so callers must fill up the array with null pointers.
	for (int i = 0; i < 4; i++)
	{
		if (others[i])
		{
			Line() << others[i]->desc();
		}
	}
	Line() << "... against...";
	for (Chirality *ch : chiralities())
	{
		Line() << ch->desc();
	}
	throw std::runtime_error("Couldn't match any chirality measurements");
}
