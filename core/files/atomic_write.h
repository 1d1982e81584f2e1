// Whole-file writes that never leave a half-written file behind.
#ifndef KELVO_FILES_ATOMIC_WRITE_H
#define KELVO_FILES_ATOMIC_WRITE_H

#include <string>

/** Writes the text to a temporary file beside the target and renames it
 *  over the target, so the target holds either its old or its new text.
 *  A name that is a symbolic link is written through to the file it
 *  points at; a file that is replaced keeps its permissions (and, where
 *  allowed, its owner). With keepBackup, the file replaced stays beside
 *  the new one as <target>.bak. Throws std::runtime_error naming the file
 *  when anything fails; the temporary file is then removed and the target
 *  is as it was. Any thread. */
void write_file_atomically(const std::string &path, const std::string &text,
                           bool keepBackup = false);

/** The file a write to the path lands in: the path itself, or the end of
 *  the chain of symbolic links it names. */
std::string write_target(const std::string &path);

/** Whether the name is a temporary file of a write to some file
 *  (<name>.tmp.<digits>). */
bool is_write_temporary(const std::string &name);

/** Removes the temporaries of writes to the path (<target>.tmp.<pid>)
 *  that processes no longer running left behind, as a killed save does;
 *  returns how many were removed. */
int remove_stale_temporaries(const std::string &path);

#endif
