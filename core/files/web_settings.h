// Where the web services are and how long a request may take: settings
// read from the environment at each use, so a site (or a test) can point
// them elsewhere.
//
//   KELVO_UNIPROT_HOST     sequence database       https://rest.uniprot.org
//   KELVO_PDB_DATA_HOST    structure metadata      https://data.rcsb.org
//   KELVO_PDB_SEARCH_HOST  structure search        https://search.rcsb.org
//   KELVO_PDB_REDO_HOST    re-refined structures   https://pdb-redo.eu
//   KELVO_WEB_TIMEOUT      seconds a whole transfer may take (120)
//
// A host is a scheme and an authority ("http://127.0.0.1:8080"); a
// trailing "/" is dropped. Any thread.
#ifndef KELVO_FILES_WEB_SETTINGS_H
#define KELVO_FILES_WEB_SETTINGS_H

#include <string>

enum class WebService
{
	SequenceDatabase,
	StructureMetadata,
	StructureSearch,
	RefinedStructures,
};

std::string web_host(WebService service);

// Seconds the whole transfer, and the connection alone, may take.
long web_transfer_timeout();
long web_connect_timeout();

#endif
