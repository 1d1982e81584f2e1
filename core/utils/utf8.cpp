/*
 * Steps through a text by the lengths sequence_at returns, where 0 marks a bad byte that the
 * search reports and the printable copy escapes before going on with the next byte.
 */
#include "core/utils/utf8.h"

#include <cstdio>

// Length of the well-formed sequence starting at i, or 0.
static size_t sequence_at(const std::string &s, size_t i)
{
	unsigned char c = s[i];
	if (c < 0x80)
	{
		return 1;
	}
	size_t len = 0;
	// lo and hi bound only the second byte, which is where the remaining overlong forms,
	// surrogates and code points past U+10FFFF show: E0 80 falls below a0 and ED A0 lies above 9f.
	unsigned char lo = 0x80, hi = 0xbf;
	if (c >= 0xc2 && c <= 0xdf)
	{
		len = 2;
	}
	else if (c >= 0xe0 && c <= 0xef)
	{
		len = 3;
		lo = (c == 0xe0) ? 0xa0 : 0x80;
		hi = (c == 0xed) ? 0x9f : 0xbf;
	}
	else if (c >= 0xf0 && c <= 0xf4)
	{
		len = 4;
		lo = (c == 0xf0) ? 0x90 : 0x80;
		hi = (c == 0xf4) ? 0x8f : 0xbf;
	}
	else
	{
		return 0;
	}
	if (i + len > s.size())
	{
		return 0;
	}
	unsigned char second = s[i + 1];
	if (second < lo || second > hi)
	{
		return 0;
	}
	for (size_t k = 2; k < len; k++)
	{
		unsigned char b = s[i + k];
		if (b < 0x80 || b > 0xbf)
		{
			return 0;
		}
	}
	return len;
}

size_t utf8_invalid_at(const std::string &text)
{
	size_t i = 0;
	while (i < text.size())
	{
		size_t len = sequence_at(text, i);
		if (len == 0)
		{
			return i;
		}
		i += len;
	}
	return std::string::npos;
}

std::string utf8_printable(const std::string &text)
{
	std::string out;
	size_t i = 0;
	while (i < text.size())
	{
		size_t len = sequence_at(text, i);
		if (len == 0)
		{
			char hex[8];
			snprintf(hex, sizeof(hex), "\\x%02X", (unsigned char)text[i]);
			out += hex;
			i++;
			continue;
		}
		out.append(text, i, len);
		i += len;
	}
	return out;
}
