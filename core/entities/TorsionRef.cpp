#include "core/entities/TorsionRef.h"
#include "core/atoms/Atom.h"
#include "core/atoms/Parameter.h"
#include "core/utils/FileReader.h"

#include <algorithm>

TorsionRef::TorsionRef(Parameter *parameter)
{
	if (parameter == nullptr)
	{
		return;
	}

	_desc = parameter->desc();
	_parameter = parameter;
	organiseDescriptions();
}

std::string reverse_description(const std::string &desc)
{
	/* the names between dashes, last first, in one string of the same
	 * length: each name is copied to where it ends up; names are a few
	 * letters, so a byte loop beats the library's calls */
	const size_t n = desc.size();
	std::string out(n, '-');
	const char *from = desc.data();
	char *to = &out[0];
	size_t start = 0;
	for (size_t i = 0; i <= n; i++)
	{
		if (i < n && from[i] != '-')
		{
			continue;
		}
		for (size_t j = start; j < i; j++)
		{
			to[n - i + (j - start)] = from[j];
		}
		start = i + 1;
	}
	return out;
}

void TorsionRef::organiseDescriptions()
{
	_reverse = reverse_description(_desc);
	// std::string's comparison is byte-wise with the shorter string first
	// on a common prefix, which is the order the names are kept in.
	if (_desc < _reverse)
	{
		std::swap(_desc, _reverse);
	}
}

void TorsionRef::setDesc(const std::string &desc)
{
	_desc = desc;
	organiseDescriptions();
}

int TorsionRef::atomCount() const
{
	return (int)std::count(_desc.begin(), _desc.end(), '-') + 1;
}

std::string TorsionRef::atomName(int i) const
{
	return split(_desc, '-')[i];
}

bool TorsionRef::coversMainChain() const
{
	std::vector<std::string> names = split(_desc, '-');
	if (names.size() == 1)
	{
		return true;
	}

	for (const std::string &name : names)
	{
		if (!Atom::isMainChain(name))
		{
			return false;
		}
	}
	return true;
}

bool TorsionRef::hasHydrogen() const
{
	for (const std::string &name : split(_desc, '-'))
	{
		if (!name.empty() && name[0] == 'H')
		{
			return true;
		}
	}
	return false;
}

bool TorsionRef::operator==(const TorsionRef &other) const
{
	return other._desc == _desc || other._desc == _reverse;
}
