// Records of the master metadata: its rows and key set, cell values, the
// ruler and its display rules.
#include "core/files/state_file.h"

#include "core/data/Metadata.h"
#include "core/data/Rule.h"
#include "core/data/Ruler.h"
#include "core/data/Value.h"

namespace
{
// The two tables are paired by position, so an entry must be added to both at once. Scheme 0
// stands twice, and null comes first, so writing 0 gives null while "blueorange" is matched in
// reading alone. Scheme 2 is found at index 4 and written as "heat".
const json scheme_names[] = {nullptr, "blueorange", "orangewhitepurple",
                             "cluster4x", "heat"};
const int scheme_numbers[] = {0, 0, 1, 3, 2};
}

json scheme_to_json(int scheme)
{
	for (size_t i = 0; i < 5; i++)
	{
		if (scheme_numbers[i] == scheme)
		{
			return scheme_names[i];
		}
	}
	return nullptr;
}

int scheme_from_json(const json &j)
{
	for (size_t i = 0; i < 5; i++)
	{
		if (scheme_names[i] == j)
		{
			return scheme_numbers[i];
		}
	}
	return 0;
}

void to_json(json &j, const Value &v)
{
	j = json{{"text", v.text}};
}

void from_json(const json &j, Value &v)
{
	v.text = j.at("text").get<std::string>();
	v.housekeeping();
}

void to_json(json &j, const Rule &r)
{
	j = json::object();
	j["type"] = (int)r.type;
	j["scheme"] = scheme_to_json(r.scheme);
	j["label"] = r.label;
	j["min"] = r.min;
	j["max"] = r.max;
	j["assigned"] = r.assigned;
	j["header"] = r.header;
	j["headervalue"] = r.headervalue;
	j["point_type"] = r.point_type;
}

void from_json(const json &j, Rule &r)
{
	// Keys in this order; the first missing one ends the record and the
	// rest keep a line-series rule's defaults.
	try
	{
		int type = json_int(j, "type");
		// Checked before the cast, so a 3 never becomes a Rule::Type. StateValueError is not a
		// json::out_of_range, so it passes the catch below, as do type errors from the other keys.
		if (type < 0 || type > 2)
		{
			throw StateValueError("key \"type\" holds " + j.at("type").dump()
			                      + ", which is not a rule type (0, 1 or 2)");
		}
		r.type = (Rule::Type)type;
		r.scheme = scheme_from_json(j.at("scheme"));
		r.label = json_int(j, "label");
		r.min = json_float(j, "min");
		r.max = json_float(j, "max");
		r.assigned = j.at("assigned").get<bool>();
		r.header = j.at("header").get<std::string>();
		r.headervalue = j.at("headervalue").get<std::string>();
		r.point_type = json_int(j, "point_type");
	}
	catch (const json::out_of_range &)
	{
	}
}

void to_json(json &j, const Ruler &r)
{
	json rules = json::array();
	for (const Rule &rule : r.rules())
	{
		rules.push_back(rule);
	}
	j = json{{"rules", rules}};
}

void from_json(const json &j, Ruler &r)
{
	try
	{
		// Rules gather in a local vector and replace the ruler's own after the last is read. A
		// rule with missing keys still counts, because its own reader absorbs that error.
		std::vector<Rule> rules;
		for (const json &e : array_at(j, "rules"))
		{
			Rule rule(Rule::LineSeries);
			from_json(e, rule);
			rules.push_back(rule);
		}
		r.rules() = rules;
	}
	catch (const json::out_of_range &)
	{
	}
}

void to_json(json &j, const Metadata &m)
{
	json rows = json::array();
	for (const KeyValues &row : m.rows())
	{
		json o = json::object();
		for (const auto &cell : row)
		{
			o[cell.first] = cell.second;
		}
		rows.push_back(o);
	}
	j = json::object();
	j["source"] = m.source();
	j["headers"] = m.keys();
	j["data"] = rows;
	j["ruler"] = m.ruler();
}

void from_json(const json &j, Metadata &m)
{
	m.setSource(j.at("source").get<std::string>());
	try
	{
		std::list<KeyValues> rows;
		for (const json &o : array_at(j, "data"))
		{
			// Converting a row that is not an object to a map throws the library's type error,
			// which the catch below does not take.
			if (!o.is_object())
			{
				(void)o.get<std::map<std::string, json> >();
			}
			KeyValues row;
			for (const auto &cell : o.items())
			{
				row[cell.key()] = cell.value().get<Value>();
			}
			rows.push_back(row);
		}
		// Rows go in before "headers" is looked up, so a record without that key keeps its new
		// rows and skips both key set and ruler.
		m.replaceRows(rows);
		m.replaceKeys(j.at("headers").get<std::set<std::string> >());
		Ruler ruler;
		from_json(j.at("ruler"), ruler);
		// A ruler record without "rules" leaves the temporary as constructed, and its rules still
		// overwrite those of the metadata.
		m.ruler().rules() = ruler.rules();
	}
	catch (const json::out_of_range &)
	{
	}
}
