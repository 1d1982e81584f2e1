#ifndef KELVO_MEMORY_POLICY_H
#define KELVO_MEMORY_POLICY_H

/** Keeps memory freed by one model's atoms in the process for the next
 *  file instead of handing it back to the system and faulting it in again,
 *  which otherwise costs reading a file most of its time. */
void keep_freed_memory();

#endif
