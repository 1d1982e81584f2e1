// Whole-file writes that never leave a half-written file behind.
#ifndef KELVO_FILES_ATOMIC_WRITE_H
#define KELVO_FILES_ATOMIC_WRITE_H

#include <string>

/** Writes the text to a temporary file beside the target and renames it
 *  over the target, so the target holds either its old or its new text.
 *  Throws std::runtime_error naming the file when anything fails; the
 *  temporary file is then removed. Any thread. */
void write_file_atomically(const std::string &path, const std::string &text);

#endif
