/*
 * Holds a table of text cells under typed columns, and sorts, joins and prints it. Cells stay text
 * throughout; a column's type matters only when ordering, where number columns are converted to
 * floats for comparison. addEntry gives each row one cell per column, and the lookups by column
 * index rely on that. Visibility is a separate list of flags parallel to the columns: it decides
 * what entry(), headers(false), the CSV and the printed grid show, while sorting and joining still
 * see hidden columns.
 */
#include "core/data/TabulatedData.h"
#include "core/data/OpSet.h"
#include "core/data/c_numbers.h"
#include "core/data/csv_text.h"
#include "core/utils/Line.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <stdexcept>

TabulatedData::TabulatedData(const HeaderTypes &columns)
: _columns(columns), _visible(columns.size(), true)
{
}

void TabulatedData::addEntry(const StringPairs &pairs)
{
	StringPairs working = pairs;
	std::vector<std::string> row;
	row.reserve(_columns.size());

	for (const auto &column : _columns)
	{
		// A pair is used up once matched, so what remains in `working` at the end had no column.
		// Columns a, b with pairs b=2, c=3 give the row "", "2" and a warning for c.
		auto it = std::find_if(working.begin(), working.end(),
		                       [&column](const auto &p)
		                       { return p.first == column.first; });
		if (it == working.end())
		{
			row.push_back("");
			continue;
		}

		row.push_back(it->second);
		working.erase(it);
	}

	_rows.push_back(std::move(row));

	for (const auto &p : working)
	{
		Line() << "Warning: did not add " << p.first << " entry "
		       << p.second << " to table, unknown header.";
	}
}

namespace
{
bool is_unordered(const std::string &) { return false; }
bool is_unordered(float f) { return std::isnan(f); }
}

// Sorts row numbers by their keys, then moves the rows into that order, so keys and rows cannot
// drift apart while sorting.
template <class Key>
void sort_by(std::vector<std::vector<std::string>> &rows,
             const std::vector<Key> &keys, bool ascending)
{
	if (keys.size() != rows.size())
	{
		throw std::runtime_error("Some unexpected size comparison in table "
		                         "ordering occurred.");
	}

	std::vector<size_t> order(rows.size());
	std::iota(order.begin(), order.end(), 0);

	// NaN keys go last so that the ordering stays strict and weak.
	auto before = [&keys, ascending](size_t a, size_t b)
	{
		bool ua = is_unordered(keys[a]), ub = is_unordered(keys[b]);
		if (ua || ub)
		{
			// This comes before the direction is looked at, so NaN ends up last in descending
			// order too. Two NaN keys count as equal.
			return !ua && ub;
		}
		// Descending swaps the operands instead of negating the result; negation would put equal
		// keys before each other, which std::stable_sort does not allow.
		return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
	};

	// Rows with equal keys keep their present order, so ordering by one column and then another
	// leaves ties sorted by the first.
	std::stable_sort(order.begin(), order.end(), before);

	std::vector<std::vector<std::string>> sorted;
	sorted.reserve(rows.size());
	for (size_t i : order)
	{
		sorted.push_back(std::move(rows[i]));
	}
	rows = std::move(sorted);
}

// The template's body is in this source file, so other sources can link only against the key types
// instantiated here.
template void sort_by<float>(std::vector<std::vector<std::string>> &,
                             const std::vector<float> &, bool);
template void sort_by<std::string>(std::vector<std::vector<std::string>> &,
                                   const std::vector<std::string> &, bool);

std::vector<float> cast_to_floats(const std::vector<std::string> &texts)
{
	std::vector<float> floats;
	floats.reserve(texts.size());
	for (const std::string &t : texts)
	{
		floats.push_back((float)c_strtod(t));
	}
	return floats;
}

void TabulatedData::order_by(const std::string &name, bool ascending)
{
	int index = indexForHeader(name);
	if (index < 0)
	{
		throw std::runtime_error("The table has no column \"" + name
		                         + "\" to order its rows by");
	}

	std::vector<std::string> texts = column(name);
	// Without the conversion, numbers would sort as text, with "10" ahead of "9".
	if (_columns[index].second == Number)
	{
		sort_by(_rows, cast_to_floats(texts), ascending);
	}
	else
	{
		sort_by(_rows, texts, ascending);
	}
}

int TabulatedData::indexForHeader(const std::string &name) const
{
	for (size_t i = 0; i < _columns.size(); i++)
	{
		if (_columns[i].first == name)
		{
			return i;
		}
	}
	return -1;
}

std::vector<std::string> TabulatedData::column(const std::string &name) const
{
	std::vector<std::string> texts;
	int index = indexForHeader(name);
	if (index < 0)
	{
		return texts;
	}

	texts.reserve(_rows.size());
	for (const auto &row : _rows)
	{
		texts.push_back(row[index]);
	}
	return texts;
}

std::vector<std::string> TabulatedData::entry(size_t row) const
{
	// A row number past the end throws std::out_of_range.
	const std::vector<std::string> &texts = _rows.at(row);
	std::vector<std::string> shown;
	for (size_t i = 0; i < _columns.size(); i++)
	{
		if (_visible[i])
		{
			shown.push_back(texts[i]);
		}
	}
	return shown;
}

std::vector<std::string> TabulatedData::all_headers() const
{
	return headers(true);
}

std::vector<std::string> TabulatedData::headers(bool all) const
{
	std::vector<std::string> names;
	for (size_t i = 0; i < _columns.size(); i++)
	{
		if (all || _visible[i])
		{
			names.push_back(_columns[i].first);
		}
	}
	return names;
}

bool TabulatedData::hasHidden() const
{
	return std::find(_visible.begin(), _visible.end(), false)
	       != _visible.end();
}

void TabulatedData::hide(const std::string &name)
{
	for (size_t i = 0; i < _columns.size(); i++)
	{
		if (_columns[i].first == name)
		{
			_visible[i] = false;
		}
	}
}

void TabulatedData::setVisible(size_t i, bool visible)
{
	if (i < _visible.size())
	{
		_visible[i] = visible;
	}
}

void TabulatedData::hideAfterEntry(int n)
{
	if (n < 0)
	{
		return;
	}

	for (size_t i = 0; i < _visible.size(); i++)
	{
		// Sets all flags afresh, so columns hidden earlier reappear if they are among the first n.
		// With n = 2 the first two show; with n = 0 none do.
		_visible[i] = ((int)i < n);
	}
}

size_t TabulatedData::longestEntryLength(const std::string &name) const
{
	int index = indexForHeader(name);
	if (index < 0)
	{
		return 0;
	}

	size_t longest = name.size();
	for (const auto &row : _rows)
	{
		longest = std::max(longest, row[index].size());
	}
	return longest;
}

// Fills one width per visible column, in the order headers(false) and entry() use. A limit of 0
// means no limit.
size_t TabulatedData::totalWidth(std::vector<size_t> &widths,
                                 size_t limit) const
{
	widths.clear();
	size_t total = 0;
	for (size_t i = 0; i < _columns.size(); i++)
	{
		if (!_visible[i])
		{
			continue;
		}

		size_t w = longestEntryLength(_columns[i].first);
		if (limit > 0)
		{
			w = std::min(w, limit);
		}
		widths.push_back(w);
		// The 3 is the " | " after each cell: widths 4 and 6 total 4 + 3 + 6 + 3 = 16.
		total += w + 3;
	}
	return total;
}

namespace
{
void csv_line(std::string &out, const std::vector<std::string> &fields)
{
	for (size_t i = 0; i < fields.size(); i++)
	{
		out += (i > 0 ? "," : "") + csv_quote(fields[i]);
	}
	out += "\n";
}

void grid_line(std::ostream &out, const std::vector<std::string> &cells,
               const std::vector<size_t> &widths)
{
	if (cells.size() != widths.size())
	{
		throw std::runtime_error("Error in corresponding sizes printing "
		                         "table");
	}

	out << "  | ";
	for (size_t i = 0; i < cells.size(); i++)
	{
		// Pads on the left, so cells align right. The test also keeps the unsigned subtraction
		// from wrapping when a cell is wider than its column.
		if (cells[i].size() < widths[i])
		{
			out << std::string(widths[i] - cells[i].size(), ' ');
		}
		out << cells[i] << " | ";
	}
	out << "\n";
}
}

std::string TabulatedData::asCSV() const
{
	std::vector<std::string> names = headers(false);
	// With no visible column the result is empty, rather than one blank line per row.
	if (names.empty())
	{
		return "";
	}

	std::string out;
	csv_line(out, names);
	for (size_t r = 0; r < _rows.size(); r++)
	{
		csv_line(out, entry(r));
	}
	return out;
}

std::ostream &operator<<(std::ostream &out, const TabulatedData &table)
{
	std::vector<size_t> widths;
	// The extra 1 covers the opening bar, so widths totalling 16 get rules of 17 characters,
	// ending under the last bar.
	size_t w = table.totalWidth(widths, 0) + 1;

	out << "  " << std::string(w, '=') << "\n";
	grid_line(out, table.headers(false), widths);
	out << "  " << std::string(w, '-') << "\n";
	for (size_t r = 0; r < table.rowCount(); r++)
	{
		grid_line(out, table.entry(r), widths);
	}
	out << "  " << std::string(w, '=') << "\n";
	return out;
}

// Joins another table on the column named in the pair. Each row here yields one result row,
// matched or not, and rows found only in the other table are dropped. The result starts with all
// its columns visible.
TabulatedData TabulatedData::operator+(const std::pair<const TabulatedData *,
                                       std::string> &joint) const
{
	const TabulatedData *other = joint.first;
	if (other == nullptr)
	{
		throw std::runtime_error("Other tabulated data table is null");
	}

	Line() << "Entry count: " << _rows.size();

	// The set merges columns with the same name and type and orders them by name, so the result
	// follows neither table's column order.
	OpSet<std::pair<std::string, DataType>> names;
	names += _columns;
	names += other->_columns;
	TabulatedData result(names.toVector());

	int i = indexForHeader(joint.second);
	int j = other->indexForHeader(joint.second);
	Line() << "Indices: " << i << " " << j;

	for (const auto &row : _rows)
	{
		const std::vector<std::string> *partner = nullptr;
		if (i >= 0 && j >= 0)
		{
			// The first match wins; later rows with the same key are ignored. If either table
			// lacks the join column, no row finds a partner and the other table's own columns stay
			// blank.
			for (const auto &candidate : other->_rows)
			{
				if (candidate[j] == row[i])
				{
					partner = &candidate;
					break;
				}
			}
		}

		StringPairs pairs;
		for (const auto &column : result._columns)
		{
			const std::string &name = column.first;
			int mine = indexForHeader(name);
			int theirs = other->indexForHeader(name);
			std::string cell;
			// This table's cell wins when both have the column, even if it is empty.
			if (mine >= 0)
			{
				cell = row[mine];
			}
			else if (theirs >= 0 && partner)
			{
				cell = (*partner)[theirs];
			}
			pairs.push_back({name, cell});
		}
		result.addEntry(pairs);
	}

	return result;
}
