// Checks on texts that must be UTF-8: file names, CSV cells and anything
// else that ends up in the state file, whose writer refuses other bytes.
// Stateless; any thread.
#ifndef KELVO_CORE_UTILS_UTF8_H
#define KELVO_CORE_UTILS_UTF8_H

#include <string>

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF
// included), or std::string::npos when the whole text is UTF-8.
size_t utf8_invalid_at(const std::string &text);

inline bool is_utf8(const std::string &text)
{
	return utf8_invalid_at(text) == std::string::npos;
}

// The text with every byte that is not part of valid UTF-8 written as
// \xNN, so that it can be printed.
std::string utf8_printable(const std::string &text);

#endif
