// The records of the state file: one to_json/from_json pair per kind of
// object, found by nlohmann-json through argument-dependent lookup, so a
// record nested in another converts with its own pair. Writers write every
// key; readers fill a default-constructed object and tell required keys
// (a missing one throws the library's out-of-range error) from optional
// ones and from guarded groups, which end quietly at their first error.
#ifndef KELVO_FILES_STATE_FILE_H
#define KELVO_FILES_STATE_FILE_H

#include "core/files/PathRecords.h"

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

class EntityManager;
class FileManager;
class LigandEntity;
class LigandEntityManager;
class Ligand;
class Metadata;
class Model;
class ModelManager;
class Polymer;
class PolymerEntity;
class PolymerEntityManager;
class Residue;
class ResidueTorsion;
class Rule;
class Ruler;
class Sequence;
class TorsionRef;
struct ResidueId;
struct Value;
struct VisualPreferences;

using json = nlohmann::json;

void to_json(json &j, const FileManager &fm);
void from_json(const json &j, FileManager &fm);
void to_json(json &j, const ModelManager &mm);
void from_json(const json &j, ModelManager &mm);
void to_json(json &j, const Model &m);
void from_json(const json &j, Model &m);
void to_json(json &j, const Polymer &p);
void from_json(const json &j, Polymer &p);
void to_json(json &j, const Ligand &l);
void from_json(const json &j, Ligand &l);
void to_json(json &j, const Sequence &s);
void from_json(const json &j, Sequence &s);
void to_json(json &j, const Residue &r);
void from_json(const json &j, Residue &r);
void to_json(json &j, const ResidueId &id);
void from_json(const json &j, ResidueId &id);
void to_json(json &j, const TorsionRef &t);
void from_json(const json &j, TorsionRef &t);

void to_json(json &j, const EntityManager &em);
void from_json(const json &j, EntityManager &em);
void to_json(json &j, const PolymerEntityManager &m);
void from_json(const json &j, PolymerEntityManager &m);
void to_json(json &j, const LigandEntityManager &m);
void from_json(const json &j, LigandEntityManager &m);
void to_json(json &j, const PolymerEntity &e);
void from_json(const json &j, PolymerEntity &e);
void to_json(json &j, const LigandEntity &e);
void from_json(const json &j, LigandEntity &e);
void to_json(json &j, const VisualPreferences &v);
void from_json(const json &j, VisualPreferences &v);

void to_json(json &j, const PathManager &pm);
void from_json(const json &j, PathManager &pm);
void to_json(json &j, const Path &p);
void from_json(const json &j, Path &p);
void to_json(json &j, const RTMotion &v);
void from_json(const json &j, RTMotion &v);
void to_json(json &j, const RTPeptideTwist &v);
void from_json(const json &j, RTPeptideTwist &v);
void to_json(json &j, const ResidueTorsion &rt);
void from_json(const json &j, ResidueTorsion &rt);
void to_json(json &j, const Motion &m);
void from_json(const json &j, Motion &m);
void to_json(json &j, const WayPoints &w);
void from_json(const json &j, WayPoints &w);
void to_json(json &j, const PeptideTwist &t);
void from_json(const json &j, PeptideTwist &t);

void to_json(json &j, const Metadata &m);
void from_json(const json &j, Metadata &m);
void to_json(json &j, const Value &v);
void from_json(const json &j, Value &v);
void to_json(json &j, const Ruler &r);
void from_json(const json &j, Ruler &r);
void to_json(json &j, const Rule &r);
void from_json(const json &j, Rule &r);

/** Colour schemes 0 to 3 as the state file names them: 0 is null (and
 *  "blueorange" when read), then "orangewhitepurple", "heat", "cluster4x";
 *  an unknown value reads as 0. */
json scheme_to_json(int scheme);
int scheme_from_json(const json &j);

/** A number in the state file that no field can hold (1e300 as a residue
 *  number, an infinite range); names the key. The guards that forgive
 *  missing or older keys pass it on, so such a file is refused whole. */
struct StateValueError : public std::runtime_error
{
	using std::runtime_error::runtime_error;
};

/** The value under a required key, which must be an array (else the
 *  library's type error). */
const json &array_at(const json &j, const char *key);

/** Reads a required float: any number, or a boolean as 0 or 1. A number
 *  that is not finite as a float throws StateValueError. */
float json_float(const json &j, const char *key);
/** The same for a value already looked up under the key. */
float finite_float(const json &v, const std::string &key);
/** A whole number (a floating one truncated) that fits an int; else
 *  StateValueError naming the key. */
int json_int(const json &j, const char *key);
int whole_number(const json &v, const std::string &key);

/** Throws std::runtime_error naming the place ("metadata/ruler/rules/0/min")
 *  of the first number in the document that is not finite: the writer
 *  would store it as null, which no reader takes back. */
void check_finite(const json &doc);

namespace nlohmann
{
template <>
struct adl_serializer<glm::mat4>
{
	/** Sixteen numbers, column after column. */
	static void to_json(json &j, const glm::mat4 &m);
	/** A number fills every element; an array fills element i from item i
	 *  (missing, null and empty items give 0); anything else throws
	 *  "Invalid value type". */
	static void from_json(const json &j, glm::mat4 &m);
};
}

#endif
