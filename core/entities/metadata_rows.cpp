#include "core/entities/metadata_rows.h"

#include <mutex>

namespace
{
std::mutex sink_mutex;
kelvo::MetadataSink sink;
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
	}
}
