/*
 * Resolves a service to its host and works out the time limits, reading the environment afresh on
 * each call. Built-in values stand in when a variable is unset or unusable, and the connection
 * limit is derived from the transfer limit, so one variable governs both.
 */
#include "core/files/web_settings.h"

#include <cstdlib>

namespace
{
	struct HostSetting
	{
		const char *variable;
		const char *fallback;
	};

	HostSetting host_setting(WebService service)
	{
		switch (service)
		{
		case WebService::SequenceDatabase:
			return {"KELVO_UNIPROT_HOST", "https://rest.uniprot.org"};
		case WebService::StructureMetadata:
			return {"KELVO_PDB_DATA_HOST", "https://data.rcsb.org"};
		case WebService::StructureSearch:
			return {"KELVO_PDB_SEARCH_HOST", "https://search.rcsb.org"};
		case WebService::RefinedStructures:
			break;
		}
		return {"KELVO_PDB_REDO_HOST", "https://pdb-redo.eu"};
	}

	const long defaultTransferSeconds = 120;
	const long longestConnectSeconds = 10;
}

std::string web_host(WebService service)
{
	HostSetting setting = host_setting(service);
	const char *set = std::getenv(setting.variable);
	std::string host = (set != nullptr && *set != '\0') ? set
	                                                     : setting.fallback;
	// Paths are added with their own leading "/", so every trailing one goes.
	while (!host.empty() && host.back() == '/')
	{
		host.pop_back();
	}
	return host;
}

long web_transfer_timeout()
{
	const char *set = std::getenv("KELVO_WEB_TIMEOUT");
	if (set == nullptr)
	{
		return defaultTransferSeconds;
	}
	char *end = nullptr;
	// The whole text must be a number: "90" gives 90, while "90s" and "" fall back to 120.
	long seconds = std::strtol(set, &end, 10);
	// Zero would mean "no limit" to the transfer library.
	if (end == set || *end != '\0' || seconds <= 0)
	{
		return defaultTransferSeconds;
	}
	return seconds;
}

long web_connect_timeout()
{
	long whole = web_transfer_timeout();
	// A transfer limit of 120 gives 10 here, a limit of 5 gives 5.
	return whole < longestConnectSeconds ? whole : longestConnectSeconds;
}
