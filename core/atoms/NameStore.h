#ifndef KELVO_NAME_STORE_H
#define KELVO_NAME_STORE_H

#include <string>
#include <string_view>

/** One shared copy of each short text atoms carry (chain, residue code,
 *  element, atom name): an atom keeps a pointer instead of four strings.
 *  Copies live until the program ends, so a pointer never dangles; the
 *  texts are few (a few hundred in a deposit). Safe from any thread: each
 *  thread looks in a small cache of its own before taking the lock. */
const std::string *stored_name(std::string_view text);

/** The shared empty text. */
const std::string *empty_name();

#endif
