// The plain table behind every table the user looks at: named, typed
// columns (names need not be unique), rows of texts with one text per
// column, and a visibility flag per column. It sorts, hides, joins,
// measures column widths, writes CSV and prints an aligned grid.
// Not polymorphic; copied member by member. One thread at a time.
#ifndef KELVO_DATA_TABULATED_DATA_H
#define KELVO_DATA_TABULATED_DATA_H

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class TabulatedData
{
public:
	// Only sorting reads a column's type.
	enum DataType
	{
		Text = 0,
		Number = 1,
	};

	typedef std::vector<std::pair<std::string, DataType>> HeaderTypes;
	typedef std::vector<std::pair<std::string, std::string>> StringPairs;

	explicit TabulatedData(const HeaderTypes &columns);

	/** Appends a row: each column takes the text of the first pair of its
	 *  name not yet used; a column without one gets the empty text. Pairs
	 *  left over are reported in one warning line each. */
	void addEntry(const StringPairs &pairs);

	/** Sorts the rows by the first column of that name, as numbers or as
	 *  texts by its type. Rows with equal keys keep their order. */
	void order_by(const std::string &name, bool ascending);

	int indexForHeader(const std::string &name) const;
	/** Texts of the first column of that name; empty when none has it. */
	std::vector<std::string> column(const std::string &name) const;
	/** Texts of one row in the visible columns. */
	std::vector<std::string> entry(size_t row) const;
	std::vector<std::string> all_headers() const;
	std::vector<std::string> headers(bool all) const;

	bool hasHidden() const;
	void hide(const std::string &name);
	/** Shows or hides column i; an index past the columns does nothing. */
	void setVisible(size_t i, bool visible);
	/** Columns 0 to n-1 visible, the rest hidden; negative n: no change. */
	void hideAfterEntry(int n);

	/** Longest length in bytes of the column's name and texts; 0 when no
	 *  column has the name. */
	size_t longestEntryLength(const std::string &name) const;
	/** Widths of the visible columns (capped at limit unless it is 0);
	 *  returns their sum plus 3 per column. */
	size_t totalWidth(std::vector<size_t> &widths, size_t limit) const;

	/** The visible columns as CSV: names, then one line per row, fields
	 *  joined by "," and quoted where they need it. Empty without a
	 *  visible column. */
	std::string asCSV() const;

	/** This table joined with another on a key column: the sorted union
	 *  of both tables' columns, one row per row of this table, cells this
	 *  table lacks taken from the first row of the other whose key text
	 *  matches. Throws when the other table is null. */
	TabulatedData operator+(const std::pair<const TabulatedData *,
	                                        std::string> &other) const;

	size_t rowCount() const { return _rows.size(); }
	const HeaderTypes &columns() const { return _columns; }
	const std::vector<bool> &visibility() const { return _visible; }

private:
	HeaderTypes _columns;
	std::vector<bool> _visible;
	std::vector<std::vector<std::string>> _rows;
};

/** The table as an aligned grid of its visible columns. */
std::ostream &operator<<(std::ostream &out, const TabulatedData &table);

/** The texts as C-locale numbers; a text that is no number gives 0. */
std::vector<float> cast_to_floats(const std::vector<std::string> &texts);

/** Reorders rows by one key per row, stably. Non-number keys (NaN) come
 *  after every number, in either direction. */
template <class Key>
void sort_by(std::vector<std::vector<std::string>> &rows,
             const std::vector<Key> &keys, bool ascending);

#endif
