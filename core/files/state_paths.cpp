// Records of the stored paths: the path manager, each path and the motions,
// twists and residue torsions inside it.
#include "core/files/state_file.h"

#include "core/entities/ResidueTorsion.h"
#include "core/utils/edition.h"

void to_json(json &j, const WayPoints &w)
{
	j = json{{"params", w.params}};
}

void from_json(const json &j, WayPoints &w)
{
	// A record that is no object or lacks "params" leaves the way points as they were. If the key
	// is present it must hold an array, and the old values are replaced only after every number
	// has been read.
	if (j.is_object() && j.contains("params"))
	{
		const json &params = array_at(j, "params");
		std::vector<float> read;
		for (const json &p : params)
		{
			read.push_back(finite_float(p, "params"));
		}
		w.params = read;
	}
}

void to_json(json &j, const Motion &m)
{
	j = json{{"wp", m.wp}, {"flip", m.flip}, {"angle", m.angle}};
}

void from_json(const json &j, Motion &m)
{
	from_json(j.at("wp"), m.wp);
	m.flip = j.at("flip").get<bool>();
	m.angle = json_float(j, "angle");
}

void to_json(json &j, const PeptideTwist &t)
{
	j = json{{"twist", t.twist}};
}

void from_json(const json &j, PeptideTwist &t)
{
	t.twist = json_float(j, "twist");
}

void to_json(json &j, const ResidueTorsion &rt)
{
	j = json::object();
	j["entity"] = rt._entityName;
	j["torsion"] = rt.torsion();
	// The set flags are not stored themselves: a key is written only when its flag is true, and
	// the reader raises the flag when it finds the key. It never lowers one, so it expects a
	// freshly constructed object.
	if (rt._masterSet)
	{
		j["master"] = rt._master;
	}
	if (rt._localSet)
	{
		j["local"] = rt._local;
	}
}

void from_json(const json &j, ResidueTorsion &rt)
{
	rt._entityName = j.at("entity").get<std::string>();
	TorsionRef torsion;
	from_json(j.at("torsion"), torsion);
	rt.setTorsion(torsion);
	if (j.contains("master"))
	{
		rt._master = j.at("master").get<ResidueId>();
		rt._masterSet = true;
	}
	if (j.contains("local"))
	{
		rt._local = j.at("local").get<ResidueId>();
		rt._localSet = true;
	}
}

// Shared by the motions and the peptide twists, which differ only in the type under "storage".
// Entries are written in vector order, each pairing a residue torsion with its value.
template <class V>
static void headed_to_json(json &j, const RTVector<V> &v)
{
	j = json::array();
	for (const auto &entry : v.entries())
	{
		j.push_back(json{{"rt", entry.header}, {"storage", entry.storage}});
	}
}

template <class V>
static void headed_from_json(const json &j, RTVector<V> &v)
{
	if (!j.is_array())
	{
		(void)j.get<std::vector<json> >();
	}
	// The new entries replace the old ones in one assignment at the end, so an error in any of
	// them leaves the vector unchanged.
	std::vector<typename RTVector<V>::HeaderValue> entries;
	for (const json &e : j)
	{
		typename RTVector<V>::HeaderValue hv;
		ResidueTorsion rt;
		from_json(e.at("rt"), rt);
		hv.header = rt;
		from_json(e.at("storage"), hv.storage);
		entries.push_back(hv);
	}
	v.entries() = entries;
}

void to_json(json &j, const RTMotion &v) { headed_to_json(j, v); }
void from_json(const json &j, RTMotion &v) { headed_from_json(j, v); }
void to_json(json &j, const RTPeptideTwist &v) { headed_to_json(j, v); }
void from_json(const json &j, RTPeptideTwist &v) { headed_from_json(j, v); }

void to_json(json &j, const Path &p)
{
	j = json::object();
	j["model"] = p.model_id;
	j["start"] = p.start_id;
	j["end"] = p.end_id;
	j["motions"] = p.motions;
	// The earlier edition's paths are their motions alone.
	if (earlier_edition())
	{
		return;
	}
	j["twists"] = p.twists;
	j["hash"] = p.hash;
	j["clash_score"] = p.clash_score;
	j["momentum_score"] = p.momentum_score;
	j["activation_energy"] = p.activation_energy;
	j["maximum_momentum_distance"] = p.maximum_momentum_distance;
	j["maximum_clash_distance"] = p.maximum_clash_distance;
}

void from_json(const json &j, Path &p)
{
	p.start_id = j.at("start").get<std::string>();
	p.end_id = j.at("end").get<std::string>();
	p.model_id = j.at("model").get<std::string>();
	from_json(j.at("motions"), p.motions);
	// Mirrors the writer: in the earlier edition, twists and scores are ignored even if the file
	// holds them, and those fields keep their defaults.
	if (earlier_edition())
	{
		return;
	}
	if (j.contains("twists"))
	{
		from_json(j.at("twists"), p.twists);
	}
	// The hash decides for both scores. With it, "clash_score" and "momentum_score" are required
	// and a missing one throws; without it, scores in the file are passed over. The hash is
	// assigned last, so it is never set without them.
	if (j.contains("hash"))
	{
		p.clash_score = json_float(j, "clash_score");
		p.momentum_score = json_float(j, "momentum_score");
		p.hash = j.at("hash").get<std::string>();
	}
	if (j.contains("maximum_momentum_distance"))
	{
		p.maximum_momentum_distance = json_float(j, "maximum_momentum_distance");
	}
	if (j.contains("maximum_clash_distance"))
	{
		p.maximum_clash_distance = json_float(j, "maximum_clash_distance");
	}
	if (j.contains("activation_energy"))
	{
		p.activation_energy = json_float(j, "activation_energy");
	}
}

void to_json(json &j, const PathManager &pm)
{
	json paths = json::array();
	for (const Path &p : pm.paths())
	{
		paths.push_back(p);
	}
	j = json{{"paths", paths}};
}

void from_json(const json &j, PathManager &pm)
{
	// Paths collect in a local list, so one unreadable path throws before the manager's list is
	// touched. Housekeeping follows the swap because it has to see the new paths.
	std::list<Path> paths;
	for (const json &p : array_at(j, "paths"))
	{
		paths.emplace_back();
		from_json(p, paths.back());
	}
	pm.paths().swap(paths);
	pm.housekeeping();
}
