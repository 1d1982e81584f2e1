// What a typed table or headed vector needs to know about its cell values.
// Each value kind specialises ValueKind with:
//   comparables          floats one value gives the Kelvo-space comparison
//   finite(v)            whether v takes part in averages and differences
//   zero()               the value a difference becomes where it is unknown
//   plain(v)             v as a table stores it
//   plus, minus, times   component-wise arithmetic (flags cleared)
//   spread(d)            the number whose spread over a column normalises it
//   comparable(d, out)   writes the `comparables` floats of difference d
//   tableText, axisText  the text of a value in whole-table and axis CSV
// and may give
//   appendTableText(line, v)  appends tableText(v) to a CSV record as it
//                        stands, for kinds whose text never needs quoting
#ifndef KELVO_DATA_VALUE_KIND_H
#define KELVO_DATA_VALUE_KIND_H

#include <string>

template <class V>
struct ValueKind;

// The value that stands for "nothing known" in headed vectors and empty
// rows; not-a-number wherever the kind can hold one.
template <class V>
inline V missing_value()
{
	return V{};
}

#endif
