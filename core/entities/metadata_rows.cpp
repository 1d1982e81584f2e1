/*
 * Routes each metadata row to an installed callback or, without one, to the master table. Both
 * entry points copy the callback under sink_mutex and call the copy after releasing it, so a
 * callback may itself call set_metadata_sink without deadlock.
 */
#include "core/entities/metadata_rows.h"

#include "core/data/Metadata.h"

#include <mutex>

namespace
{
std::mutex sink_mutex;
kelvo::MetadataSink sink;
// Writers through the default path take turns at the master table.
std::mutex master_mutex;
}

void kelvo::set_metadata_sink(MetadataSink s)
{
	std::lock_guard<std::mutex> lock(sink_mutex);
	sink = std::move(s);
}

namespace
{
	// merge has no effect when update is true.
	void to_master(const kelvo::MetadataRow &row, bool merge, bool update)
	{
		Metadata *master = Metadata::master();
		if (master == nullptr)
		{
			return;
		}
		KeyValues values;
		for (const auto &cell : row)
		{
			values[cell.first] = Value(cell.second);
		}
		// Taken only once the values are built, so writers wait for the table write alone.
		std::lock_guard<std::mutex> lock(master_mutex);
		if (update)
		{
			master->updateKeyValues(values);
		}
		else
		{
			master->addKeyValues(values, merge);
		}
	}

	kelvo::MetadataSink installed_sink()
	{
		std::lock_guard<std::mutex> lock(sink_mutex);
		return sink;
	}
}

void kelvo::update_metadata_row(const MetadataRow &row)
{
	MetadataSink copy = installed_sink();
	if (copy)
	{
		copy(row, true);
		return;
	}
	to_master(row, true, true);
}

void kelvo::add_metadata_row(const MetadataRow &row, bool merge)
{
	MetadataSink copy;
	{
		std::lock_guard<std::mutex> lock(sink_mutex);
		copy = sink;
	}
	if (copy)
	{
		copy(row, merge);
		return;
	}

	to_master(row, merge, false);
}
