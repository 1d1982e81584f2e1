/*
 * Stores rows in a list and finds them through three maps of pointers into it, by file, model and
 * instance; a std::list does not move its elements on append, which keeps those pointers valid.
 * addKeyValues() checks a new row against each index, appends it and points the indexes at it, so
 * an older row of the same id stays in the list but is no longer the one found. The lookups read
 * only the indexes, and asCSV() and asData() go through them too.
 */
#include "core/data/Metadata.h"
#include "core/data/OpSet.h"
#include "core/data/TabulatedData.h"
#include "core/data/csv_text.h"
#include "core/utils/Line.h"

#include <atomic>
#include <iostream>
#include <stdexcept>
#include <unordered_map>

namespace
{
std::atomic<Metadata *> &master_slot()
{
	// Built on first use, so it is ready whichever static object asks for it first.
	static std::atomic<Metadata *> master{nullptr};
	return master;
}

std::string text_under(const KeyValues &row, const std::string &key)
{
	auto it = row.find(key);
	return it == row.end() ? std::string() : it->second.text;
}

// "molecule" and "instance" name one identity; "molecule" wins.
std::string instance_id(const KeyValues &row)
{
	// The key's presence decides, not its text: an empty "molecule" still hides "instance".
	if (row.count("molecule"))
	{
		return text_under(row, "molecule");
	}
	return text_under(row, "instance");
}

const KeyValues *find_in(const std::map<std::string, KeyValues *> &index,
                         const std::string &id)
{
	auto it = index.find(id);
	return it == index.end() ? nullptr : it->second;
}
}

Metadata::Metadata(const Metadata &other)
: Progressor(other)
{
	copyRows(other);
}

Metadata &Metadata::operator=(const Metadata &other)
{
	if (this != &other)
	{
		Progressor::operator=(other);
		copyRows(other);
	}
	return *this;
}

void Metadata::copyRows(const Metadata &other)
{
	_ruler = other._ruler;
	_source = other._source;
	_rows = other._rows;
	_keys = other._keys;
	_instanceToModel = other._instanceToModel;

	// The indexes must name this table's rows, not the other's.
	std::unordered_map<const KeyValues *, KeyValues *> mine;
	// The copied list has the same length and order, so both are walked in step to pair each of
	// the other's rows with its copy here.
	auto theirs = other._rows.begin();
	for (auto it = _rows.begin(); it != _rows.end(); ++it, ++theirs)
	{
		mine[&*theirs] = &*it;
	}

	auto remap = [&mine](const Index &from, Index &to)
	{
		to.clear();
		for (const auto &entry : from)
		{
			to[entry.first] = mine.at(entry.second);
		}
	};
	remap(other._instanceIndex, _instanceIndex);
	remap(other._modelIndex, _modelIndex);
	remap(other._fileIndex, _fileIndex);
}

Metadata::~Metadata()
{
	Metadata *self = this;
	// Clears the slot only while it still names this table, so the end of a short-lived table
	// leaves the master in place. A failed exchange overwrites its first argument, hence the local
	// variable.
	master_slot().compare_exchange_strong(self, nullptr);
}

void Metadata::checkAgainst(const Index &index, const std::string &id,
                            KeyValues &row, bool merge) const
{
	// Rows without this identity are indexed under the empty text, but they are unrelated and must
	// not clash or merge.
	if (id.empty())
	{
		return;
	}

	const KeyValues *held = find_in(index, id);
	if (held == nullptr || rows_equal(row, *held))
	{
		return;
	}

	if (!merge)
	{
		throw std::runtime_error("Conflicting data for key " + id);
	}

	// Held cells win and new keys stay. With a held row of res 2 and a new row of res 3 and rmsd
	// 1, the new row becomes res 2 and rmsd 1.
	for (const auto &cell : *held)
	{
		row[cell.first] = cell.second;
	}
}

void Metadata::addKeyValues(const KeyValues &given, bool merge)
{
	const std::string file = text_under(given, "filename");
	const std::string model = text_under(given, "model");
	const std::string instance = instance_id(given);

	KeyValues row = given;
	// The checks merge into the same row one after another, so where held rows disagree the
	// instance's cells win over the model's, and those over the file's. They run before the table
	// is touched, so a conflict throws with nothing changed.
	checkAgainst(_fileIndex, file, row, merge);
	checkAgainst(_modelIndex, model, row, merge);
	checkAgainst(_instanceIndex, instance, row, merge);

	for (const auto &cell : row)
	{
		_keys.insert(cell.first);
	}

	_rows.push_back(std::move(row));
	// The pointer is taken from the list's own element, as the local row has been moved from and
	// ends with this call.
	KeyValues *added = &_rows.back();
	_fileIndex[file] = added;
	_modelIndex[model] = added;
	_instanceIndex[instance] = added;
	_instanceToModel[instance] = model;
}

void Metadata::updateKeyValues(const KeyValues &given)
{
	const std::string instance = instance_id(given);
	bool held = false;
	if (!instance.empty())
	{
		// Walks the whole list because the index names just the latest row of an instance, and
		// earlier ones may still be held.
		for (KeyValues &row : _rows)
		{
			if (instance_id(row) != instance)
			{
				continue;
			}
			for (const auto &cell : given)
			{
				row[cell.first] = cell.second;
			}
			held = true;
		}
	}
	if (!held)
	{
		addKeyValues(given, true);
		return;
	}
	for (const auto &cell : given)
	{
		_keys.insert(cell.first);
	}
}

Metadata &Metadata::operator+=(const Metadata &other)
{
	if (this == &other)
	{
		// addKeyValues() appends to the very list being read, so without a copy this loop would
		// never reach its end.
		const std::list<KeyValues> copies = other._rows;
		for (const KeyValues &row : copies)
		{
			addKeyValues(row, true);
		}
		return *this;
	}

	for (const KeyValues &row : other._rows)
	{
		addKeyValues(row, true);
	}
	return *this;
}

void Metadata::housekeeping()
{
	const std::list<KeyValues> copies = _rows;
	_rows.clear();
	_instanceIndex.clear();
	_modelIndex.clear();
	_fileIndex.clear();

	// Rows are added again in their old order, so the earlier one wins: two rows of one instance
	// with rmsd 2 and then 3 both end with 2. The key set and the instance-to-model map are not
	// cleared first.
	for (const KeyValues &row : copies)
	{
		addKeyValues(row, true);
	}
}

void Metadata::purgeKey(const std::string &key)
{
	for (KeyValues &row : _rows)
	{
		row.erase(key);
	}
	_keys.erase(key);
}

void Metadata::replaceRows(const std::list<KeyValues> &rows)
{
	_rows = rows;
	// The pointers were filed for the former rows and must not outlive them.
	_instanceIndex.clear();
	_modelIndex.clear();
	_fileIndex.clear();
}

const KeyValues *Metadata::valuesForInstance(const std::string &id) const
{
	return find_in(_instanceIndex, id);
}

const KeyValues *Metadata::values(const std::string &modelId,
                                  const std::string &fileName) const
{
	if (!modelId.empty())
	{
		if (const KeyValues *row = find_in(_modelIndex, modelId))
		{
			return row;
		}
	}

	if (!fileName.empty())
	{
		return find_in(_fileIndex, fileName);
	}
	return nullptr;
}

void Metadata::setModelIdForInstanceId(const std::string &instanceId,
                                       const std::string &modelId)
{
	_instanceToModel[instanceId] = modelId;
}

KeyValues Metadata::rowForModel(const std::string &modelId,
                                const std::string &fileName) const
{
	const KeyValues *row = values(modelId, fileName);
	return row ? *row : KeyValues();
}

KeyValues Metadata::rowForInstance(const std::string &instanceId,
                                   const std::string &modelId,
                                   const std::string &fileName) const
{
	// Starts from the model's row, so the instance inherits the cells it lacks; an unknown model
	// simply leaves an empty row to fill.
	KeyValues row = rowForModel(modelId, fileName);
	if (const KeyValues *own = valuesForInstance(instanceId))
	{
		for (const auto &cell : *own)
		{
			row[cell.first] = cell.second;
		}
	}
	return row;
}

bool Metadata::isMaster() const
{
	return master_slot().load() == this;
}

void Metadata::setMaster(Metadata *master)
{
	master_slot() = master;
}

Metadata *Metadata::master()
{
	return master_slot().load();
}

std::string Metadata::asCSV() const
{
	std::string out;
	for (const std::string &key : _keys)
	{
		out += csv_quote(key) + ",";
	}
	out += "\n";

	// Rows that give no instance id share the one entry under the empty text, so just the last
	// added of them gets a line.
	for (const auto &entry : _instanceIndex)
	{
		const KeyValues &row = *entry.second;
		const std::string id = instance_id(row);

		// A row without a model id borrows from no other row.
		const KeyValues *modelRow = nullptr;
		if (!id.empty())
		{
			auto m = _instanceToModel.find(id);
			if (m != _instanceToModel.end() && !m->second.empty())
			{
				modelRow = find_in(_modelIndex, m->second);
			}
		}

		for (const std::string &key : _keys)
		{
			auto own = row.find(key);
			if (own != row.end())
			{
				out += csv_quote(own->second.text) + ",";
				continue;
			}

			if (modelRow)
			{
				auto inherited = modelRow->find(key);
				if (inherited != modelRow->end())
				{
					out += csv_quote(inherited->second.text) + ",";
					continue;
				}
			}

			Line() << (modelRow ? "kv 0, model_kv 0"
			                    : "kv 0, model_kv missing");
			// An empty field keeps the later values under their own headings.
			out += ",";
		}
		out += "\n";
	}
	return out;
}

TabulatedData *Metadata::asInstanceData() const
{
	// A row may use either name for its identity, so the ids under both are gathered.
	OpSet<std::string> ids(values_for(_rows, "molecule"));
	ids += values_for(_rows, "instance");
	return asData(ids.toVector());
}

TabulatedData *Metadata::asModelData() const
{
	std::set<std::string> ids = values_for(_rows, "model");
	return asData(std::vector<std::string>(ids.begin(), ids.end()));
}

TabulatedData *Metadata::asData(const std::vector<std::string> &ids) const
{
	std::vector<const KeyValues *> found;
	for (const std::string &id : ids)
	{
		// An id may name an instance, a model or both, and then brings in two entries. Ids not
		// found leave nulls, which both loops below skip.
		found.push_back(find_in(_instanceIndex, id));
		found.push_back(find_in(_modelIndex, id));
	}

	// The table takes its columns when it is built, so every row is scanned for keys and types
	// before the first entry is added.
	OpSet<std::pair<std::string, TabulatedData::DataType>> columns;
	for (const KeyValues *row : found)
	{
		if (!row)
		{
			continue;
		}
		for (const auto &cell : *row)
		{
			columns.insert({cell.first, cell.second.isNumber
			                            ? TabulatedData::Number
			                            : TabulatedData::Text});
		}
	}

	TabulatedData *table = new TabulatedData(columns.toVector());
	for (const KeyValues *row : found)
	{
		if (!row)
		{
			continue;
		}

		TabulatedData::StringPairs pairs;
		Line line;
		for (const auto &cell : *row)
		{
			line << cell.first << "=" << cell.second.text << ", ";
			pairs.push_back({cell.first, cell.second.text});
		}

		if (!pairs.empty())
		{
			table->addEntry(pairs);
		}
	}
	return table;
}

std::set<std::string> values_for(const std::list<KeyValues> &rows,
                                 const std::string &key)
{
	// Rows lacking the key add nothing, while a cell with empty text adds an empty string.
	std::set<std::string> texts;
	for (const KeyValues &row : rows)
	{
		auto it = row.find(key);
		if (it != row.end())
		{
			texts.insert(it->second.text);
		}
	}
	return texts;
}

TabulatedData::HeaderTypes toHeaderTypes(const std::set<std::string> &keys)
{
	TabulatedData::HeaderTypes types;
	for (const std::string &key : keys)
	{
		// A bare key carries no value to tell its type by, so each column is text.
		types.push_back({key, TabulatedData::Text});
	}
	return types;
}
