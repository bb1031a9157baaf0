/*
 * Converts between bytes and hexadecimal text one character at a time. Reading accepts both cases;
 * encoding and the lower-case checks use lower case only.
 */
#include "quen_core/quen_hex.h"

int quen_hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int quen_is_lower_hex_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int quen_is_lower_hex_text(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (!quen_is_lower_hex_digit(static_cast<unsigned char>(text[i]))) return 0;
  }
  return 1;
}

void quen_hex_encode(const unsigned char* bytes, size_t count, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < count; ++i) {
    // The high nibble comes first, so the byte 0xA7 gives "a7". A count of 0 writes only the NUL.
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * count] = '\0';
}
