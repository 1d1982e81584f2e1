// The queries sent to the web services and the reading of their replies,
// apart from the scenes that show them. Every reader takes any text: a
// reply that is not what it expects gives false (or nothing), never an
// exception. Any thread.
#ifndef KELVO_FILES_WEB_REPLIES_H
#define KELVO_FILES_WEB_REPLIES_H

#include <string>
#include <vector>

class Metadata;

// The sequence database: the path and query after the host for an
// accession of letters, digits and "-" (upper-cased, as accessions are
// written); "" for anything else.
std::string accession_path(const std::string &accession);
// The first result's sequence ("results"[i]."sequence"."value", letters
// only), skipping results without one; "" when none has one.
std::string sequence_from_reply(const std::string &reply);

// The structure-metadata query for these identifiers, in order. A name
// is written as a quoted GraphQL string: `"` and `\` are escaped, so no
// name can change the query around it.
std::string metadata_query(const std::vector<std::string> &names);
// Adds a row per entry of "data"."entries" to the table (merging); false
// when the reply is not JSON or lacks them. Prints the entries' model,
// temperature and resolution.
bool metadata_from_reply(const std::string &reply, Metadata &table);

// The structure search's request (compact JSON): the sequence, the
// identity cutoff in percent (sent as a fraction) and the number of rows.
std::string search_query(const std::string &sequence, int cutoff, int rows);
// The structure codes of "result_set" in order: each "identifier" cut
// before its last "_" and lower-cased; identifiers that do not give a
// structure code are left out, with a line on standard output when
// report is set. An empty reply has none. False when a reply is not JSON
// or lacks "result_set".
bool codes_from_reply(const std::string &reply,
                      std::vector<std::string> &codes, bool report = true);

#endif
