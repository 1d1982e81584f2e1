// Where models and instances send the metadata rows they make (a refined
// molecule's RMSD, a polymer's mutations). The environment may install a
// sink of its own (which then guards its table); without one, rows go to
// the master table (Metadata::master()) one writer at a time, and nowhere
// while there is none. Any thread; the sink is called outside the lock
// that guards it.
#ifndef KELVO_METADATA_ROWS_H
#define KELVO_METADATA_ROWS_H

#include <functional>
#include <map>
#include <string>

namespace kelvo
{
typedef std::map<std::string, std::string> MetadataRow;
typedef std::function<void(const MetadataRow &row, bool merge)> MetadataSink;

void set_metadata_sink(MetadataSink sink);
/** Hands the row to the sink; merge lets it join a row already held for
 *  the same molecule instead of failing. */
void add_metadata_row(const MetadataRow &row, bool merge);
/** A fresh figure for a molecule that replaces the one held (a sink
 *  installed gets it as a merging row). */
void update_metadata_row(const MetadataRow &row);
}

#endif
