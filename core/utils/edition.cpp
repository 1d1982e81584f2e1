/*
 * Keeps one process-wide flag; relaxed access is atomic but orders no other memory.
 */
#include "core/utils/edition.h"

#include <atomic>

namespace
{
std::atomic<bool> earlierEdition{false};
}

bool earlier_edition()
{
	return earlierEdition.load(std::memory_order_relaxed);
}

void set_earlier_edition(bool earlier)
{
	earlierEdition.store(earlier, std::memory_order_relaxed);
}
