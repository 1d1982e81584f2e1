#include "memory_policy.h"

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keep_freed_memory()
{
#if defined(__GLIBC__)
	/* give the heap's free top back only beyond 1 GB, and grow it 64 MB
	 * at a time */
	mallopt(M_TRIM_THRESHOLD, 1 << 30);
	mallopt(M_TOP_PAD, 64 << 20);
#endif
}
