/*
 * Reads through strtod_l and writes through a stream with the classic locale, so the global locale
 * is neither consulted nor changed.
 */
#include "core/data/c_numbers.h"

#include <cstdlib>
#include <iomanip>
#include <locale>
#include <locale.h>
#include <sstream>
#ifdef __APPLE__
#include <xlocale.h>
#endif

namespace
{
locale_t c_locale()
{
	// Made once and kept for the life of the program.
	static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
	return locale;
}
}

double c_strtod(const std::string &text, size_t *consumed)
{
	// Parsing ends at the first null byte, so a text holding one is never consumed whole.
	const char *start = text.c_str();
	char *end = nullptr;
	double value = strtod_l(start, &end, c_locale());

	if (consumed)
	{
		*consumed = end - start;
	}
	return value;
}

std::string c_fixed(double value, int decimals)
{
	std::ostringstream ss;
	ss.imbue(std::locale::classic());
	ss << std::fixed << std::setprecision(decimals) << value;
	return ss.str();
}
