/*
 * Reads MTZ reflection files into the cell, symmetry and reflection values of a File. Both entry
 * points go through read_whole, which loads the file into memory, has RawHeader check its header
 * and then lets gemmi read the same bytes. cursoryLook stops after the headers and turns any
 * failure into Nothing, while parse also reads the data rows and lets errors reach its caller.
 * Columns are found by label, and an index of -1 stands for an absent one.
 */
#include "core/files/MtzFile.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <gemmi/input.hpp>
#include <gemmi/mtz.hpp>

namespace
{
/* MTZ layout: an 80-byte preamble ("MTZ ", the header's word offset and the
 * machine stamp), the data rows as 4-byte floats from byte 80, then the
 * header as 80-character records: the main records up to END, history and
 * batch headers, and MTZENDOFHEADERS. gemmi trusts every count and offset
 * in there, so the raw header is checked against the file's real size
 * first, and only then handed to gemmi. */
const size_t record = 80;
// Ceilings on counts that the header states about itself; a file claiming more is refused.
const int max_symmetry_ops = 192;
const int max_history_lines = 30;
const long long max_batch_words = 1000;

// Holds references to the bytes and the name, so both must outlive it. The column count builds up
// during the check, so each object is good for one check() call.
class RawHeader
{
public:
	RawHeader(const std::string &bytes, const std::string &name)
	: _bytes(bytes), _name(name)
	{
	}

	void check()
	{
		// The order matters: the preamble gives the header's position, the main records give the
		// counts, and the last two checks compare those counts with what is really there.
		checkPreamble();
		size_t pos = checkMainRecords();
		checkLaterRecords(pos);
		checkDataSize();
	}

private:
	[[noreturn]] void refuse(const std::string &why) const
	{
		throw std::runtime_error("Could not read MTZ file " + _name + ": "
		                         + why);
	}

	// gemmi's case-blind id of a record's first letters, on unsigned bytes.
	static unsigned id(const char *s, int n)
	{
		unsigned v = 0;
		for (int i = 0; i < n; i++)
		{
			v = (v << 8) | (unsigned char)s[i];
		}
		// Clearing bit 0x20 in each byte turns 'n' (0x6E) into 'N' (0x4E), so case does not count;
		// a space becomes zero. Up to four letters fit in the 32 bits.
		return v & ~0x20202020u;
	}

	static bool is(const char *rec, const char *word)
	{
		// Compares only as many letters as the word has, so "SYMM" also matches a longer keyword
		// that begins with it.
		int n = (int)strlen(word);
		return id(rec, n) == id(word, n);
	}

	void checkPreamble()
	{
		if (_bytes.size() < record || _bytes.compare(0, 4, "MTZ ") != 0)
		{
			refuse("it does not start with an MTZ preamble");
		}

		const char *b = _bytes.data();
		bool little = true;
		{
			// A little-endian machine stores the 1 in the first byte.
			uint16_t probe = 1;
			unsigned char first;
			memcpy(&first, &probe, 1);
			little = (first == 1);
		}
		// The upper half of this stamp byte is 1 for big-endian and 4 for little-endian numbers.
		// On a little-endian machine 0x11 therefore asks for swapping and 0x41 does not.
		bool swap = ((b[9] & 0xf0) == (little ? 0x10 : 0x40));

		int32_t word;
		memcpy(&word, b + 4, 4);
		if (swap)
		{
			word = (int32_t)__builtin_bswap32((uint32_t)word);
		}

		int64_t offset = word;
		// A word of -1 says that the offset did not fit 32 bits and stands as a 64-bit number at
		// byte 12, in the same byte order.
		if (word == -1)
		{
			memcpy(&offset, b + 12, 8);
			if (swap)
			{
				offset = (int64_t)__builtin_bswap64((uint64_t)offset);
			}
		}

		// The header starts after the preamble and holds at least END.
		const int64_t words = (int64_t)(_bytes.size() / 4);
		// Offsets count 4-byte words from 1, so the smallest, 21, is byte 4 * 20 = 80, right after
		// the preamble. The upper bound is tested before the multiplication, which keeps the
		// product from overflowing.
		if (offset < 21 || offset > words + 1
		    || (size_t)(4 * (offset - 1)) + record > _bytes.size())
		{
			refuse("its header offset (" + std::to_string(offset)
			       + " words) lies outside the file of "
			       + std::to_string(_bytes.size()) + " bytes");
		}
		_header = (size_t)(4 * (offset - 1));
	}

	// A whole record at pos, or a refusal naming what was missing.
	const char *recordAt(size_t pos, const char *missing) const
	{
		// Callers may move pos beyond the end of the file; this test catches it before a pointer
		// is made from it.
		if (pos + record > _bytes.size())
		{
			refuse(std::string("the file ends before ") + missing);
		}
		return _bytes.data() + pos;
	}

	// gemmi shifts the keyword's bytes as signed chars.
	void checkKeyword(const char *rec, size_t pos) const
	{
		// Applied to main records only, since the history and batch records are not passed on to
		// gemmi.
		for (size_t i = 0; i < 4; i++)
		{
			if ((unsigned char)rec[i] >= 0x80)
			{
				refuse("header record at byte " + std::to_string(pos)
				       + " does not start with a text keyword");
			}
		}
	}

	/* The integers gemmi reads with its unchecked atoi, read the same way
	 * (same skipping, same end) but refused when they overflow an int. */
	long long integer(const char *&p, const char *what) const
	{
		while (gemmi::is_space(*p))
		{
			p++;
		}
		bool negative = (*p == '-');
		if (*p == '-' || *p == '+')
		{
			p++;
		}
		long long n = 0;
		bool huge = false;
		for (; gemmi::is_digit(*p); p++)
		{
			// The value freezes once it passes the int limit, so a long digit run cannot overflow
			// the 64-bit n either. "2147483647" is accepted and "2147483648" is refused, with
			// either sign.
			n = huge ? n : n * 10 + (*p - '0');
			huge = huge || n > 2147483647LL;
		}
		if (huge)
		{
			refuse(std::string("its ") + what + " does not fit an integer");
		}
		return negative ? -n : n;
	}

	// Copies a record with its terminating NUL, as gemmi's reader holds it.
	static std::string line(const char *rec)
	{
		return std::string(rec, record);
	}

	void checkMainRecord(const char *rec)
	{
		// The copy ends in a NUL after 80 characters, which stops the readers below from running
		// on into the next record.
		std::string text = line(rec);
		const char *args = gemmi::Mtz::skip_word(text.c_str());

		if (is(rec, "NCOL"))
		{
			_ncol = integer(args, "column count");
			_nrefl = integer(args, "reflection count");
			_nbatch = integer(args, "batch count");
			_hasNcol = true;
		}
		else if (is(rec, "SORT"))
		{
			for (int i = 0; i < 5; i++)
			{
				// The values are not used; the call is there for its overflow check.
				integer(args, "sort order");
			}
		}
		else if (is(rec, "SYMI"))
		{
			long long ops = integer(args, "symmetry operator count");
			if (ops < 0 || ops > max_symmetry_ops)
			{
				refuse("it claims " + std::to_string(ops)
				       + " symmetry operators");
			}
			integer(args, "primitive operator count");
			// A word stands between the operator counts and the space group number and has to be
			// stepped over.
			args = gemmi::Mtz::skip_word(gemmi::skip_blank(args));
			integer(args, "space group number");
		}
		else if (is(rec, "SYMM"))
		{
			// Triplets hold small numbers; long digit runs overflow the
			// operator arithmetic.
			int run = 0;
			for (const char *c = args; *c; c++)
			{
				// Any other character starts the count again: "X+1/2" never gets beyond a run of
				// 1, while "12345" is refused at its fifth digit.
				run = gemmi::is_digit(*c) ? run + 1 : 0;
				if (run > 4)
				{
					refuse("a symmetry operator holds an overlong number");
				}
			}
		}
		else if (is(rec, "COLU"))
		{
			// Two words and two decimal numbers come before the dataset number; they are read only
			// to move args along.
			gemmi::read_word(args, &args);
			gemmi::read_word(args, &args);
			gemmi::fast_atof(args, &args);
			gemmi::fast_atof(args, &args);
			integer(args, "column dataset");
			_columns++;
		}
		else if (is(rec, "NDIF"))
		{
			long long n = integer(args, "dataset count");
			// No more datasets are accepted than 80-byte records would fit in the file: 100 for a
			// file of 8000 bytes.
			if (n < 0 || (size_t)n > _bytes.size() / record)
			{
				refuse("it claims " + std::to_string(n) + " datasets");
			}
		}
		else if (is(rec, "PROJ") || is(rec, "CRYS") || is(rec, "DATA")
		         || is(rec, "DCEL") || is(rec, "DWAV"))
		{
			integer(args, "dataset number");
		}
	}

	// Main records from the header offset up to END; returns END's end.
	size_t checkMainRecords()
	{
		size_t pos = _header;
		while (true)
		{
			// The loop always ends: pos grows by one record each time, and recordAt refuses once
			// the file runs out.
			const char *rec = recordAt(pos, "the END record of its header");
			checkKeyword(rec, pos);
			pos += record;
			if (id(rec, 3) == id("END", 3))
			{
				break;
			}
			checkMainRecord(rec);
		}

		if (!_hasNcol)
		{
			refuse("its header has no NCOL record");
		}
		if (_ncol < 0 || _nrefl < 0 || _nbatch < 0)
		{
			refuse("its NCOL record holds a negative count");
		}
		// parse uses the number of described columns as the row length, so a different claim would
		// shift every value after the first row.
		if (_ncol != _columns)
		{
			refuse("its NCOL record claims " + std::to_string(_ncol)
			       + " columns and the header describes "
			       + std::to_string(_columns));
		}
		return pos;
	}

	// History and batch headers up to MTZENDOFHEADERS.
	void checkLaterRecords(size_t pos)
	{
		const char *end = "the MTZENDOFHEADERS record";
		long long batches = 0;
		while (true)
		{
			const char *rec = recordAt(pos, end);
			pos += record;
			if (is(rec, "MTZE"))
			{
				break;
			}

			std::string text = line(rec);
			if (is(rec, "MTZH"))
			{
				const char *args = gemmi::Mtz::skip_word(text.c_str());
				long long n = integer(args, "history line count");
				if (n < 0 || n > max_history_lines)
				{
					refuse("it claims " + std::to_string(n)
					       + " history lines");
				}
				for (long long i = 0; i < n; i++)
				{
					// History lines are stepped over unread, but each must lie within the file.
					recordAt(pos, end);
					pos += record;
				}
			}
			else if (is(rec, "MTZB"))
			{
				// Even a huge batch count ends soon, because each batch takes at least three
				// records, 240 bytes, and checkBatch refuses at the end of the file.
				for (long long i = 0; i < _nbatch; i++)
				{
					pos = checkBatch(pos);
					batches++;
				}
			}
		}

		// Also catches a header that claims batches but has no batch section, or that repeats the
		// section.
		if (batches != _nbatch)
		{
			refuse("its NCOL record claims " + std::to_string(_nbatch)
			       + " batches and the file holds "
			       + std::to_string(batches));
		}
	}

	// One batch: BH, title, its integers and floats, BHCH.
	size_t checkBatch(size_t pos)
	{
		const std::string what = "the batch headers it claims";
		const char *rec = recordAt(pos, what.c_str());
		if (id(rec, 3) != id("BH ", 3))
		{
			refuse("a batch header does not start with BH");
		}
		std::string text = line(rec);
		const char *args = gemmi::Mtz::skip_word(text.c_str());
		integer(args, "batch number");
		long long total = integer(args, "batch word count");
		long long ints = integer(args, "batch integer count");
		long long floats = integer(args, "batch float count");
		// With both parts non-negative and the total equal to their sum, the total cannot be
		// negative, so the size computed from it below is sound.
		if (ints < 0 || floats < 0 || total != ints + floats
		    || total > max_batch_words)
		{
			refuse("a batch header gives inconsistent word counts");
		}

		// Skips the BH and title records, then the words. A total of 185 gives 160 + 740 = 900
		// bytes, so BHCH is expected 900 bytes after the batch's start and the next batch at 980.
		pos += 2 * record;
		pos += (size_t)(4 * total);
		rec = recordAt(pos, what.c_str());
		if (!is(rec, "BHCH"))
		{
			refuse("a batch header lacks its BHCH record");
		}
		return pos + record;
	}

	// The rows lie between the preamble and the header.
	void checkDataSize() const
	{
		// _header is at least 80, so this cannot wrap. Dividing the room avoids a product that
		// might overflow: a header at byte 1280 leaves room for 300 floats, so 6 columns allow 50
		// rows and 51 are refused.
		const unsigned long long room = (_header - record) / 4;
		const unsigned long long cols = (unsigned long long)_ncol;
		const unsigned long long rows = (unsigned long long)_nrefl;
		if (cols > 0 && rows > room / cols)
		{
			refuse("its header claims " + std::to_string(_nrefl)
			       + " reflections of " + std::to_string(_ncol)
			       + " columns, more than the file holds");
		}
	}

	const std::string &_bytes;
	const std::string &_name;
	size_t _header = 0;
	bool _hasNcol = false;
	long long _ncol = 0;
	long long _nrefl = 0;
	long long _nbatch = 0;
	long long _columns = 0;
};

std::string read_bytes(const std::string &path, const std::string &name)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
	{
		throw std::runtime_error("Could not open MTZ file " + name);
	}
	std::ostringstream buffer;
	buffer << in.rdbuf();
	return buffer.str();
}

/* Reads the checked file from memory. gemmi's history and batch readers
 * are left out: nothing here uses them, and they overrun their line
 * buffer on blank history lines. */
gemmi::Mtz read_whole(const std::string &path, const std::string &name,
                      bool withData = true)
{
	std::string bytes = read_bytes(path, name);
	// Outside the try block, because its messages already name the file and would otherwise get
	// the same prefix twice.
	RawHeader(bytes, name).check();

	gemmi::Mtz mtz;
	try
	{
		mtz.source_path = path;
		// The stream reads straight from bytes, which must stay alive and unchanged until the last
		// read.
		gemmi::MemoryStream stream(bytes.data(), bytes.size());
		// Must come first: it gives gemmi the byte order and header position that the later reads
		// depend on.
		mtz.read_first_bytes(stream);
		mtz.read_main_headers(stream);
		mtz.setup_spacegroup();
		if (mtz.datasets.empty())
		{
			// A header without datasets gets one with the overall cell, so that parse can take its
			// cell from the first dataset.
			mtz.datasets.push_back({0, "HKL_base", "HKL_base", "HKL_base",
			                        mtz.cell, 0.});
		}
		// gemmi would copy zero bytes to a null buffer.
		if (withData && !mtz.columns.empty() && mtz.nreflections > 0)
		{
			mtz.read_raw_data(stream);
		}
	}
	catch (const std::exception &err)
	{
		throw std::runtime_error("Could not read MTZ file " + name + ": "
		                         + err.what());
	}
	return mtz;
}

// Miller indices are whole numbers within a plausible range.
int miller_index(float v, const std::string &name, size_t row)
{
	// Tested before the cast, since converting a NaN or an oversized float to int is undefined.
	if (!std::isfinite(v) || std::fabs(v) > max_miller_index)
	{
		throw std::runtime_error("MTZ file " + name + " row "
		                         + std::to_string(row + 1)
		                         + " has a Miller index out of range ("
		                         + f_to_str(v, 1) + ")");
	}
	return (int)v;
}

int plain_column(gemmi::Mtz &mtz, const std::string &label)
{
	for (size_t i = 0; i < mtz.columns.size(); i++)
	{
		// The match is exact, including case, and the first column with the label wins.
		if (mtz.columns[i].label == label)
		{
			return (int)i;
		}
	}
	return -1;
}
}

MtzFile::MtzFile(std::string name) : File(name)
{
}

MtzFile::MtzFile(Diffraction *grid) : File("")
{
	_diffraction = grid;
}

MtzFile::~MtzFile()
{
}

int MtzFile::find_column(gemmi::Mtz &mtz,
                         const std::vector<std::string> &labels)
{
	// The order of the labels sets the preference, not the order of the columns: with FWT stored
	// before FP, find_f_column still picks FP.
	for (const std::string &label : labels)
	{
		int i = plain_column(mtz, label);
		if (i >= 0)
		{
			Line() << "Found column with label " << label;
			return i;
		}
	}
	return -1;
}

int MtzFile::find_f_column(gemmi::Mtz &mtz)
{
	return find_column(mtz, {"FP", "F", "Fobs", "FWT"});
}

int MtzFile::find_phi_column(gemmi::Mtz &mtz)
{
	return find_column(mtz, {"PHWT", "PHIC", "PHIF", "P"});
}

File::Type MtzFile::cursoryLook()
{
	gemmi::Mtz mtz;
	try
	{
		// Leaving the data rows unread keeps the look cheap; the flags below need only the
		// headers.
		mtz = read_whole(toFilename(_filename), _filename, false);
	}
	catch (const std::exception &)
	{
		return Nothing;
	}

	Type type = Nothing;
	if (!mtz.columns.empty())
	{
		type |= Reflections;
	}
	if (!mtz.datasets.empty())
	{
		type |= UnitCell;
	}
	// The pointer is null when gemmi does not recognise the space group.
	if (mtz.spacegroup != nullptr && mtz.spacegroup->hm[0] != '\0')
	{
		type |= Symmetry;
	}
	return type;
}

void MtzFile::parse()
{
	gemmi::Mtz mtz = read_whole(toFilename(_filename), _filename);
	if (mtz.datasets.empty())
	{
		return;
	}

	// The cell and space group are stored before the column checks, so they remain in _values even
	// when one of those throws.
	const gemmi::UnitCell &cell = mtz.datasets[0].cell;
	_values["_cell.length_a"] = f_to_str(cell.a, 4);
	_values["_cell.length_b"] = f_to_str(cell.b, 4);
	_values["_cell.length_c"] = f_to_str(cell.c, 4);
	_values["_cell.angle_alpha"] = f_to_str(cell.alpha, 4);
	_values["_cell.angle_beta"] = f_to_str(cell.beta, 4);
	_values["_cell.angle_gamma"] = f_to_str(cell.gamma, 4);
	_values["_symmetry.space_group_name_H-M"] = mtz.spacegroup_name;

	int h = plain_column(mtz, "H");
	int k = plain_column(mtz, "K");
	int l = plain_column(mtz, "L");
	if (h < 0 || k < 0 || l < 0)
	{
		throw std::runtime_error("MTZ file " + _filename + " has no H, K "
		                         "and L columns");
	}

	int f = find_f_column(mtz);
	if (f < 0)
	{
		throw std::runtime_error("MTZ file " + _filename + " has no "
		                         "amplitude column (FP, F, Fobs or FWT)");
	}
	// Sigma, phase and free flag are optional, unlike the amplitude; an absent sigma or phase
	// reads as 0 for every row.
	int sigf = plain_column(mtz, "SIGF");
	if (sigf < 0)
	{
		sigf = plain_column(mtz, "SIGFP");
	}
	int phi = find_phi_column(mtz);
	const gemmi::Mtz::Column *freeCol = mtz.rfree_column();
	int free = freeCol ? (int)freeCol->idx : -1;

	const size_t ncol = mtz.columns.size();
	// The lambda below indexes the data without a bounds check, so the full size is confirmed
	// here: 5 columns and 100 reflections need 500 values.
	if (mtz.data.size() < ncol * (size_t)mtz.nreflections)
	{
		throw std::runtime_error("MTZ file " + _filename + " holds fewer "
		                         "data than its header promises");
	}

	auto value = [&](size_t row, int col)
	{
		// Values are stored row by row: with 5 columns, row 2 and column 3 is element 13.
		return col < 0 ? 0.f : mtz.data[row * ncol + col];
	};

	for (size_t row = 0; row < (size_t)mtz.nreflections; row++)
	{
		Reflection r;
		r.h = miller_index(value(row, h), _filename, row);
		r.k = miller_index(value(row, k), _filename, row);
		r.l = miller_index(value(row, l), _filename, row);
		// A flag of 0 marks the free set. Other values, a NaN or a missing column leave the
		// reflection in the working set.
		r.free = (free >= 0 && std::fabs(value(row, free)) < 1e-6);
		r.f = value(row, f);
		r.sigf = value(row, sigf);
		r.phi = value(row, phi);
		_reflections.push_back(r);
	}
}
