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
	std::lock_guard<std::mutex> lock(master_mutex);
	master->addKeyValues(values, merge);
}
