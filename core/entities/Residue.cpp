/*
 * Keeps a residue's torsions in one vector sorted by description, so lookups and insertions are
 * binary searches. findRef() needs the exact stored description, while copyTorsionRef() first
 * normalises the name it is given. Refined angles go through a copy that is changed and then
 * written back over the original.
 */
#include "core/entities/Residue.h"
#include "core/utils/FileReader.h"
#include "core/utils/edition.h"

#include <gemmi/resinfo.hpp>

#include <algorithm>
#include <cctype>

char tabulated_letter(const std::string &code)
{
	return gemmi::find_tabulated_residue(code).one_letter_code;
}

std::string Residue::desc() const
{
	return _code + std::to_string(_id.num);
}

// MSE, for instance, has the table letter 'm', which is returned as it stands unless
// earlier_edition() is true, when it becomes X.
std::string Residue::one_letter_code() const
{
	char letter = tabulated_letter(_code);
	// The earlier edition knows no lower-case (modified residue) letters.
	bool unknown = letter == ' ' || (earlier_edition() && islower((unsigned char)letter));
	return std::string(1, unknown ? 'X' : letter);
}

std::vector<TorsionRef>::const_iterator
Residue::findRef(const std::string &desc) const
{
	// The search compares desc() while insertion uses operator<, so the two orders must agree.
	auto it = std::lower_bound(_refs.begin(), _refs.end(), desc,
	                           [](const TorsionRef &ref, const std::string &d)
	                           { return ref.desc() < d; });
	return (it != _refs.end() && it->desc() == desc) ? it : _refs.end();
}

bool Residue::hasTorsionRef(const TorsionRef &ref) const
{
	return findRef(ref.desc()) != _refs.end();
}

void Residue::addTorsionRef(const TorsionRef &ref)
{
	auto it = std::lower_bound(_refs.begin(), _refs.end(), ref);
	// lower_bound() already rules out *it < ref, so when ref < *it is false too, the torsion is
	// present. Inserting can move the other references, so pointers into the vector do not survive
	// it.
	if (it == _refs.end() || ref < *it)
	{
		_refs.insert(it, ref);
	}
}

void Residue::replaceTorsionRef(const TorsionRef &ref)
{
	auto it = std::lower_bound(_refs.begin(), _refs.end(), ref);
	if (it == _refs.end() || ref < *it)
	{
		_refs.insert(it, ref);
	}
	else
	{
		*it = ref;
	}
}

TorsionRef Residue::copyTorsionRef(const std::string &desc) const
{
	TorsionRef probe;
	probe.setDesc(desc);
	auto it = findRef(probe.desc());
	return it == _refs.end() ? TorsionRef() : *it;
}

bool Residue::supplyRefinedAngle(std::string desc, double angle, bool second)
{
	TorsionRef ref = copyTorsionRef(desc);
	if (ref.desc().empty())
	{
		return false;
	}

	if (second)
	{
		ref.setSecondAngle((float)angle);
	}
	else
	{
		ref.setAngle((float)angle);
	}
	// The description is unchanged, so this overwrites the held reference and adds none.
	replaceTorsionRef(ref);
	return true;
}

// C-N-CA-C yields C, CA and N, the repeated C being dropped by the set. Adding torsions does not
// refresh the names, so call this afterwards.
void Residue::housekeeping()
{
	_atomNames.clear();
	for (const TorsionRef &ref : _refs)
	{
		for (const std::string &name : split(ref.desc(), '-'))
		{
			_atomNames.insert(name);
		}
	}
}
