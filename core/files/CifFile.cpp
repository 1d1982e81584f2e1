/*
 * Turns CIF documents into atoms, reflections and geometry restraints, with gemmi handling the
 * syntax. parse() reads its own file and, for a file with atoms, may go on to the standard
 * dictionary before knotAtoms. parseDocument walks the blocks and offers each loop to a chain of
 * readers; the first that finds its required columns takes it. Restraint rows wait in a Staging
 * object, reached through _staging, until the reading has succeeded, while atoms and reflections
 * are added as they are read. cursoryLook only tells what a file holds.
 */
#include "core/files/CifFile.h"

#include "core/atoms/Atom.h"
#include "core/atoms/GeometryTable.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"
#include "core/utils/edition.h"

#include <gemmi/cif.hpp>
#include <gemmi/cifdoc.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace cif = gemmi::cif;

// Entries for loops must be in lower case, since same_lowered lowers the file's tag but not the
// entry.
std::string CifFile::macroHeaders[] =
{
	"_atom_site.group_pdb", "_atom_site.id", "_atom_site.type_symbol",
	"_atom_site.label_alt_id", "_atom_site.label_atom_id",
	"_atom_site.label_comp_id", "_atom_site.label_asym_id",
	"_atom_site.cartn_x", "_atom_site.cartn_y", "_atom_site.cartn_z",
	"_atom_site.occupancy", "_atom_site.b_iso_or_equiv", "",
};

std::string CifFile::reflHeaders[] =
{
	"_refln.index_h", "_refln.index_k", "_refln.index_l", "_refln.status",
	"_refln.f_meas_au", "_refln.f_meas_sigma_au", "",
};

// readCompAtoms requires the first six; the last is optional there and must stay last.
std::string CifFile::compHeaders[] =
{
	"_chem_comp_atom.comp_id", "_chem_comp_atom.x", "_chem_comp_atom.y",
	"_chem_comp_atom.z", "_chem_comp_atom.atom_id",
	"_chem_comp_atom.type_symbol", "_chem_comp_atom.backbone_type", "",
};

std::string CifFile::lengthHeaders[] =
{
	"_chem_comp_bond.comp_id", "_chem_comp_bond.atom_id_1",
	"_chem_comp_bond.atom_id_2", "_chem_comp_bond.value_dist",
	"_chem_comp_bond.value_dist_esd", "",
};

std::string CifFile::angleHeaders[] =
{
	"_chem_comp_angle.comp_id", "_chem_comp_angle.atom_id_1",
	"_chem_comp_angle.atom_id_2", "_chem_comp_angle.atom_id_3",
	"_chem_comp_angle.value_angle", "_chem_comp_angle.value_angle_esd", "",
};

std::string CifFile::torsionHeaders[] =
{
	"_chem_comp_tor.comp_id", "_chem_comp_tor.atom_id_1",
	"_chem_comp_tor.atom_id_2", "_chem_comp_tor.atom_id_3",
	"_chem_comp_tor.atom_id_4", "_chem_comp_tor.value_angle",
	"_chem_comp_tor.value_angle_esd", "_chem_comp_tor.period", "",
};

std::string CifFile::unitCellKeys[] =
{
	"_cell.length_a", "_cell.length_b", "_cell.length_c",
	"_cell.angle_alpha", "_cell.angle_beta", "_cell.angle_gamma", "",
};

std::string CifFile::groupSymbolKeys[] =
{
	"_symmetry.space_group_name_H-M", "",
};

std::string CifFile::intTableKeys[] =
{
	"_symmetry.Int_Tables_number", "",
};

namespace
{
std::string chiralHeaders[] =
{
	"_chem_comp_chir.comp_id", "_chem_comp_chir.atom_id_centre",
	"_chem_comp_chir.atom_id_1", "_chem_comp_chir.atom_id_2",
	"_chem_comp_chir.atom_id_3", "_chem_comp_chir.volume_sign", "",
};

std::string linkLengthHeaders[] =
{
	"_chem_link_bond.atom_id_1", "_chem_link_bond.atom_id_2",
	"_chem_link_bond.value_dist", "_chem_link_bond.value_dist_esd",
	"_chem_link_bond.link_id", "",
};

// The residue codes a link joins; "." for a link of any residue.
std::string linkHeaders[] =
{
	"_chem_link.id", "_chem_link.comp_id_1", "_chem_link.comp_id_2", "",
};

std::string linkAngleHeaders[] =
{
	"_chem_link_angle.atom_id_1", "_chem_link_angle.atom_id_2",
	"_chem_link_angle.atom_id_3", "_chem_link_angle.value_angle",
	"_chem_link_angle.value_angle_esd", "_chem_link_angle.link_id", "",
};

// The twelve tags every atom loop must have, then the identity columns
// that are read when present so residues, chains and models come through.
std::string macroColumns[] =
{
	"_atom_site.group_pdb", "_atom_site.id", "_atom_site.type_symbol",
	"_atom_site.label_alt_id", "_atom_site.label_atom_id",
	"_atom_site.label_comp_id", "_atom_site.label_asym_id",
	"_atom_site.cartn_x", "_atom_site.cartn_y", "_atom_site.cartn_z",
	"_atom_site.occupancy", "_atom_site.b_iso_or_equiv",
	"_atom_site.auth_seq_id", "_atom_site.label_seq_id",
	"_atom_site.pdbx_pdb_ins_code", "_atom_site.auth_asym_id",
	"_atom_site.auth_atom_id", "_atom_site.auth_comp_id",
	"_atom_site.pdbx_pdb_model_num", "",
};

// Positions in macroColumns, so the two must be changed together: after getHeaders, idx[McX] holds
// the loop column of entry 7. McB, entry 11, is the last required one, which is why 12 is passed
// as the required count.
enum MacroColumn
{
	McGroup, McId, McType, McAlt, McAtom, McComp, McAsym, McX, McY, McZ,
	McOcc, McB, McAuthSeq, McLabelSeq, McInsCode, McAuthAsym, McAuthAtom,
	McAuthComp, McModel, McTotal
};

// Loops of these categories are restraints: one that no reader takes is
// missing a column, and is skipped with a warning.
std::string *restraintTables[] =
{
	CifFile::lengthHeaders, CifFile::angleHeaders, CifFile::torsionHeaders,
	chiralHeaders, linkLengthHeaders, linkAngleHeaders,
};

// "_chem_comp_bond.comp_id" gives "_chem_comp_bond". A tag without a dot comes back whole, because
// find then gives npos and substr takes everything.
std::string category_of(const std::string &tag)
{
	std::string cat = tag.substr(0, tag.find('.'));
	to_lower(cat);
	return cat;
}

// Looks at the raw cell, quotes included: a quoted question mark is three characters long and so
// counts as text, not as a missing value.
bool is_null(const std::string &raw)
{
	return raw.size() == 1 && (raw[0] == '?' || raw[0] == '.');
}

/* The tag in lower case is the header, without a lowered copy. */
bool same_lowered(const std::string &tag, const std::string &header)
{
	if (tag.size() != header.size())
	{
		return false;
	}
	for (size_t i = 0; i < tag.size(); i++)
	{
		char c = tag[i];
		c = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
		if (c != header[i])
		{
			return false;
		}
	}
	return true;
}

// A value without its quotes; the markers ? and . stay as written.
std::string text_of(const std::string &raw)
{
	// cif::as_string gives an empty string for a marker, and callers such as readLinks still need
	// to recognise one afterwards.
	return is_null(raw) ? raw : cif::as_string(raw);
}

BackboneType backbone_from_text(const std::string &text)
{
	if (text == "main") return BackboneType::Main;
	if (text == "side") return BackboneType::Side;
	if (text == "both") return BackboneType::Both;
	if (text == "reporter") return BackboneType::Reporter;
	return BackboneType::Unassigned;
}

// Positions are single precision: one beyond it is as good as missing.
double coordinate(double value)
{
	return std::fabs(value) <= FLT_MAX ? value : NAN;
}

/* The line of value `index` (row by row) of the loop whose "loop_" stands
 * on line `loopLine` of the file; 0 when it cannot be found. Only errors
 * call it, so it reads the file again. */
size_t loop_value_line(const std::string &path, int loopLine, size_t tags, size_t index)
{
	std::ifstream in(path);
	std::string line;
	size_t number = 0;
	long token = -1; // the "loop_" keyword is token 0
	// Tokens are numbered from loop_ at 0, then the tags, then the values. With 2 tags, the second
	// cell of the second row has index 3 and is token 6: tags are 1 and 2, the first row 3 and 4,
	// the second 5 and 6.
	const size_t wanted = 1 + tags + index;
	bool text = false;
	while (std::getline(in, line))
	{
		number++;
		if ((int)number < loopLine)
		{
			continue;
		}
		if (text || (!line.empty() && line[0] == ';'))
		{
			// A text field is one value, from its ';' to the next line
			// that starts with one.
			if (!text)
			{
				text = true;
				token += (token >= 0);
				if (token >= 0 && (size_t)token == wanted)
				{
					return number;
				}
				continue;
			}
			if (!line.empty() && line[0] == ';')
			{
				text = false;
				// The rest of the closing line may hold further values and goes on to the scan
				// below.
				line = line.substr(1);
			}
			else
			{
				continue;
			}
		}
		size_t i = 0;
		while (i < line.size())
		{
			if (std::isspace((unsigned char)line[i]))
			{
				i++;
				continue;
			}
			if (line[i] == '#')
			{
				break;
			}
			size_t start = i;
			if (line[i] == '\'' || line[i] == '"')
			{
				// A quote closes the value only before white space or at the end of the line:
				// '5'-end' is one value, since its second quote is followed by a hyphen.
				const char q = line[i++];
				while (i < line.size() &&
				       !(line[i] == q && (i + 1 == line.size() ||
				                          std::isspace((unsigned char)line[i + 1]))))
				{
					i++;
				}
				i++;
			}
			else
			{
				while (i < line.size() && !std::isspace((unsigned char)line[i]))
				{
					i++;
				}
			}
			if (token < 0)
			{
				std::string word = line.substr(start, i - start);
				to_lower(word);
				token = (word == "loop_") ? 0 : -1;
				continue;
			}
			token++;
			if ((size_t)token == wanted)
			{
				return number;
			}
		}
	}
	return 0;
}

// Only the first three letters count, in either case: "positiv" and "Positive" give 1, "negative"
// gives -1, and "both" or a marker gives 0.
int chiral_sign(std::string text)
{
	to_lower(text);
	if (text.rfind("pos", 0) == 0) return 1;
	if (text.rfind("neg", 0) == 0) return -1;
	return 0;
}
}

/* Restraint rows of one document, handed to the dictionary once the whole
 * document has been read. */
struct CifFile::Staging
{
	// For a row of a link table, link is true and code holds the link's id in place of a residue
	// code. Angle uses the pair in the same way.
	struct Length
	{
		std::string code, a, b;
		double mean, stdev;
		bool link;
	};

	struct Angle
	{
		std::string code, a, b, c;
		double mean, stdev;
		bool link;
	};

	struct Torsion
	{
		std::string code, a, b, c, d;
		double mean, stdev;
		int period;
	};

	struct Chiral
	{
		std::string code, centre, a, b, c;
		int sign;
	};

	struct LinkEnds
	{
		std::string id, code1, code2;
	};

	struct Backbone
	{
		std::string code, atom;
		BackboneType type;
	};

	struct Element
	{
		std::string code, atom, element;
	};

	std::vector<Length> lengths;
	std::vector<Angle> angles;
	std::vector<Torsion> torsions;
	std::vector<Chiral> chirals;
	std::vector<LinkEnds> linkEnds;
	std::vector<Backbone> backbones;
	std::vector<Element> elements;

	// Link ends, backbone classes and elements are left out, so a document with nothing else
	// counts as having no restraints.
	size_t restraintRows() const
	{
		return lengths.size() + angles.size() + torsions.size()
		       + chirals.size();
	}

	void applyTo(GeometryTable *table) const
	{
		/* before the lengths: a link's ends decide where its bonds go */
		for (const LinkEnds &e : linkEnds)
		{
			table->setLinkEnds(e.id, e.code1, e.code2);
		}
		for (const Length &l : lengths)
		{
			table->addGeometryLength(l.code, l.a, l.b, l.mean, l.stdev, l.link);
		}
		for (const Angle &a : angles)
		{
			table->addGeometryAngle(a.code, a.a, a.b, a.c, a.mean, a.stdev,
			                        a.link);
		}
		for (const Torsion &t : torsions)
		{
			table->addGeometryTorsion(t.code, t.a, t.b, t.c, t.d, t.mean,
			                          t.stdev, t.period);
		}
		for (const Chiral &c : chirals)
		{
			table->addGeometryChiral(c.code, c.centre, c.a, c.b, c.c, c.sign);
		}
		// The earlier edition reads no backbone classes.
		for (const Backbone &b : backbones)
		{
			if (!earlier_edition())
			{
				table->setBackboneType(b.code, b.atom, b.type);
			}
		}
		for (const Element &e : elements)
		{
			table->setAtomElement(e.code, e.atom, e.element);
		}
	}
};

CifFile::CifFile(std::string name) : File(std::move(name))
{

}

CifFile::~CifFile()
{

}

// Finds columns by name, so their order in the file does not matter: with tags index_k, index_h
// the first two entries of reflHeaders get 1 and 0. The first entries, as many as required says,
// must be present; the rest may stay -1, which callers test before use. indices needs room for
// total entries, and a negative total means required. When a tag is repeated, the last column
// wins.
bool CifFile::getHeaders(cif::Loop &loop, std::string *headers, int *indices,
                         int required, int total)
{
	if (total < 0)
	{
		total = required;
	}

	for (int i = 0; i < total; i++)
	{
		indices[i] = -1;
	}

	for (size_t col = 0; col < loop.tags.size(); col++)
	{
		const std::string &tag = loop.tags[col];
		for (int i = 0; i < total; i++)
		{
			if (same_lowered(tag, headers[i]))
			{
				indices[i] = (int)col;
			}
		}
	}

	for (int i = 0; i < required; i++)
	{
		if (indices[i] < 0)
		{
			return false;
		}
	}

	return true;
}

bool CifFile::identifyHeader(cif::Loop &loop, std::string *headers)
{
	int count = 0;
	// Counts up to the first empty entry, so a list without one would be read past its end.
	while (!headers[count].empty())
	{
		count++;
	}

	std::vector<int> indices(count + 1);
	return getHeaders(loop, headers, indices.data(), count, count);
}

bool CifFile::identifyHeader(cif::Document &doc, std::string *headers)
{
	for (cif::Block &block : doc.blocks)
	{
		for (cif::Item &item : block.items)
		{
			if (item.type == cif::ItemType::Loop
			    && identifyHeader(item.loop, headers))
			{
				return true;
			}
		}
	}

	return false;
}

// Unlike the loop check, which wants all names in one loop, each key may be found in a different
// block. The answer is false as soon as one key is in none of them.
bool CifFile::identifyPairs(cif::Document &doc, std::string *keys)
{
	for (int i = 0; !keys[i].empty(); i++)
	{
		std::string key = keys[i];
		to_lower(key);
		bool found = false;

		for (cif::Block &block : doc.blocks)
		{
			for (cif::Item &item : block.items)
			{
				if (item.type != cif::ItemType::Pair)
				{
					continue;
				}

				std::string tag = item.pair[0];
				to_lower(tag);
				if (tag == key)
				{
					found = true;
					break;
				}
			}

			if (found)
			{
				break;
			}
		}

		if (!found)
		{
			return false;
		}
	}

	return true;
}

// Opens the file only to classify it. The flags add up, so a file with atoms and a unit cell
// returns both; one that cannot be read returns Nothing instead of throwing.
File::Type CifFile::cursoryLook()
{
	cif::Document doc;
	try
	{
		doc = cif::read_file(toFilename(_filename));
	}
	catch (const std::exception &)
	{
		Line() << "Read fail";
		return Nothing;
	}

	Type type = Nothing;
	if (identifyHeader(doc, macroHeaders)) type |= MacroAtoms;
	if (identifyHeader(doc, reflHeaders)) type |= Reflections;
	if (identifyHeader(doc, compHeaders)) type |= CompAtoms;
	if (identifyHeader(doc, lengthHeaders) || identifyHeader(doc, angleHeaders)
	    || identifyHeader(doc, torsionHeaders))
	{
		type |= Geometry;
	}

	if (identifyPairs(doc, intTableKeys) || identifyPairs(doc, groupSymbolKeys))
	{
		type |= Symmetry;
	}

	if (identifyPairs(doc, unitCellKeys))
	{
		type |= UnitCell;
	}

	return type;
}

// Reads through a temporary CifFile that writes into the caller's table. The flag must be set
// before parse(), which then throws for a file without restraint rows.
void CifFile::readDictionary(const std::string &path, GeometryTable *into)
{
	CifFile file(path);
	file.setSharedTable(into);
	file._requireRestraints = true;
	file.parse();
}

// Reads the file, checks that it yielded something, then, unless _knot is 0, completes the
// geometry and calls knotAtoms. Throws std::runtime_error when the file cannot be read or gives
// nothing.
void CifFile::parse()
{
	geometryTable();
	// Totals from before this read, so that calling parse() on an object that already holds data
	// still detects a file that adds none.
	size_t before = _macroAtoms.size() + _compAtoms.size()
	                + _reflections.size() + _restraintRows;

	parseFileContents(_filename);
	reportLeftOut();

	// Taken before the standard dictionary is read, whose restraints therefore cannot hide an
	// empty file.
	size_t after = _macroAtoms.size() + _compAtoms.size()
	               + _reflections.size() + _restraintRows;
	if (after == before)
	{
		throw std::runtime_error("Found no atoms, restraints or reflections "
		                         "in " + _filename);
	}

	if (_knot == 0)
	{
		return;
	}

	if (_macroAtoms.size() > 0)
	{
		// The standard dictionary is part of the installation; without it
		// the atoms stay unrestrained rather than unreadable.
		std::string standard = GeometryTable::standardGeometryPath();
		bool required = _requireRestraints;
		// The requirement concerns the caller's file, not the standard dictionary. The old value
		// goes back after the try, also when a failure was caught.
		_requireRestraints = false;

		try
		{
			parseFileContents(standard);
		}
		catch (const std::runtime_error &err)
		{
			Line() << err.what();
		}

		_requireRestraints = required;
	}

	// Comes last so that the table it is given already holds the file's restraints and, for a file
	// with atoms, whatever the standard dictionary added.
	knotAtoms(geometryTable());
}

void CifFile::parseFileContents(std::string path)
{
	cif::Document doc;
	try
	{
		doc = cif::read_file(toFilename(path));
	}
	catch (const std::exception &err)
	{
		throw std::runtime_error("Could not load file " + path + ": "
		                         + err.what());
	}

	parseDocument(doc, path);
}

// Reads all blocks in file order with one Staging for the whole document. If a reader throws, the
// staged rows are dropped and the geometry table gets none of them.
void CifFile::parseDocument(cif::Document &doc, const std::string &path)
{
	Staging staging;
	_staging = &staging;
	_reading = path;

	// staging lives in this stack frame, so the pointer to it must be cleared on every way out,
	// exceptions included. staged() takes a null pointer to mean that no document is being read.
	struct Reset
	{
		CifFile *file;
		~Reset() { file->_staging = nullptr; }
	} reset{this};

	try
	{
		for (cif::Block &block : doc.blocks)
		{
			for (cif::Item &item : block.items)
			{
				if (item.type == cif::ItemType::Pair)
				{
					processPair(item.pair);
				}
				else if (item.type == cif::ItemType::Loop)
				{
					_loopLine = item.line_number;
					processLoop(item.loop);
				}
			}
		}
	}
	catch (const std::runtime_error &err)
	{
		// Errors of the atom setters do not know the file they came from.
		std::string what = err.what();
		// Readers begin their messages with _reading, which equals path. With path a.cif, the
		// message "a.cif: ..." is passed on as it is, while "bad element" becomes "a.cif: bad
		// element".
		if (what.compare(0, path.size(), path) == 0)
		{
			throw;
		}
		throw std::runtime_error(path + ": " + what);
	}

	// Checked before applyTo, so a refused dictionary changes nothing in the table.
	if (_requireRestraints && staging.restraintRows() == 0)
	{
		throw std::runtime_error(path + " holds no bond, angle, torsion or "
		                         "chirality restraints");
	}

	staging.applyTo(geometryTable());
	_restraintRows += staging.restraintRows();
}

// Lets the loop readers work both inside parseDocument and when called on their own. Inside a
// document the rows join its staging; otherwise a staging is made for this one loop and applied as
// soon as read returns. If read throws, that staging is dropped unapplied.
bool CifFile::staged(const std::function<bool()> &read)
{
	if (_staging != nullptr)
	{
		return read();
	}

	Staging staging;
	_staging = &staging;
	struct Reset
	{
		CifFile *file;
		~Reset() { file->_staging = nullptr; }
	} reset{this};

	bool taken = read();
	staging.applyTo(geometryTable());
	_restraintRows += staging.restraintRows();
	return taken;
}

// The tag keeps the file's spelling and the value its quotes; a tag met again, in a later block
// for instance, replaces the earlier value.
void CifFile::processPair(std::array<std::string, 2> &pair)
{
	_values[pair[0]] = pair[1];
}

// The chain stops at the first reader that returns true, so a loop is taken at most once. A reader
// that returns false has stored nothing, which is what allows the next one to be tried.
bool CifFile::processLoop(cif::Loop &loop)
{
	if (processLoopAsCompAtoms(loop) || processLoopAsLengths(loop)
	    || processLoopAsAngles(loop) || processLoopAsLinks(loop)
	    || processLoopAsLengthLinks(loop)
	    || processLoopAsAngleLinks(loop) || processLoopAsTorsions(loop)
	    || processLoopAsChirals(loop) || processLoopAsMacroAtoms(loop)
	    || processLoopAsReflections(loop))
	{
		return true;
	}

	checkRestraintColumns(loop);
	return false;
}

// The first tag alone decides the category. The categories in restraintTables all differ, so at
// most one table matches, and since its reader has refused the loop at least one column is
// missing.
void CifFile::checkRestraintColumns(cif::Loop &loop)
{
	if (loop.tags.empty())
	{
		return;
	}

	std::string cat = category_of(loop.tags[0]);

	for (std::string *table : restraintTables)
	{
		if (category_of(table[0]) != cat)
		{
			continue;
		}

		std::string missing;
		for (int i = 0; !table[i].empty(); i++)
		{
			int index = -1;
			getHeaders(loop, &table[i], &index, 1, 1);
			if (index < 0)
			{
				missing += (missing.empty() ? "" : ", ") + table[i];
			}
		}

		Line() << "Warning: " << _reading << ": the " << cat
		       << " loop lacks " << missing << "; skipped";
		return;
	}
}

double CifFile::numberAt(cif::Loop &loop, size_t row, int col)
{
	const std::string &raw = loop.val(row, col);
	if (is_null(raw))
	{
		return NAN;
	}

	// A value that is not a number is stored as NaN, as a marker is: one
	// unreadable restraint does not cost the rest of the dictionary.
	double value = cifNumber(raw);
	if (std::isnan(value))
	{
		return NAN;
	}
	std::string where = _reading + ": " + loop.tags[col] + " of row "
	                    + std::to_string(row + 1);

	/* values are kept in single precision */
	if (!(std::fabs(value) <= FLT_MAX))
	{
		throw std::runtime_error(where + " is out of range (" + raw + ")");
	}

	return value;
}

// Stricter than numberAt, since an atom needs a place: a marker, text, infinity or a value beyond
// float range all throw. NaN fails the comparison below and so takes the same path as the rest.
double CifFile::coordinateAt(cif::Loop &loop, size_t row, int col)
{
	const std::string &raw = loop.val(row, col);
	double value = is_null(raw) ? NAN : cifNumber(raw);
	if (std::fabs(value) <= FLT_MAX)
	{
		return value;
	}

	std::string where = _reading;
	// With 20 columns, column 10 of row 2, both counted from 0, is value 2 * 20 + 10 = 50. When 0
	// comes back, the message goes without a line number.
	const size_t line = loop_value_line(toFilename(_reading), _loopLine, loop.tags.size(),
	                                    row * loop.tags.size() + col);
	if (line > 0)
	{
		where += ", line " + std::to_string(line);
	}
	throw std::runtime_error(where + ": " + loop.tags[col] + " of row " +
	                         std::to_string(row + 1) + " is not a finite number (" + raw + ")");
}

// Builds on numberAt, with NaN turned into 0. The range check comes before the cast, and the cast
// drops any fraction: 2.7 gives 2.
int CifFile::periodAt(cif::Loop &loop, size_t row, int col)
{
	double value = numberAt(loop, row, col);
	if (std::isnan(value))
	{
		return 0;
	}

	if (value < 0 || value > 360)
	{
		throw std::runtime_error(_reading + ": " + loop.tags[col] + " of row "
		                         + std::to_string(row + 1) + " is out of "
		                         "range (" + loop.val(row, col) + ")");
	}

	return (int)value;
}

bool CifFile::processLoopAsCompAtoms(cif::Loop &loop)
{
	return staged([&]() { return readCompAtoms(loop); });
}

bool CifFile::readCompAtoms(cif::Loop &loop)
{
	int idx[7];
	if (!getHeaders(loop, compHeaders, idx, 6, 7))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		std::string code = text_of(loop.val(r, idx[0]));
		// A value beyond float range leaves NaN in the position and keeps the row, unlike
		// coordinateAt, which throws.
		double x = coordinate(cifNumber(loop.val(r, idx[1])));
		double y = coordinate(cifNumber(loop.val(r, idx[2])));
		double z = coordinate(cifNumber(loop.val(r, idx[3])));
		std::string name = text_of(loop.val(r, idx[4]));
		std::string element = text_of(loop.val(r, idx[5]));

		// Held by a unique_ptr until it is released to adoptAtom, so that a setter that throws
		// does not leak it.
		std::unique_ptr<Atom> atom(new Atom());
		atom->setElementSymbol(element);
		atom->setAtomName(name);
		atom->setAtomNum(_atomNum);
		atom->setInitialPosition(glm::vec3(x, y, z), 30, glm::mat3(1.f), 1);
		atom->setCode(code);

		_staging->elements.push_back({code, name, element});

		// Without the optional column no backbone row is staged at all, which differs from staging
		// Unassigned for an unknown word.
		if (idx[6] >= 0)
		{
			std::string text = text_of(loop.val(r, idx[6]));
			_staging->backbones.push_back({code, name,
			                               backbone_from_text(text)});
		}

		_atomNum++;
		_compAtoms += adoptAtom(atom.release());
	}

	return true;
}

bool CifFile::processLoopAsLengths(cif::Loop &loop)
{
	return staged([&]() { return readLengths(loop); });
}

bool CifFile::readLengths(cif::Loop &loop)
{
	int idx[5];
	if (!getHeaders(loop, lengthHeaders, idx, 5, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		_staging->lengths.push_back({text_of(loop.val(r, idx[0])),
		                             text_of(loop.val(r, idx[1])),
		                             text_of(loop.val(r, idx[2])),
		                             (float)numberAt(loop, r, idx[3]),
		                             (float)numberAt(loop, r, idx[4]), false});
	}

	return true;
}

bool CifFile::processLoopAsAngles(cif::Loop &loop)
{
	return staged([&]() { return readAngles(loop); });
}

bool CifFile::readAngles(cif::Loop &loop)
{
	int idx[6];
	if (!getHeaders(loop, angleHeaders, idx, 6, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		_staging->angles.push_back({text_of(loop.val(r, idx[0])),
		                            text_of(loop.val(r, idx[1])),
		                            text_of(loop.val(r, idx[2])),
		                            text_of(loop.val(r, idx[3])),
		                            (float)numberAt(loop, r, idx[4]),
		                            (float)numberAt(loop, r, idx[5]), false});
	}

	return true;
}

namespace
{
// All three link readers pass ids through here, so that rows of different tables agree however the
// id was quoted: '"TRANS"' and TRANS both give TRANS. A marker becomes an empty string, unlike in
// text_of.
std::string link_id(const std::string &raw)
{
	std::string id = cif::as_string(raw);
	id.erase(std::remove(id.begin(), id.end(), '"'), id.end());
	return id;
}
}

bool CifFile::processLoopAsLinks(cif::Loop &loop)
{
	return staged([&]() { return readLinks(loop); });
}

bool CifFile::readLinks(cif::Loop &loop)
{
	int idx[3];
	if (!getHeaders(loop, linkHeaders, idx, 3, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		std::string code1 = text_of(loop.val(r, idx[1]));
		std::string code2 = text_of(loop.val(r, idx[2]));
		if (is_null(code1) || is_null(code2))
		{
			continue;
		}
		_staging->linkEnds.push_back({link_id(loop.val(r, idx[0])), code1,
		                              code2});
	}

	return true;
}

bool CifFile::processLoopAsLengthLinks(cif::Loop &loop)
{
	return staged([&]() { return readLengthLinks(loop); });
}

bool CifFile::readLengthLinks(cif::Loop &loop)
{
	int idx[5];
	if (!getHeaders(loop, linkLengthHeaders, idx, 5, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		// idx follows linkLengthHeaders, where the id stands last, so the id is entry 4 and the
		// atoms are entries 0 and 1.
		_staging->lengths.push_back({link_id(loop.val(r, idx[4])),
		                             text_of(loop.val(r, idx[0])),
		                             text_of(loop.val(r, idx[1])),
		                             (float)numberAt(loop, r, idx[2]),
		                             (float)numberAt(loop, r, idx[3]), true});
	}

	return true;
}

bool CifFile::processLoopAsAngleLinks(cif::Loop &loop)
{
	return staged([&]() { return readAngleLinks(loop); });
}

bool CifFile::readAngleLinks(cif::Loop &loop)
{
	int idx[6];
	if (!getHeaders(loop, linkAngleHeaders, idx, 6, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		_staging->angles.push_back({link_id(loop.val(r, idx[5])),
		                            text_of(loop.val(r, idx[0])),
		                            text_of(loop.val(r, idx[1])),
		                            text_of(loop.val(r, idx[2])),
		                            (float)numberAt(loop, r, idx[3]),
		                            (float)numberAt(loop, r, idx[4]), true});
	}

	return true;
}

bool CifFile::processLoopAsTorsions(cif::Loop &loop)
{
	return staged([&]() { return readTorsions(loop); });
}

bool CifFile::readTorsions(cif::Loop &loop)
{
	int idx[8];
	if (!getHeaders(loop, torsionHeaders, idx, 8, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		_staging->torsions.push_back({text_of(loop.val(r, idx[0])),
		                              text_of(loop.val(r, idx[1])),
		                              text_of(loop.val(r, idx[2])),
		                              text_of(loop.val(r, idx[3])),
		                              text_of(loop.val(r, idx[4])),
		                              (float)numberAt(loop, r, idx[5]),
		                              (float)numberAt(loop, r, idx[6]),
		                              periodAt(loop, r, idx[7])});
	}

	return true;
}

bool CifFile::processLoopAsChirals(cif::Loop &loop)
{
	return staged([&]() { return readChirals(loop); });
}

bool CifFile::readChirals(cif::Loop &loop)
{
	int idx[6];
	if (!getHeaders(loop, chiralHeaders, idx, 6, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		_staging->chirals.push_back({text_of(loop.val(r, idx[0])),
		                             text_of(loop.val(r, idx[1])),
		                             text_of(loop.val(r, idx[2])),
		                             text_of(loop.val(r, idx[3])),
		                             text_of(loop.val(r, idx[4])),
		                             chiral_sign(text_of(loop.val(r, idx[5])))});
	}

	return true;
}

// Works in two passes: the first groups row numbers by atom, the second builds one Atom per group.
// Grouping first lets the rows of one atom lie apart in the file.
bool CifFile::processLoopAsMacroAtoms(cif::Loop &loop)
{
	int idx[McTotal];
	if (!getHeaders(loop, macroColumns, idx, 12, McTotal))
	{
		return false;
	}

	auto cell = [&](size_t r, int col, const std::string &fallback)
	{
		if (col < 0 || is_null(loop.val(r, col)))
		{
			return fallback;
		}
		return text_of(loop.val(r, col));
	};

	// What cell() gives for a cell it does not replace, added to `out`;
	// false, with nothing added, where it would give the fallback.
	auto add_cell = [&](std::string &out, size_t r, int col)
	{
		if (col < 0 || is_null(loop.val(r, col)))
		{
			return false;
		}
		const std::string &raw = loop.val(r, col);
		// Only a value that starts with a quote or a semicolon has anything to strip; the others
		// are appended without building a temporary string for each cell.
		const char first = raw.empty() ? ' ' : raw[0];
		if (first == '"' || first == '\'' || first == ';')
		{
			out += text_of(raw);
		}
		else
		{
			out += raw;
		}
		return true;
	};

	// Rows of one atom (model, chain, residue, name) are its conformers,
	// gathered in file order; the first row placed decides the atom.
	std::vector<std::vector<size_t>> atomRows;
	std::vector<std::string> residueTexts;
	std::unordered_map<std::string, size_t> byKey;
	byKey.reserve(loop.length());
	bool numbered = (idx[McAuthSeq] >= 0 || idx[McLabelSeq] >= 0);

	std::string key;
	for (size_t r = 0; r < loop.length(); r++)
	{
		// The author's number wins if it reads as a finite number, then the label number, then
		// "?". Number 12 with insertion code A gives "12A"; without a code it gives "12 ", with a
		// trailing blank.
		std::string num = cell(r, idx[McAuthSeq], "");
		if (num.empty() || !std::isfinite(cifNumber(num)))
		{
			num = cell(r, idx[McLabelSeq], "?");
		}

		std::string ins = cell(r, idx[McInsCode], " ");
		std::string residue = num + ins;

		/* model|chain|residue|code|name, each by author where given */
		key.clear();
		// For model 1, chain A, residue 12, ALA and CA the key is "1|A|12 |ALA|CA". The bars keep
		// neighbouring parts from running together.
		add_cell(key, r, idx[McModel]);
		key += '|';
		add_cell(key, r, idx[McAuthAsym]) || add_cell(key, r, idx[McAsym]);
		key += '|';
		key += residue;
		key += '|';
		add_cell(key, r, idx[McAuthComp]) || add_cell(key, r, idx[McComp]);
		key += '|';
		add_cell(key, r, idx[McAuthAtom]) || add_cell(key, r, idx[McAtom]);

		// Offers the index a new atom would get; for a known key emplace changes nothing and
		// returns the entry with the old index. CA in rows 0 and 2 with CB in row 1 gives atomRows
		// {0, 2} and {1}.
		auto placed = byKey.emplace(key, atomRows.size());
		if (placed.second)
		{
			atomRows.push_back({r});
			residueTexts.push_back(residue);
		}
		else
		{
			atomRows[placed.first->second].push_back(r);
		}
	}

	// The model of the first atom in the file; addMacroAtom is told for each atom whether its
	// model differs from this one.
	std::string firstModel;
	for (size_t i = 0; i < atomRows.size(); i++)
	{
		// Set at j == 0, which each group reaches since none is empty, and owned here until
		// release(), so a bad coordinate in a later row frees the atom.
		std::unique_ptr<Atom> atom;
		std::string model;

		for (size_t j = 0; j < atomRows[i].size(); j++)
		{
			size_t r = atomRows[i][j];
			glm::vec3 pos(coordinateAt(loop, r, idx[McX]), coordinateAt(loop, r, idx[McY]),
			              coordinateAt(loop, r, idx[McZ]));
			double b = cifNumber(loop.val(r, idx[McB]));
			float occ = (float)cifNumber(loop.val(r, idx[McOcc]));
			occ = (occ < 0) ? 0 : occ;

			if (j == 0)
			{
				atom.reset(new Atom());
				atom->setElementSymbol(text_of(loop.val(r, idx[McType])));
				atom->setAtomName(cell(r, idx[McAuthAtom],
				                       text_of(loop.val(r, idx[McAtom]))));
				double id = cifNumber(loop.val(r, idx[McId]));
				// Serial numbers beyond int are as good as none.
				bool serial = std::isfinite(id) && std::fabs(id) <= INT_MAX;
				// The range is tested first because converting a double that does not fit an int
				// is undefined.
				atom->setAtomNum(serial ? (int)id : -1);
				atom->setHetatm(text_of(loop.val(r, idx[McGroup])) == "HETATM");
				atom->setInitialPosition(pos, b, glm::mat3(1.f), 1);
				atom->setOccupancy(occ);
				atom->setCode(cell(r, idx[McAuthComp],
				                   text_of(loop.val(r, idx[McComp]))));
				atom->setChain(cell(r, idx[McAuthAsym],
				                    text_of(loop.val(r, idx[McAsym]))));
				// With neither sequence column in the loop every residue text would start with
				// "?", so no id is set.
				if (numbered)
				{
					atom->setResidueId(residueTexts[i]);
				}

				model = cell(r, idx[McModel], "1");
				if (i == 0)
				{
					firstModel = model;
				}
			}

			std::string alt = loop.val(r, idx[McAlt]);
			// Conformers are named by one character: the first of the alternate id, or a NUL when
			// there is none. The name is thus one character long even then, not empty.
			std::string conf(1, is_null(alt) ? '\0' : text_of(alt)[0]);
			Atom::AtomPlacement place;
			place.pos.ave = pos;
			place.b = b;
			place.occupancy = occ;
			// The first row is added as well, so an atom without alternates has one conformer.
			atom->addConformer(conf, place);
		}

		addMacroAtom(atom.release(), model, model != firstModel);
	}

	return true;
}

// Needs all six columns. Rows whose amplitude is NaN are skipped before the indices are looked at,
// so missing indices throw only for rows with an amplitude.
bool CifFile::processLoopAsReflections(cif::Loop &loop)
{
	int idx[6];
	if (!getHeaders(loop, reflHeaders, idx, 6, -1))
	{
		return false;
	}

	for (size_t r = 0; r < loop.length(); r++)
	{
		float amplitude = (float)cifNumber(loop.val(r, idx[4]));
		if (std::isnan(amplitude))
		{
			continue;
		}

		double h = cifNumber(loop.val(r, idx[0]));
		double k = cifNumber(loop.val(r, idx[1]));
		double l = cifNumber(loop.val(r, idx[2]));
		if (!std::isfinite(h) || !std::isfinite(k) || !std::isfinite(l))
		{
			throw std::runtime_error(_reading + ": reflection row "
			                         + std::to_string(r + 1)
			                         + " has no Miller indices");
		}
		// Checked before the casts below, which would be undefined for values that do not fit an
		// int.
		if (std::fabs(h) > max_miller_index || std::fabs(k) > max_miller_index
		    || std::fabs(l) > max_miller_index)
		{
			throw std::runtime_error(_reading + ": reflection row "
			                         + std::to_string(r + 1)
			                         + " has a Miller index out of range");
		}

		Reflection refl;
		refl.h = (int)h;
		refl.k = (int)k;
		refl.l = (int)l;
		// Compares the raw cell, so only a bare lower-case f marks a free reflection.
		refl.free = (loop.val(r, idx[3]) == "f");
		refl.f = amplitude;
		refl.sigf = (float)cifNumber(loop.val(r, idx[5]));
		_reflections.push_back(refl);
	}

	return true;
}
