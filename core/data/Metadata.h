// The table of free-form facts attached to files, models and molecules:
// rows of key to Value, each found again through its identity texts under
// "filename", "model" and "instance" or "molecule" (two names of one
// identity; "molecule" wins). Rows are only ever appended; on a clash
// while merging, the values already held win. The table also holds the
// display rules on its keys (its Ruler) and turns its rows into CSV and
// into TabulatedData tables.
//
// The program-wide table is the master; other tables are short-lived
// (a CSV file's own, a scene's). No lock: one thread at a time.
#ifndef KELVO_DATA_METADATA_H
#define KELVO_DATA_METADATA_H

#include "core/data/Ruler.h"
#include "core/data/TabulatedData.h"
#include "core/data/Value.h"
#include "core/entities/Progressor.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

class Metadata : public Progressor
{
public:
	Metadata() {}
	/** Copies every member; the copy's indexes name its own rows. */
	Metadata(const Metadata &other);
	Metadata &operator=(const Metadata &other);
	~Metadata();

	/** Adds one row, indexed under its identity texts. Without merging,
	 *  a row that differs from one already indexed under the same text
	 *  throws "Conflicting data for key <text>" and nothing changes; with
	 *  merging, the indexed row's cells replace the new row's. */
	void addKeyValues(const KeyValues &row, bool merge);
	/** A fresh measurement of an instance (its RMSD after refinement):
	 *  the row's cells replace those of every row held for the same
	 *  instance, so neither the index nor a later housekeeping() brings
	 *  back the old figure; added as a new row when none is held. */
	void updateKeyValues(const KeyValues &row);
	/** Adds every row of the other table in order, merging. */
	Metadata &operator+=(const Metadata &other);
	/** Rebuilds the indexes by adding every row afresh, merging. */
	void housekeeping();
	/** Removes the key from every row and from the key set. */
	void purgeKey(const std::string &key);

	/** The row indexed under the instance id, or null. */
	const KeyValues *valuesForInstance(const std::string &id) const;
	/** The row of the model id when one is indexed, else the row of the
	 *  file name, else null; empty ids are never looked up. */
	const KeyValues *values(const std::string &modelId,
	                        const std::string &fileName) const;
	void setModelIdForInstanceId(const std::string &instanceId,
	                             const std::string &modelId);

	/** A copy of a model's row (by model id, else file name), or empty. */
	KeyValues rowForModel(const std::string &modelId,
	                      const std::string &fileName) const;
	/** A model's row with the instance's own row laid over it. */
	KeyValues rowForInstance(const std::string &instanceId,
	                         const std::string &modelId,
	                         const std::string &fileName) const;

	/** True for the program-wide table. */
	bool isMaster() const;
	/** Names the program-wide table (null: none); not owned. Set once at
	 *  start-up by its owner, before other threads read it. */
	static void setMaster(Metadata *master);
	static Metadata *master();

	/** Sorted keys each followed by ","; then one line per indexed
	 *  instance, in id order, with the instance's text under each key, or
	 *  its model's where it has none. Fields are quoted where they need
	 *  it. */
	std::string asCSV() const;

	/** New tables of the rows of every instance id, of every model id, or
	 *  of the ids given; the caller owns them. */
	TabulatedData *asInstanceData() const;
	TabulatedData *asModelData() const;
	TabulatedData *asData(const std::vector<std::string> &ids) const;

	Ruler &ruler() { return _ruler; }
	const Ruler &ruler() const { return _ruler; }
	const std::string &source() const { return _source; }
	void setSource(const std::string &source) { _source = source; }
	const std::list<KeyValues> &rows() const { return _rows; }
	const std::set<std::string> &keys() const { return _keys; }
	const std::map<std::string, std::string> &instanceModels() const
	{ return _instanceToModel; }

	/** For the state-file reader: rows and key set as stored. The indexes
	 *  are empty until housekeeping() rebuilds them. */
	void replaceRows(const std::list<KeyValues> &rows);
	void replaceKeys(const std::set<std::string> &keys) { _keys = keys; }

private:
	typedef std::map<std::string, KeyValues *> Index;

	void copyRows(const Metadata &other);
	void checkAgainst(const Index &index, const std::string &id,
	                  KeyValues &row, bool merge) const;

	Ruler _ruler;
	std::string _source;
	std::list<KeyValues> _rows;
	std::set<std::string> _keys;
	std::map<std::string, std::string> _instanceToModel;
	Index _instanceIndex;
	Index _modelIndex;
	Index _fileIndex;
};

/** The distinct texts the rows hold under the key, sorted. */
std::set<std::string> values_for(const std::list<KeyValues> &rows,
                                 const std::string &key);

/** One (key, text type) pair per key, in set order. */
TabulatedData::HeaderTypes toHeaderTypes(const std::set<std::string> &keys);

#endif
