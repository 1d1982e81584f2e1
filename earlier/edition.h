// The earlier edition's program fills the shared scenes' edition hooks with
// its own forms; it calls this once, before its window is set up.
#ifndef KELVO_EARLIER_EDITION_H
#define KELVO_EARLIER_EDITION_H

void install_earlier_edition();
// Puts the current edition's forms back (tests that ran drovenel's first).
void remove_earlier_edition();

#endif
