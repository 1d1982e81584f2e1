#ifndef KELVO_ATOM_STORAGE_H
#define KELVO_ATOM_STORAGE_H

#include <cstddef>

/** Where atoms live: chunks of one size carved from large blocks, kept on
 *  a free list per thread and taken again before any new block. Freeing a
 *  model's atoms then costs a list push each, not a heap free that merges
 *  neighbours and sweeps the heap's small-chunk bins, and a model's atoms
 *  lie side by side in the order they were made. A thread that frees far
 *  more than it takes (atoms read on one thread, freed on another) hands
 *  whole lists on for any thread to take, and a thread that ends hands on
 *  what it holds. Blocks are never returned: they stay listed, so a leak
 *  check sees them held. Sizes other than an atom's, and sanitized builds,
 *  use the plain heap. */
namespace atom_storage
{
void *take(size_t bytes);
void give(void *ptr, size_t bytes) noexcept;
}

#endif
