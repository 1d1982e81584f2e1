#include "core/files/PdbFile.h"

#include "core/atoms/Atom.h"
#include "core/atoms/GeometryTable.h"
#include "core/atoms/NameStore.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <gemmi/mmread.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace
{
bool is_blank(char c)
{
	return c == ' ' || c == '\0';
}

// Columns 77-78: an element symbol, right- or left-justified, or nothing.
bool looks_like_element(char a, char b)
{
	if (is_blank(a) && is_blank(b))
	{
		return true;
	}

	bool aOk = is_blank(a) || std::isalpha((unsigned char)a);
	bool bOk = is_blank(b) || std::isalpha((unsigned char)b);
	return aOk && bOk;
}

// Columns 79-80: a charge such as 2+, +2, 1- or nothing.
bool looks_like_charge(char a, char b)
{
	if (is_blank(a) && is_blank(b))
	{
		return true;
	}

	auto sign = [](char c) { return c == '+' || c == '-'; };
	auto digit = [](char c) { return c >= '0' && c <= '9'; };
	return (digit(a) && (sign(b) || is_blank(b)))
	       || (sign(a) && digit(b));
}

bool is_atom_record(const char *line, size_t n)
{
	return n >= 6 && (memcmp(line, "ATOM  ", 6) == 0
	                  || memcmp(line, "HETATM", 6) == 0);
}

/* Legacy files put an identifier and line numbers in columns 73-80 of
 * every record. On atom records those columns are taken for segment,
 * element and charge, so when columns 77-78 cannot be an element the whole
 * field is blanked, and a charge that cannot be one is blanked alone; the
 * line then loses its trailing blanks (line-end '\r's stay). The cleaned
 * line, never longer than the line, is written at `out`, which may be the
 * line itself or lie before it; returns its length. */
size_t clean_atom_line(const char *line, size_t n, char *out)
{
	size_t len = n;
	while (len > 0 && line[len - 1] == '\r')
	{
		len--;
	}

	if (len <= 72)
	{
		if (out != line)
		{
			memmove(out, line, n);
		}
		return n;
	}

	/* columns 73-80, blank where the line is shorter */
	char cols[8];
	size_t have = std::min<size_t>(len - 72, 8);
	const char *at = line + 72;
	auto col = [&](size_t k) { return k < have ? at[k] : ' '; };
	if (looks_like_element(col(4), col(5)) && looks_like_charge(col(6), col(7)))
	{
		/* nothing to blank: only the trailing blanks go */
		size_t kept = len;
		while (kept > 0 && line[kept - 1] == ' ')
		{
			kept--;
		}
		if (out != line)
		{
			memmove(out, line, kept);
		}
		if (out != line || kept < len)
		{
			memset(out + kept, '\r', n - len);
		}
		return kept + (n - len);
	}
	memcpy(cols, line + 72, have);
	memset(cols + have, ' ', 8 - have);
	if (!looks_like_element(cols[4], cols[5]))
	{
		memset(cols, ' ', 8);
	}
	else if (!looks_like_charge(cols[6], cols[7]))
	{
		cols[6] = ' ';
		cols[7] = ' ';
	}

	/* in order, so nothing is written over what is still to be read */
	if (out != line)
	{
		memmove(out, line, 72);
	}
	memcpy(out + 72, cols, have);
	if (len > 80 && out != line)
	{
		memmove(out + 80, line + 80, len - 80);
	}

	size_t kept = len;
	while (kept > 0 && out[kept - 1] == ' ')
	{
		kept--;
	}
	memset(out + kept, '\r', n - len);
	return kept + (n - len);
}

/* Eight columns as %8.3f writes them: blanks, a sign, digits, a point in
 * the fifth column and three digits after it. The four columns before the
 * point are looked up at once by their kinds (blank, sign, digit, other). */
bool plain_field(const char *p)
{
	static const struct Tables
	{
		unsigned char kind[256];
		bool plain[256];
		Tables()
		{
			for (int c = 0; c < 256; c++)
			{
				kind[c] = (c == ' ') ? 0 : (c == '-' || c == '+') ? 1
				        : (c >= '0' && c <= '9') ? 2 : 3;
			}
			for (int k = 0; k < 256; k++)
			{
				/* blanks, at most one sign, then digits only */
				int i = 0;
				auto at = [&](int j) { return (k >> (2 * j)) & 3; };
				while (i < 4 && at(i) == 0) i++;
				if (i < 4 && at(i) == 1) i++;
				while (i < 4 && at(i) == 2) i++;
				plain[k] = (i == 4);
			}
		}
	} tables;

	const unsigned char *u = (const unsigned char *)p;
	if (u[4] != '.' || tables.kind[u[5]] != 2 || tables.kind[u[6]] != 2
	    || tables.kind[u[7]] != 2)
	{
		return false;
	}
	int k = tables.kind[u[0]] | (tables.kind[u[1]] << 2)
	        | (tables.kind[u[2]] << 4) | (tables.kind[u[3]] << 6);
	return tables.plain[k];
}

/* A coordinate field written as %8.3f is read at once; anything else (an
 * exponent, a word, an overflow) is parsed in full and must be a finite
 * number of single precision. */
bool finite_field(const char *p, size_t n)
{
	if (n == 8 && plain_field(p))
	{
		return true;
	}

	size_t i = 0;
	while (i < n && p[i] == ' ')
	{
		i++;
	}
	if (i < n && (p[i] == '-' || p[i] == '+'))
	{
		i++;
	}
	size_t digits = 0;
	while (i < n && p[i] >= '0' && p[i] <= '9')
	{
		i++;
		digits++;
	}
	if (i < n && p[i] == '.')
	{
		i++;
		while (i < n && p[i] >= '0' && p[i] <= '9')
		{
			i++;
			digits++;
		}
	}
	if (digits > 0 && i == n)
	{
		return true;
	}

	std::string field(p, n);
	size_t first = field.find_first_not_of(' ');
	size_t last = field.find_last_not_of(' ');
	if (first == std::string::npos)
	{
		return false;
	}
	field = field.substr(first, last - first + 1);
	if (field.find_first_not_of("0123456789+-.eE") != std::string::npos)
	{
		return false;
	}
	char *end = nullptr;
	double value = std::strtod(field.c_str(), &end);
	return end == field.c_str() + field.size() && std::isfinite(value)
	       && std::fabs(value) <= FLT_MAX;
}

/* The first n characters are the n lower-case letters in either case, as
 * strncasecmp would say, without a call per line. */
bool letters_match(const char *line, const char *lower, size_t n)
{
	for (size_t i = 0; i < n; i++)
	{
		if ((char)(line[i] | 0x20) != lower[i])
		{
			return false;
		}
	}
	return true;
}

/* The three coordinates of an atom record of at least 54 columns. */
void check_coordinates(const char *line, size_t n, size_t lineNumber, const std::string &path)
{
	if (n < 54)
	{
		return;
	}
	/* the first letter, in either case, picks the one record to compare */
	/* the letters of each record at once, lowered by their 0x20 bits */
	uint32_t head;
	memcpy(&head, line, 4);
	head |= 0x20202020u;
	uint32_t atomWord, hetaWord;
	memcpy(&atomWord, "atom", 4);
	memcpy(&hetaWord, "heta", 4);
	const bool atom = (head == atomWord)
	                  || (head == hetaWord && letters_match(line + 4, "tm", 2));
	if (!atom)
	{
		return;
	}
	for (int k = 0; k < 3; k++)
	{
		if (!finite_field(line + 30 + 8 * k, 8))
		{
			throw std::runtime_error(path + ", line " + std::to_string(lineNumber) +
			                         ": the coordinates are not finite numbers (\"" +
			                         std::string(line + 30, 24) + "\")");
		}
	}
}

/* Records whose content gemmi keeps in parts of the structure the readers
 * never look at, and whose reading cannot fail. */
bool unread_record(const char *line, size_t n)
{
	if (n < 6)
	{
		return false;
	}
	auto is = [line](const char (&record)[7]) { return memcmp(line, record, 6) == 0; };
	switch (line[0])
	{
	case 'A': return is("AUTHOR");
	case 'C': return is("CISPEP") || is("CONECT");
	case 'D': return memcmp(line, "DBREF", 5) == 0;
	case 'E': return is("EXPDTA");
	case 'H': return is("HELIX ") || is("HEADER");
	case 'K': return is("KEYWDS");
	case 'L': return memcmp(line, "LINK", 4) == 0;
	case 'R': return is("REMARK");
	case 'S': return is("SEQRES") || is("SHEET ") || is("SSBOND");
	case 'T': return is("TITLE ");
	default: return false;
	}
}

/* Cleans the atom records of a PDB text in place: a cleaned line is never
 * longer than it was, so what is written never overtakes what is read.
 * Coordinates that are not finite numbers refuse the file. With
 * `atomsOnly`, records no reader looks at are left empty. */
void clean_pdb_text(std::string &text, const std::string &path,
                    bool atomsOnly)
{
	char *data = &text[0];
	const size_t size = text.size();
	size_t read = 0, write = 0;
	size_t lineNumber = 0;

	while (read < size)
	{
		const char *nl = (const char *)memchr(data + read, '\n', size - read);
		size_t stop = nl ? (size_t)(nl - data) : size;
		size_t n = stop - read;
		lineNumber++;
		check_coordinates(data + read, n, lineNumber, path);

		/* only atom records longer than 72 columns can change */
		if (n > 72 && is_atom_record(data + read, n))
		{
			write += clean_atom_line(data + read, n, data + write);
		}
		else if (atomsOnly && unread_record(data + read, n))
		{
			/* only the line end stays */
		}
		else
		{
			if (write != read)
			{
				memmove(data + write, data + read, n);
			}
			write += n;
		}

		if (nl)
		{
			data[write++] = '\n';
		}

		read = stop + 1;
	}

	text.resize(write);
}

std::string read_text(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
	{
		throw std::runtime_error("Cannot open file: " + path);
	}

	in.seekg(0, std::ios::end);
	std::streamoff size = in.tellg();
	in.seekg(0, std::ios::beg);
	if (size < 0)
	{
		std::stringstream buffer;
		buffer << in.rdbuf();
		return buffer.str();
	}

	std::string text((size_t)size, '\0');
	in.read(&text[0], size);
	text.resize((size_t)in.gcount());
	return text;
}

// Length of the UTF-8 sequence that starts at i, 0 when it is not one.
size_t utf8_length(const std::string &text, size_t i)
{
	unsigned char c = text[i];
	size_t n = (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3
	         : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
	if (n == 0 || i + n > text.size())
	{
		return 0;
	}
	for (size_t k = 1; k < n; k++)
	{
		if (((unsigned char)text[i + k] & 0xc0) != 0x80)
		{
			return 0;
		}
	}
	return n;
}

// Records of free text, where a name or a remark may be written in UTF-8.
bool free_text_record(const std::string &text, size_t start)
{
	const char *records[] = {"HEADER", "TITLE ", "CAVEAT", "COMPND", "SOURCE",
	                         "KEYWDS", "EXPDTA", "AUTHOR", "JRNL  ", "REMARK"};
	for (const char *r : records)
	{
		if (text.compare(start, 6, r) == 0)
		{
			return true;
		}
	}
	return false;
}

#if defined(__SSE2__)
/* No byte of the 32 is below 32 or above 127, but for '\n': a signed
 * comparison takes bytes above 127 for negative ones. */
bool plain_or_newlines(const unsigned char *at)
{
	const __m128i space = _mm_set1_epi8(32);
	const __m128i newline = _mm_set1_epi8('\n');
	__m128i a = _mm_loadu_si128((const __m128i *)at);
	__m128i b = _mm_loadu_si128((const __m128i *)(at + 16));
	__m128i oddA = _mm_andnot_si128(_mm_cmpeq_epi8(a, newline), _mm_cmplt_epi8(a, space));
	__m128i oddB = _mm_andnot_si128(_mm_cmpeq_epi8(b, newline), _mm_cmplt_epi8(b, space));
	return _mm_movemask_epi8(_mm_or_si128(oddA, oddB)) == 0;
}
#endif

// Text files hold printable characters and line ends; a NUL byte, or more
// than a few other control bytes, mean binary data. Coordinate records are
// ASCII, since gemmi hashes their letters as signed chars: bytes above 127
// pass only as UTF-8 within free-text records.
void check_text(const std::string &text, const std::string &path)
{
	/* 0 plain, 1 counted as odd, 2 NUL, 3 above 127 */
	static const struct Classes
	{
		unsigned char of[256];
		Classes()
		{
			for (int c = 0; c < 256; c++)
			{
				bool odd = c < 32 && c != '\n' && c != '\r' && c != '\t'
				           && c != '\f';
				of[c] = (c == 0) ? 2 : (c >= 0x80) ? 3 : odd ? 1 : 0;
			}
		}
	} classes;

	/* eight bytes at a time where none is below 32 or above 127 */
	const uint64_t ones = 0x0101010101010101ull;
	const uint64_t highs = 0x8080808080808080ull;
	size_t odd = 0;
	const unsigned char *data = (const unsigned char *)text.data();
	auto odd_bytes = [&](size_t at)
	{
		uint64_t w;
		memcpy(&w, data + at, 8);
		return ((w | (w - 32 * ones)) & highs) != 0;
	};
	for (size_t i = 0; i < text.size(); i++)
	{
		/* 32 bytes at a time through plain text and line ends, then 8 */
#if defined(__SSE2__)
		while (i + 32 <= text.size() && plain_or_newlines(data + i))
		{
			i += 32;
		}
#endif
		while (i + 32 <= text.size() && !(odd_bytes(i) || odd_bytes(i + 8)
		                                 || odd_bytes(i + 16) || odd_bytes(i + 24)))
		{
			i += 32;
		}
		while (i + 8 <= text.size())
		{
			uint64_t w;
			memcpy(&w, data + i, 8);
			if (((w | (w - 32 * ones)) & highs) != 0)
			{
				break;
			}
			i += 8;
		}
		if (i >= text.size())
		{
			break;
		}

		unsigned char kind = classes.of[data[i]];
		if (kind == 0)
		{
			continue;
		}
		if (kind == 2)
		{
			odd = text.size();
			break;
		}
		if (kind == 1)
		{
			odd++;
			continue;
		}

		size_t lineStart = text.rfind('\n', i);
		lineStart = (lineStart == std::string::npos) ? 0 : lineStart + 1;
		size_t n = utf8_length(text, i);
		if (n == 0 || !free_text_record(text, lineStart))
		{
			size_t line = 1 + std::count(text.begin(), text.begin() + i, '\n');
			throw std::runtime_error(path + " is not a text coordinate "
			                         "file: line " + std::to_string(line)
			                         + " holds a byte that is not text");
		}
		i += n - 1;
	}

	if (odd > 0 && odd * 100 >= text.size())
	{
		throw std::runtime_error(path + " is not a text coordinate file");
	}
}

// Atoms read by gemmi from mmCIF text, which keeps no line numbers.
void check_positions(const gemmi::Structure &st, const std::string &path)
{
	for (const gemmi::Model &model : st.models)
	{
		for (const gemmi::Chain &chain : model.chains)
		{
			for (const gemmi::Residue &res : chain.residues)
			{
				for (const gemmi::Atom &a : res.atoms)
				{
					const gemmi::Position &p = a.pos;
					const double m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
					if (!(m <= FLT_MAX))
					{
						throw std::runtime_error(path + ": the coordinates of atom " +
						                         std::to_string(a.serial) + " (" + a.name +
						                         ") are not finite numbers");
					}
				}
			}
		}
	}
}

void print_failure(const char *start, const std::string &name,
                   const std::string &what)
{
	Line() << start << name << " failed: ";
	Line() << what;
}

std::string residue_id_text(const gemmi::Residue &res)
{
	std::string text = res.seqid.num.has_value()
	                   ? std::to_string(res.seqid.num.value) : "?";
	text += res.seqid.icode;
	return text;
}

/* ResidueId(residue_id_text(res)) without the text, where the insertion
 * code cannot run on as digits of the number */
ResidueId residue_id_of(const gemmi::Residue &res)
{
	const char icode = res.seqid.icode;
	if (!res.seqid.num.has_value() || (icode >= '0' && icode <= '9'))
	{
		return ResidueId(residue_id_text(res));
	}
	return ResidueId(res.seqid.num.value,
	                 icode == '\0' ? std::string() : std::string(1, icode));
}
}

gemmi::Structure PdbFile::readStructure(const std::string &path)
{
	return readStructure(path, false);
}

gemmi::Structure PdbFile::readStructure(const std::string &path, bool atomsOnly)
{
	gemmi::CoorFormat format = gemmi::coor_format_from_ext(path);
	std::string text = read_text(path);
	check_text(text, path);

	if (format == gemmi::CoorFormat::Unknown)
	{
		format = gemmi::coor_format_from_content(text.data(),
		                                         text.data() + text.size());
	}

	if (format == gemmi::CoorFormat::Mmcif)
	{
		gemmi::cif::Document doc = gemmi::cif::read_string(text);
		doc.source = path;
		gemmi::Structure st = gemmi::make_structure(doc);
		check_positions(st, path);
		return st;
	}

	if (format == gemmi::CoorFormat::Mmjson)
	{
		throw std::runtime_error(path + " is an mmJSON file, which is not read");
	}

	clean_pdb_text(text, path, atomsOnly);
	return gemmi::read_pdb_string(text, path);
}

PdbFile::PdbFile(std::string name) : File(std::move(name))
{

}

File::Type PdbFile::cursoryLook()
{
	try
	{
		gemmi::Structure st = readStructure(toFilename(_filename), true);
		Type type = Nothing;

		if (!st.models.empty())
		{
			type |= MacroAtoms;
		}

		// A 1 Å cubic cell is the placeholder of files without a crystal.
		if (st.cell.a > 0 && st.cell.is_crystal())
		{
			type |= UnitCell;
		}

		if (!st.spacegroup_hm.empty())
		{
			type |= Symmetry;
		}

		return type;
	}
	catch (const std::runtime_error &err)
	{
		print_failure(readingLine("Reading original file "), _filename, err.what());
		return Nothing;
	}
}

void PdbFile::parse()
{
	parseFileContents();

	if (_knot == 0)
	{
		return;
	}

	if (_macroAtoms.size() > 0)
	{
		/* knotting only reads the program-wide dictionary; the file's own
		 * copy of it is made when someone asks for the file's table */
		setSharedTable(nullptr);
		_snapshotDue = true;
		knotAtoms(GeometryTable::getAllGeometry());
		return;
	}

	knotAtoms(_table);
}

void PdbFile::parseFileContents()
{
	std::string path = toFilename(_filename);
	if (!file_exists(path))
	{
		throw std::runtime_error("Cannot find file: " + path);
	}

	gemmi::Structure st;
	try
	{
		st = readStructure(path, true);
	}
	catch (const std::runtime_error &err)
	{
		throw std::runtime_error(readingLine("Reading original filename: ") + _filename
		                         + " failed: " + err.what());
	}

	size_t before = _macroAtoms.size();

	if (!earlier_edition())
	{
		_values["_cell.length_a"] = std::to_string(st.cell.a);
		_values["_cell.length_b"] = std::to_string(st.cell.b);
		_values["_cell.length_c"] = std::to_string(st.cell.c);
		_values["_cell.angle_alpha"] = std::to_string(st.cell.alpha);
		_values["_cell.angle_beta"] = std::to_string(st.cell.beta);
		_values["_cell.angle_gamma"] = std::to_string(st.cell.gamma);
	}

	/* later models mostly add positions to the first model's atoms */
	if (!st.models.empty())
	{
		size_t count = 0;
		for (const gemmi::Chain &chain : st.models[0].chains)
		{
			for (const gemmi::Residue &residue : chain.residues)
			{
				count += residue.atoms.size();
			}
		}
		reserveMacroAtoms(count);
	}

	_firstModelStart = before;
	for (size_t i = 0; i < st.models.size(); i++)
	{
		if (i == 1)
		{
			_firstModelEnd = _macroAtoms.size();
		}
		_modelCursor = _firstModelStart;
		processModel(st.models[i], i > 0);
	}

	_values["_symmetry.space_group_name_H-M"] = st.spacegroup_hm;

	reportLeftOut();

	if (_macroAtoms.size() == before)
	{
		throw std::runtime_error(readingLine("Reading original filename: ") + _filename
		                         + " failed: no atoms found");
	}
}

void PdbFile::processModel(gemmi::Model &model, bool laterModel)
{
	AtomInfo info;
	info.model = model.name;
	info.laterModel = laterModel;
	for (gemmi::Chain &chain : model.chains)
	{
		info.chain = stored_name(chain.name);
		for (gemmi::Residue &residue : chain.residues)
		{
			if (earlier_edition())
			{
				processEarlierResidue(residue, info);
			}
			else
			{
				processResidue(residue, info);
			}
		}
	}
	addPendingAtoms(info);
}

void PdbFile::addPendingAtoms(const AtomInfo &info)
{
	if (info.laterModel)
	{
		addLaterModelAtoms(info);
		return;
	}
	addMacroAtoms(_pendingAtoms, info.model, info.laterModel);
	_pendingAtoms.clear();
}

Atom *PdbFile::sameAtomAt(size_t at, const Atom *atom) const
{
	if (at >= _firstModelEnd || at >= _macroAtoms.size())
	{
		return nullptr;
	}
	Atom *first = _macroAtoms.atomVector()[at];
	/* equal stored names, number, insertion code and no symmetry: the
	 * identity texts are equal */
	if (&first->chain() == &atom->chain() && &first->code() == &atom->code()
	    && &first->atomName() == &atom->atomName()
	    && first->residueId().num == atom->residueId().num
	    && first->residueId().insert == atom->residueId().insert
	    && first->symmetryOp().empty() && atom->symmetryOp().empty())
	{
		return first;
	}
	return nullptr;
}

void PdbFile::addLaterModelAtoms(const AtomInfo &info)
{
	if (_pendingAtoms.empty())
	{
		return;
	}

	/* a later model mostly repeats the first one's atoms in its order;
	 * one atom left out or put in is stepped over */
	const std::string key = "model " + info.model;
	std::vector<Atom *> rest;
	for (Atom *atom : _pendingAtoms)
	{
		Atom *first = sameAtomAt(_modelCursor, atom);
		if (!first && (first = sameAtomAt(_modelCursor + 1, atom)))
		{
			_modelCursor++;
		}
		if (!first)
		{
			rest.push_back(atom);
			continue;
		}
		_modelCursor++;
		keepModelPosition(first, atom, key);
		delete atom;
	}
	_pendingAtoms.clear();

	if (!rest.empty())
	{
		addMacroAtoms(rest, info.model, true);
	}
}

void PdbFile::dropPendingFrom(size_t first, const AtomInfo &info)
{
	for (size_t i = first; i < _pendingAtoms.size(); i++)
	{
		delete _pendingAtoms[i];
	}
	_pendingAtoms.resize(first);
	addPendingAtoms(info);
}

void PdbFile::processResidue(gemmi::Residue &residue, AtomInfo &info)
{
	info.code = residue.name;
	info.storedCode = nullptr;
	info.residueId = residue_id_of(residue);
	info.hetatm = (residue.het_flag == 'H');

	/* one atom per name, its conformers in file order, names in order of
	 * first sight; a residue holds a few dozen atoms, so a search of the
	 * rest of the residue is quickest */
	std::vector<gemmi::Atom> &atoms = residue.atoms;
	_grouped.assign(atoms.size(), 0);
	size_t first = _pendingAtoms.size();
	_pendingAtoms.reserve(first + atoms.size());
	try
	{
		for (size_t i = 0; i < atoms.size(); i++)
		{
			if (_grouped[i])
			{
				continue;
			}

			_conformers.assign(1, &atoms[i]);
			for (size_t j = i + 1; j < atoms.size(); j++)
			{
				if (!_grouped[j] && atoms[j].name == atoms[i].name)
				{
					_conformers.push_back(&atoms[j]);
					_grouped[j] = 1;
				}
			}
			_pendingAtoms.push_back(processAtomSet(_conformers, info));
		}
	}
	catch (...)
	{
		dropPendingFrom(first, info);
		throw;
	}

	if (_pendingAtoms.size() >= 64)
	{
		addPendingAtoms(info);
	}
}

const std::string *&PdbFile::elementName(int element)
{
	if ((size_t)element >= _elementNames.size())
	{
		_elementNames.resize(std::max<size_t>(element + 1,
		                                      (size_t)gemmi::El::END), nullptr);
	}
	return _elementNames[element];
}

const std::string *PdbFile::atomName(Atom *atom, const std::string &name)
{
	constexpr size_t slots = 128;
	if (_atomNames.empty())
	{
		_atomNames.resize(slots, {std::string(), nullptr});
	}

	/* the first eight letters and the length, mixed at once */
	uint64_t word = 0;
	memcpy(&word, name.data(), std::min<size_t>(name.size(), sizeof(word)));
	size_t h = (size_t)(((word ^ name.size()) * 0x9e3779b97f4a7c15ull) >> 57);
	std::pair<std::string, const std::string *> &slot = _atomNames[h % slots];
	if (!slot.second || slot.first != name)
	{
		atom->setAtomName(name);
		slot.first = name;
		slot.second = &atom->atomName();
	}
	return slot.second;
}

Atom *PdbFile::processAtomSet(std::vector<gemmi::Atom *> &conformers,
                              AtomInfo &info)
{
	Atom *atom = new Atom();
	std::unique_ptr<Atom> guard(atom);

	atom->setAtomNum(_atomNum);
	atom->setResidueId(info.residueId);
	atom->setHetatm(info.hetatm);

	/* names the residue's atoms share are stored once, by the first */
	gemmi::Atom *first = conformers[0];
	const std::string *name = atomName(atom, first->name);
	if (!info.storedCode)
	{
		atom->setCode(info.code);
		info.storedCode = &atom->code();
	}
	const std::string *&element = elementName((int)first->element.elem);
	if (!element)
	{
		atom->setElementSymbol(first->element.name());
		element = &atom->elementSymbol();
	}
	atom->setStoredNames(info.chain, info.storedCode, name, element);

	for (size_t i = 0; i < conformers.size(); i++)
	{
		gemmi::Atom *g = conformers[i];
		glm::vec3 pos(g->pos.x, g->pos.y, g->pos.z);

		if (i == 0)
		{
			atom->setInitialPosition(pos, g->b_iso, glm::mat3(0.f), g->occ);
			atom->setOccupancy(g->occ);
		}

		Atom::AtomPlacement place;
		place.pos.ave = pos;
		place.b = g->b_iso;
		place.occupancy = g->occ;
		atom->addConformer(std::string(1, g->altloc), place);
	}

	_atomNum++;
	return guard.release();
}

std::map<std::string, std::vector<gemmi::Atom *>>
PdbFile::group_alt_confs(std::vector<gemmi::Atom> &atoms)
{
	std::map<std::string, std::vector<gemmi::Atom *>> groups;
	for (gemmi::Atom &a : atoms)
	{
		groups[a.name].push_back(&a);
	}

	return groups;
}

std::vector<std::string>
PdbFile::get_atom_names(const std::vector<gemmi::Atom> &atoms)
{
	std::vector<std::string> names;
	std::set<std::string> seen;
	for (const gemmi::Atom &a : atoms)
	{
		if (seen.insert(a.name).second)
		{
			names.push_back(a.name);
		}
	}

	return names;
}
