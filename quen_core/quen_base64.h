// Base64 in the standard alphabet (A-Z, a-z, 0-9, '+', '/') with '=' fill.
//
// The encoders append to a Buffer and never insert line breaks. The
// decoders are lenient: they stop at the end of the text or the first '=',
// and every character outside the alphabet (blanks and line breaks
// included) counts as the value 0 rather than being skipped or refused.
// Stateless; any thread may call them with its own Buffer.

#ifndef QUEN_CORE_QUEN_BASE64_H
#define QUEN_CORE_QUEN_BASE64_H

#include "quen_core/quen_string.h"

// The character for a 6-bit value; any value outside 0..63 gives '='.
char base64_encode_byte(int value);

// Appends the encoding of count bytes to dest (which must not be null),
// dropping what does not fit once dest holds 5999 characters. Returns 1
// when dest is not full afterwards; 0 when it is, or when bytes is null.
int base64_encode(Buffer* dest, const unsigned char* bytes, int count);

// The same for the characters of text without its NUL (0 for a null text).
int base64_encode(Buffer* dest, const char* text);

// Decodes text into out, at most capacity bytes. Returns the number of bytes
// written; 0 for a null text, and 0 as well when out filled up while input
// other than '=' remained (the bytes written so far stay in out).
int base64_decode(unsigned char* out, int capacity, const char* text);

// Appends the decoded bytes (NUL bytes included) to dest (which must not be
// null), dropping them once dest holds 5999 characters. Returns 1 when dest
// is not full afterwards; 0 when it is, or for a null text.
int base64_decode(Buffer* dest, const char* text);

#endif  // QUEN_CORE_QUEN_BASE64_H
