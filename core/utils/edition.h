#ifndef KELVO_CORE_EDITION_H
#define KELVO_CORE_EDITION_H

/** Whether the earlier edition runs: drovenel sets it once at start-up,
 *  before any other thread exists; the current edition is the default.
 *  Core code reads it where the two editions' data handling differs. */
bool earlier_edition();
void set_earlier_edition(bool earlier);

#endif
