// The text forms of the binary fields of signed manifests: lower-case
// hexadecimal for digests and key ids, and base64 for keys and signatures.
//
// The base64 reader accepts only the one canonical encoding of a value of
// the expected length (standard alphabet, '=' fill, no blanks), so that a
// signature line or key text has exactly one spelling and a changed
// character never goes unnoticed.
//
// Thread safety: no state; any thread may call.

#ifndef QUEN_TRUST_MANIFEST_TEXT_CODES_H
#define QUEN_TRUST_MANIFEST_TEXT_CODES_H

#include <stddef.h>
#include <stdint.h>

#include "quen_core/quen_string.h"

// Appends two lower-case hexadecimal digits for each of the count bytes to
// out (cut as Buffer::append cuts).
void manifest_append_hex(Buffer* out, const unsigned char* bytes, int count);

// Decodes the length characters of text into exactly count bytes of out.
// Returns 1 when text is the canonical base64 encoding of count bytes;
// 0 otherwise (out may then hold anything). REQUIRES: count <= 256.
int manifest_decode_base64(const char* text, size_t length, unsigned char* out, int count);

// Reads the length characters of text as a decimal number without sign or
// leading zeros. Returns 1 with *out set when it lies in least..2^63-1;
// 0 otherwise (*out unchanged).
int manifest_decode_decimal(const char* text, size_t length, int64_t least, int64_t* out);

#endif  // QUEN_TRUST_MANIFEST_TEXT_CODES_H
