/*
 * Builds the request texts for the sequence, metadata and search services and turns their JSON
 * replies into strings, structure codes and table rows. The readers parse without exceptions and
 * then walk the document through small lookup helpers, which answer null or false for a member
 * that is missing, null or of the wrong type, so a malformed reply ends as an empty or false
 * result. Nothing is kept between calls: the caller sends a query and passes the reply back in.
 */
#include "core/files/web_replies.h"

#include "core/data/Metadata.h"
#include "core/files/web_fetch.h"
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace
{
	typedef nlohmann::json Json;

	// With exceptions off, text that is not JSON gives a discarded value. That is not an object,
	// so member() finds nothing in it and the readers need no separate parse check.
	Json parse_reply(const std::string &reply)
	{
		return Json::parse(reply, nullptr, false);
	}

	// The member when the object has it and it is not null.
	const Json *member(const Json &object, const char *key)
	{
		if (!object.is_object())
		{
			return nullptr;
		}
		auto it = object.find(key);
		if (it == object.end() || it->is_null())
		{
			return nullptr;
		}
		// The pointer reaches into the parsed document and is good only while the caller's Json
		// lives.
		return &*it;
	}

	// A section that may come as an object or as a list of them (the
	// first counts).
	const Json *section(const Json &entry, const char *key)
	{
		const Json *s = member(entry, key);
		if (s != nullptr && s->is_array())
		{
			// An empty list counts as no section, and the test below also turns away a list whose
			// first element is not an object.
			s = s->empty() ? nullptr : &(*s)[0];
		}
		return (s != nullptr && s->is_object()) ? s : nullptr;
	}

	bool number_at(const Json *object, const char *key, double &value)
	{
		const Json *v = (object == nullptr) ? nullptr : member(*object, key);
		if (v == nullptr || !v->is_number())
		{
			return false;
		}
		// The value is written before the finiteness test, so callers must go by the result and
		// not by the value.
		value = v->get<double>();
		return std::isfinite(value);
	}

	bool text_at(const Json *object, const char *key, std::string &value)
	{
		const Json *v = (object == nullptr) ? nullptr : member(*object, key);
		if (v == nullptr || !v->is_string())
		{
			return false;
		}
		value = v->get<std::string>();
		return true;
	}

	std::string quoted(const std::string &name)
	{
		std::string out = "\"";
		for (unsigned char c : name)
		{
			if (c == '"' || c == '\\')
			{
				out += '\\';
				out += (char)c;
			}
			else if (c < 0x20)
			{
				char code[8];
				snprintf(code, sizeof(code), "\\u%04x", c);
				out += code;
			}
			else
			{
				out += (char)c;
			}
		}
		return out + "\"";
	}

	// A column is set only when the entry has a usable value for it. The "model" column doubles as
	// the sign, for metadata_from_reply(), that the row can be kept.
	KeyValues entry_row(const Json &entry)
	{
		KeyValues row;
		std::string id, text;
		double v = 0;
		if (text_at(&entry, "rcsb_id", id))
		{
			to_lower(id);
			row["model"] = Value(id);
		}
		if (text_at(section(entry, "struct"), "title", text))
		{
			row["title"] = Value(text);
		}
		std::string temp;
		// The bound keeps the cast to long within range even where long has 32 bits. The cast
		// drops the fraction, so 99.9 is shown as "99".
		if (number_at(section(entry, "diffrn"), "ambient_temp", v) &&
		    std::fabs(v) < 1e9)
		{
			temp = std::to_string((long)v);
			row["Collection Temperature (K)"] = Value(temp);
			Line() << "Temp: " << temp;
		}
		if (number_at(section(entry, "exptl_crystal_grow"), "pH", v))
		{
			row["pH"] = Value(f_to_str(v, 1));
		}
		std::string res;
		if (number_at(section(entry, "reflns"), "d_resolution_high", v))
		{
			res = f_to_str(v, 2);
			row["Resolution (A)"] = Value(res);
		}
		if (text_at(section(entry, "symmetry"), "space_group_name_H_M", text))
		{
			row["Space group"] = Value(text);
		}
		// A missing cell stays null here, which number_at() answers with false for all three axes.
		const Json *cell = section(entry, "cell");
		for (const char *axis : {"a", "b", "c"})
		{
			if (number_at(cell, ("length_" + std::string(axis)).c_str(), v))
			{
				row["Unit cell length " + std::string(axis) + " (A)"] =
				Value(f_to_str(v, 2));
			}
		}
		Line() << "model: " << id;
		Line() << "temp: " << temp;
		Line() << "res: " << res;
		return row;
	}
}

std::string accession_path(const std::string &accession)
{
	if (accession.empty())
	{
		return "";
	}
	std::string upper;
	for (unsigned char c : accession)
	{
		// One character outside the set rejects the whole accession, so nothing can be added to
		// the query: "p12345-2" ends as "accession:P12345-2", while "P1 OR x" gives "".
		if (!isalnum(c) && c != '-')
		{
			return "";
		}
		upper += (char)toupper(c);
	}
	urlencode(upper);
	return "/uniprotkb/search?query=accession:" + upper;
}

std::string sequence_from_reply(const std::string &reply)
{
	Json doc = parse_reply(reply);
	const Json *results = member(doc, "results");
	if (results == nullptr || !results->is_array())
	{
		return "";
	}
	for (const Json &result : *results)
	{
		std::string letters;
		if (!text_at(member(result, "sequence"), "value", letters) ||
		    letters.empty())
		{
			continue;
		}
		bool onlyLetters = true;
		for (unsigned char c : letters)
		{
			// A single other character, such as "*", drops this sequence, and the search goes on
			// with the next result.
			onlyLetters = onlyLetters && isalpha(c);
		}
		if (onlyLetters)
		{
			return letters;
		}
	}
	return "";
}

std::string metadata_query(const std::vector<std::string> &names)
{
	std::string list;
	for (const std::string &name : names)
	{
		list += quoted(name) + ", ";
	}
	if (!list.empty())
	{
		// Takes off the ", " after the last name. Without names the list stays empty and the query
		// asks for entry_ids: [].
		list.resize(list.size() - 2);
	}
	return "{ entries(entry_ids: [" + list + "]) "
	       "{ rcsb_id diffrn { ambient_temp } exptl_crystal_grow { pH } "
	       "reflns { d_resolution_high } symmetry { space_group_name_H_M } "
	       "cell{length_a, length_b, length_c} struct { title } }}";
}

bool metadata_from_reply(const std::string &reply, Metadata &table)
{
	Json doc = parse_reply(reply);
	const Json *data = member(doc, "data");
	const Json *entries = (data == nullptr) ? nullptr
	                                        : member(*data, "entries");
	// An empty list of entries passes this test, so such a reply counts as read although it adds
	// no row.
	if (entries == nullptr || !entries->is_array())
	{
		return false;
	}
	for (const Json &entry : *entries)
	{
		KeyValues row = entry_row(entry);
		// Without an identifier nothing would tell which model the values belong to, so the entry
		// is passed over.
		if (row.count("model") > 0)
		{
			table.addKeyValues(row, true);
		}
	}
	return true;
}

std::string search_query(const std::string &sequence, int cutoff, int rows)
{
	// The ordered type writes members in the order they are set here, where the plain one would
	// sort them by key.
	nlohmann::ordered_json parameters;
	parameters["sequence_type"] = "protein";
	parameters["value"] = sequence;
	// Dividing by 100.0 keeps the fraction: 90 becomes 0.9, where whole-number division would give
	// 0.
	parameters["identity_cutoff"] = cutoff / 100.0;
	parameters["evalue_cutoff"] = 0.1;

	nlohmann::ordered_json query;
	query["type"] = "terminal";
	query["service"] = "sequence";
	query["parameters"] = parameters;

	nlohmann::ordered_json paginate;
	paginate["start"] = 0;
	paginate["rows"] = rows;
	nlohmann::ordered_json options;
	options["scoring_strategy"] = "sequence";
	options["paginate"] = paginate;

	nlohmann::ordered_json request;
	request["query"] = query;
	request["request_options"] = options;
	request["return_type"] = "entry";
	return request.dump();
}

bool codes_from_reply(const std::string &reply,
                      std::vector<std::string> &codes, bool report)
{
	// Cleared first, so a reply that fails leaves no codes from an earlier call.
	codes.clear();
	if (reply.empty())
	{
		return true;
	}
	Json doc = parse_reply(reply);
	const Json *set = member(doc, "result_set");
	if (set == nullptr || !set->is_array())
	{
		return false;
	}
	for (const Json &result : *set)
	{
		std::string identifier;
		if (!text_at(&result, "identifier", identifier))
		{
			continue;
		}
		// "1ABC_1" gives "1ABC" and then "1abc"; without a "_" the whole identifier is taken.
		// Lower-casing has to come before is_pdb_code(), which refuses upper case by default.
		// Repeated codes are kept.
		std::string code = identifier.substr(0, identifier.rfind('_'));
		to_lower(code);
		if (!is_pdb_code(code))
		{
			if (report)
			{
				Line() << "Ignoring " << identifier << ": not a structure code";
			}
			continue;
		}
		codes.push_back(code);
	}
	return true;
}
