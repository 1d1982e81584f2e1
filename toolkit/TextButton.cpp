/*
 * Hands text, font and delay to Text, the responder to Button.
 */
#include "toolkit/TextButton.h"

TextButton::TextButton(std::string text, ButtonResponder *responder,
                       bool delay, Font::Type font)
: Text(text, font, delay), Button(responder)
{
}
