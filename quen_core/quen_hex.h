// Hexadecimal digits: the one place that reads and writes them (digests in
// manifests, chunk sizes, character references, key ids).
//
// Thread safety: no state; any thread.

#ifndef QUEN_CORE_QUEN_HEX_H
#define QUEN_CORE_QUEN_HEX_H

#include <stddef.h>

// The value of the hexadecimal digit c (either case): 0 to 15, or -1 when c
// is no such digit.
int quen_hex_digit_value(int c);

// 1 when c is one of "0123456789abcdef", else 0.
int quen_is_lower_hex_digit(int c);

// 1 when the length characters at text are all lower-case hexadecimal
// digits (a digest as manifests write it), else 0.
int quen_is_lower_hex_text(const char* text, size_t length);

// Writes the count bytes at bytes as 2 * count lower-case digits to out,
// followed by a NUL: out must hold 2 * count + 1 characters.
void quen_hex_encode(const unsigned char* bytes, size_t count, char* out);

#endif  // QUEN_CORE_QUEN_HEX_H
