// Numbers read and written the same way whatever the user's locale: a
// metadata file from a machine with decimal commas still reads "1.8" as
// 1.8, and "1,8" is no number anywhere. Any thread.
#ifndef KELVO_DATA_C_NUMBERS_H
#define KELVO_DATA_C_NUMBERS_H

#include <string>

// The C library's strtod in the C locale: leading white space skipped,
// exponents, hexadecimal, "nan" and "inf" accepted. `consumed` receives
// the number of characters read (0 when no number starts the text).
double c_strtod(const std::string &text, size_t *consumed = nullptr);

// Fixed notation with the given number of decimals, point as separator.
std::string c_fixed(double value, int decimals);

#endif
