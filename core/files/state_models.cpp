// Records of the file manager, models, their polymers and ligands, and the
// sequences, residues and torsion references inside them.
#include "core/files/state_file.h"

#include "core/entities/Ligand.h"
#include "core/entities/Model.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Polymer.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/entities/TorsionRef.h"
#include "core/files/FileManager.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <set>
#include <stdexcept>

const json &array_at(const json &j, const char *key)
{
	// The result refers into j and is valid as long as j is. A missing key throws out_of_range,
	// which the guards for older files absorb; a value of another kind throws a type error, which
	// handlers for out_of_range alone let through.
	const json &v = j.at(key);
	if (!v.is_array())
	{
		// Throws the library's type error, naming both kinds.
		(void)v.get<std::vector<json> >();
	}
	return v;
}

float finite_float(const json &v, const std::string &key)
{
	if (v.is_boolean())
	{
		return v.get<bool>() ? 1.f : 0.f;
	}
	if (!v.is_number())
	{
		// Throws the library's type error, naming both kinds.
		return v.get<float>();
	}
	double d = v.get<double>();
	// Tested as a double, before narrowing: 1e300 is finite here but beyond FLT_MAX, and the cast
	// below could not represent it.
	if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
	{
		throw StateValueError("key \"" + key + "\" holds " + v.dump()
		                      + ", which is not a finite number a "
		                      "single-precision field can hold");
	}
	return (float)d;
}

float json_float(const json &j, const char *key)
{
	return finite_float(j.at(key), key);
}

int whole_number(const json &v, const std::string &key)
{
	bool fits = false;
	int n = 0;
	// The unsigned test has to come first, because is_number_integer() is true for unsigned values
	// too. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range test.
	if (v.is_number_unsigned())
	{
		uint64_t u = v.get<uint64_t>();
		fits = u <= (uint64_t)INT_MAX;
		n = fits ? (int)u : 0;
	}
	else if (v.is_number_integer())
	{
		int64_t i = v.get<int64_t>();
		fits = i >= INT_MIN && i <= INT_MAX;
		n = fits ? (int)i : 0;
	}
	else if (v.is_number_float())
	{
		double d = v.get<double>();
		// The bounds are open and one step outside the int range because the cast drops the
		// fraction: 2147483647.9 becomes 2147483647 and fits, while 2147483648.0 is refused.
		fits = std::isfinite(d) && d > (double)INT_MIN - 1 && d < (double)INT_MAX + 1;
		n = fits ? (int)d : 0;
	}
	else
	{
		// Throws the library's type error, naming both kinds.
		return v.get<int>();
	}
	if (!fits)
	{
		throw StateValueError("key \"" + key + "\" holds " + v.dump()
		                      + ", which is not a whole number in the "
		                      "range of an int");
	}
	return n;
}

int json_int(const json &j, const char *key)
{
	return whole_number(j.at(key), key);
}

// Walks the tree depth first and stops at the first bad number by throwing. Only floating values
// are tested, since integers are always finite.
static void check_finite(const json &v, const std::string &where)
{
	if (v.is_number_float() && !std::isfinite(v.get<double>()))
	{
		throw std::runtime_error(where + " is not a finite number");
	}
	if (v.is_object())
	{
		for (auto it = v.begin(); it != v.end(); ++it)
		{
			// An empty path marks the root, so a top-level key gets no leading slash: "metadata"
			// first, then "metadata/ruler" one level down.
			check_finite(*it, where.empty() ? it.key() : where + "/" + it.key());
		}
	}
	else if (v.is_array())
	{
		for (size_t i = 0; i < v.size(); i++)
		{
			check_finite(v[i], where + "/" + std::to_string(i));
		}
	}
}

void check_finite(const json &doc)
{
	check_finite(doc, "");
}

/* glm::mat4 */

void nlohmann::adl_serializer<glm::mat4>::to_json(json &j, const glm::mat4 &m)
{
	j = json::array();
	for (int c = 0; c < 4; c++)
	{
		for (int r = 0; r < 4; r++)
		{
			// glm indexes a matrix by column, then row, so item 6 of the array is m[1][2]. The
			// reader's i / 4 and i % 4 undo exactly this order.
			j.push_back(m[c][r]);
		}
	}
}

void nlohmann::adl_serializer<glm::mat4>::from_json(const json &j, glm::mat4 &m)
{
	if (j.is_number())
	{
		float f = finite_float(j, "transforms");
		m = glm::mat4(f);
		// glm::mat4(f) sets the diagonal alone and leaves zeros elsewhere, so the loop is what
		// puts f into the other twelve elements.
		for (int i = 0; i < 16; i++)
		{
			m[i / 4][i % 4] = f;
		}
		return;
	}
	if (!j.is_array())
	{
		throw std::runtime_error("Invalid value type");
	}
	for (size_t i = 0; i < 16; i++)
	{
		// Starting from 0 makes a short array pad with zeros, not with the identity: an empty
		// array gives an all-zero matrix. Items past the sixteenth are ignored.
		float f = 0;
		if (i < j.size())
		{
			const json &e = j[i];
			bool empty = e.is_null() || ((e.is_array() || e.is_object())
			                             && e.empty());
			if (!empty)
			{
				f = finite_float(e, "transforms");
			}
		}
		m[i / 4][i % 4] = f;
	}
}

/* file and model managers */

void to_json(json &j, const FileManager &fm)
{
	j = json{{"files", fm.fileList()}};
}

void from_json(const json &j, FileManager &fm)
{
	std::vector<std::string> names;
	// The list is replaced by an empty one before "files" is looked up, so a record without that
	// key throws with the old names already gone.
	fm.replaceFiles(names);
	for (const json &f : array_at(j, "files"))
	{
		fm.addFile(f.get<std::string>());
		fm.clickTicker();
	}
}

void to_json(json &j, const ModelManager &mm)
{
	json models = json::array();
	for (const Model &m : const_cast<ModelManager &>(mm).models())
	{
		models.push_back(m);
	}
	j = json{{"models", models}};
}

void from_json(const json &j, ModelManager &mm)
{
	// Models are built in a local list and swapped in after the last one is read, so an exception
	// on the way leaves the manager's models as they were.
	std::list<Model> models;
	std::set<std::string> names;
	for (const json &m : array_at(j, "models"))
	{
		models.emplace_back();
		Model &model = models.back();
		from_json(m, model);
		mm.clickTicker();
		// Models are found by name in any case, so a second model of one
		// name would be out of reach: it is kept under a name of its own.
		std::string name = model.name();
		std::string lower = name;
		to_lower(lower);
		// Candidates are built from the model's unchanged name and compared in lower case. With
		// "apo", "APO" and "Apo" in the file, the second becomes "APO_2"; the third tries "Apo_2",
		// finds "apo_2" taken and becomes "Apo_3".
		for (int n = 2; names.count(lower); n++)
		{
			name = model.name() + "_" + std::to_string(n);
			lower = name;
			to_lower(lower);
		}
		if (name != model.name())
		{
			Line() << "Warning: the state file holds two models named "
			       << model.name() << "; the second is kept as " << name;
			model.setName(name);
			// Instances hold the model's name as their model id, read from the file, so they must
			// follow the renaming or they would refer to the first model.
			for (Instance *i : model.instances())
			{
				i->setModelId(name);
			}
		}
		names.insert(lower);
	}
	mm.models().swap(models);
	// Each model's reader has already called housekeeping(); this second round comes after any
	// renaming and once the whole set is in the manager's list.
	for (Model &m : mm.models())
	{
		m.housekeeping();
	}
}

/* models */

void to_json(json &j, const Model &cm)
{
	Model &m = const_cast<Model &>(cm);
	j = json::object();
	j["name"] = m.name();
	j["filename"] = m.filename();
	j["chain_to_entity"] = m.chainToEntity();
	json polymers = json::array();
	for (const Polymer &p : m.polymers())
	{
		polymers.push_back(p);
	}
	j["molecules"] = polymers;
	// The array is stored under its key only when complete. If a ligand cannot be converted,
	// "ligands" stays out, and the reader then takes the model for an older one without a warning.
	try
	{
		json ligands = json::array();
		for (const Ligand &l : m.ligands())
		{
			ligands.push_back(l);
		}
		j["ligands"] = ligands;
	}
	catch (const json::exception &err)
	{
		Line() << "Warning: ligands of model " << m.name()
		       << " not saved: " << err.what();
	}
	j["datafile"] = m.dataFile();
}

void from_json(const json &j, Model &m)
{
	// Name and file name are read outside the guard, so a model lacking either throws to the
	// caller instead of being kept in part.
	m.setName(j.at("name").get<std::string>());
	m.setFilename(j.at("filename").get<std::string>());

	try
	{
		const json &chains = j.at("chain_to_entity");
		if (!chains.is_object())
		{
			(void)chains.get<std::map<std::string, std::string> >();
		}
		for (const auto &entry : chains.items())
		{
			m.setEntityForChain(entry.key(), entry.value().get<std::string>());
		}
		std::list<Polymer> polymers;
		for (const json &p : array_at(j, "molecules"))
		{
			polymers.emplace_back();
			from_json(p, polymers.back());
		}
		// Polymers are swapped in before the ligands are read, so a bad ligand costs the ligands
		// alone. A bad polymer leaves both lists untouched, though the chain entries set above
		// remain.
		m.polymers().swap(polymers);
		std::list<Ligand> ligands;
		for (const json &l : array_at(j, "ligands"))
		{
			ligands.emplace_back();
			from_json(l, ligands.back());
		}
		m.ligands().swap(ligands);
	}
	catch (const StateValueError &)
	{
		// StateValueError is itself a std::exception, so this handler must stand before the
		// general one, which would otherwise turn an impossible number into a mere warning.
		throw;
	}
	catch (const std::exception &err)
	{
		// Older files have no ligands; anything else is worth a word.
		if (j.contains("ligands"))
		{
			Line() << "Warning: model " << m.name() << " read only in "
			       << "part: " << err.what();
		}
	}

	// Read after the guard, so a model kept in part still gets its data file and its housekeeping.
	if (j.contains("datafile"))
	{
		m.setDataFile(j.at("datafile").get<std::string>());
	}
	m.housekeeping();
}

/* instances */

void to_json(json &j, const Polymer &cp)
{
	Polymer &p = const_cast<Polymer &>(cp);
	j = json::object();
	j["model_id"] = p.modelId();
	j["entity_id"] = p.entityId();
	j["refined"] = p.isRefined();
	json transforms = json::object();
	for (const auto &t : p.transforms())
	{
		// One element that is not finite leaves out the whole matrix. In the file it would become
		// null, which the matrix reader takes as 0, and check_finite would throw on the document.
		bool finite = true;
		for (int i = 0; i < 16; i++)
		{
			finite = finite && std::isfinite(t.second[i / 4][i % 4]);
		}
		if (finite)
		{
			transforms[t.first] = t.second;
		}
		else
		{
			// A refinement that failed; the next one makes it again.
			Line() << "Warning: transform of " << t.first << " in "
			       << p.id() << " is not finite and is not saved";
		}
	}
	j["transforms"] = transforms;
	j["chain_ids"] = p.chainIds();
	j["sequence"] = *p.sequence();
	j["prolined"] = p.isProlined();
}

void from_json(const json &j, Polymer &p)
{
	// The single "chain_id" takes precedence over the "chain_ids" set that the writer stores. With
	// neither key the chain ids stay as constructed, without an error.
	if (j.contains("chain_id"))
	{
		p.setChainIds({j.at("chain_id").get<std::string>()});
	}
	else if (j.contains("chain_ids"))
	{
		p.setChainIds(j.at("chain_ids").get<std::set<std::string> >());
	}

	std::string entity = j.at("entity_id").get<std::string>();
	p.setEntityId(entity);
	p.setModelId(j.at("model_id").get<std::string>());

	Sequence *sequence = p.sequence();
	// Fills the polymer's existing sequence in place, so a default-constructed Polymer must
	// already have one.
	from_json(j.at("sequence"), *sequence);
	// The sequence record holds only its two residue lists, so the entity name has to be passed on
	// from the polymer.
	sequence->setEntityName(entity);

	p.setProlined(j.contains("prolined") ? j.at("prolined").get<bool>()
	                                     : false);

	try
	{
		// The flag is set before "transforms" is looked up and stays even if that key is missing.
		// The map is converted whole before it is handed over, so no partial set of transforms is
		// stored.
		p.setRefined(j.at("refined").get<bool>());
		p.setTransforms(j.at("transforms")
		                .get<std::map<std::string, glm::mat4> >());
	}
	catch (const StateValueError &)
	{
		throw;
	}
	catch (const std::exception &)
	{
		// Older files keep no refinement state.
	}
}

void to_json(json &j, const Ligand &l)
{
	j = json::object();
	j["model_id"] = l.modelId();
	j["chain"] = l.chain();
	j["code"] = l.code();
	j["anchor_desc"] = l.anchorDesc();
	j["residue_ids"] = l.residueIds();
	// Kept so that a ligand entity finds its ligands again.
	j["entity_id"] = l.entityId();
}

void from_json(const json &j, Ligand &l)
{
	// Missing required keys are not caught here. They reach the model reader's guard, which then
	// takes over none of that model's ligands.
	l.setChain(j.at("chain").get<std::string>());
	if (j.contains("model_id"))
	{
		l.setModelId(j.at("model_id").get<std::string>());
	}
	std::set<ResidueId> ids;
	for (const json &id : array_at(j, "residue_ids"))
	{
		ids.insert(id.get<ResidueId>());
	}
	l.setResidueIds(ids);
	l.setAnchorDesc(j.at("anchor_desc").get<std::string>());
	l.setCode(j.at("code").get<std::string>());
	if (j.contains("entity_id"))
	{
		l.setEntityId(j.at("entity_id").get<std::string>());
	}
}

/* sequences */

void to_json(json &j, const Sequence &cs)
{
	Sequence &s = const_cast<Sequence &>(cs);
	json residues = json::array();
	for (const Residue &r : s.residues())
	{
		residues.push_back(r);
	}
	json master = json::array();
	for (const Residue &r : s.masterList())
	{
		master.push_back(r);
	}
	j = json{{"residues", residues}, {"master", master}};
}

void from_json(const json &j, Sequence &s)
{
	// Both lists are read before either is swapped in, so a failure in "master" does not leave new
	// residues beside an old master list.
	std::deque<Residue> residues;
	for (const json &r : array_at(j, "residues"))
	{
		residues.emplace_back();
		from_json(r, residues.back());
	}
	std::deque<Residue> master;
	for (const json &r : array_at(j, "master"))
	{
		master.emplace_back();
		from_json(r, master.back());
	}
	s.residues().swap(residues);
	s.masterList().swap(master);
	s.housekeeping();
}

void to_json(json &j, const Residue &r)
{
	j = json::object();
	j["id"] = r.id();
	j["chain"] = r.chain();
	j["code"] = r.code();
	// Written only when true; the reader therefore sets the flag to false first and changes it if
	// a key is present.
	if (r.nothing())
	{
		j["nout"] = true;
	}
	json torsions = json::array();
	for (const TorsionRef &t : r.torsionRefs())
	{
		torsions.push_back(t);
	}
	j["torsions"] = torsions;
}

void from_json(const json &j, Residue &r)
{
	ResidueId id = j.at("id").get<ResidueId>();
	std::string chain = j.at("chain").get<std::string>();
	std::string code = j.at("code").get<std::string>();
	// The assignment replaces the whole residue, so the flag and the torsions have to be applied
	// after it.
	r = Residue(id, code, chain);

	r.setNothing(false);
	try
	{
		if (j.contains("nothing"))
		{
			r.setNothing(j.at("nothing").get<bool>());
		}
		else if (j.contains("nout"))
		{
			r.setNothing(j.at("nout").get<bool>());
		}
	}
	catch (const StateValueError &)
	{
		throw;
	}
	catch (const std::exception &)
	{
	}

	try
	{
		std::vector<TorsionRef> refs;
		for (const json &t : array_at(j, "torsions"))
		{
			refs.push_back(t.get<TorsionRef>());
		}
		for (const TorsionRef &t : refs)
		{
			r.addTorsionRef(t);
		}
	}
	catch (const StateValueError &)
	{
		throw;
	}
	catch (const std::exception &)
	{
		// A residue without readable torsions keeps none.
	}
	r.housekeeping();
}

void to_json(json &j, const ResidueId &id)
{
	j = json{{"num", id.num}, {"insert", id.insert}};
}

void from_json(const json &j, ResidueId &id)
{
	// A stored 12.7 is read as 12, while 1e300 throws StateValueError, which the model reader's
	// guard passes on.
	id.num = json_int(j, "num");
	id.insert = j.at("insert").get<std::string>();
}

void to_json(json &j, const TorsionRef &t)
{
	j = json{{"desc", t.desc()}};
	// An angle never measured stays out, and reads back as unset.
	if (std::isfinite(t.angle()))
	{
		j["angle"] = t.angle();
	}
}

void from_json(const json &j, TorsionRef &t)
{
	try
	{
		// The description is stored before the angle is looked up, so a record without "angle"
		// keeps its description and ends quietly in the general handler.
		t.setDesc(j.at("desc").get<std::string>());
		t.setAngle(json_float(j, "angle"));
	}
	catch (const StateValueError &)
	{
		throw;
	}
	catch (const std::exception &)
	{
	}
	t.housekeeping();
}
