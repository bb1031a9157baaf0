/*
 * Turns the binary fields of signature lines into text and back: hexadecimal output a byte at a
 * time, base64 input decoded and re-encoded so only the canonical spelling passes, and strict
 * decimal input.
 */
#include "quen_trust/manifest_text_codes.h"

#include <string.h>

#include "quen_core/quen_base64.h"
#include "quen_core/quen_hex.h"

namespace {

const int kMostBytes = 256;

}  // namespace

void manifest_append_hex(Buffer* out, const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    char digits[3];
    quen_hex_encode(bytes + i, 1, digits);
    out->append(digits);
  }
}

// The core's decoder is lenient, so the text is decoded and encoded again:
// only the canonical encoding of count bytes comes back unchanged.
int manifest_decode_base64(const char* text, size_t length, unsigned char* out, int count) {
  // The length must be exactly that of a padded encoding: for 64 bytes, (64 + 2) / 3 * 4 = 88
  // characters.
  if (count > kMostBytes || length != static_cast<size_t>((count + 2) / 3 * 4)) return 0;
  Buffer input;
  for (size_t i = 0; i < length; ++i) input.append_char(text[i]);
  if (static_cast<size_t>(input.length) != length) return 0;
  unsigned char decoded[kMostBytes + 1];
  if (base64_decode(decoded, count + 1, input.text) != count) return 0;
  Buffer again;
  base64_encode(&again, decoded, count);
  if (strcmp(again.text, input.text) != 0) return 0;
  memcpy(out, decoded, static_cast<size_t>(count));
  return 1;
}

int manifest_decode_decimal(const char* text, size_t length, int64_t least, int64_t* out) {
  // Empty text and leading zeros are refused: "0" reads, "07" does not.
  if (length == 0 || (text[0] == '0' && length > 1)) return 0;
  int64_t number = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    const int digit = text[i] - '0';
    // Checked before multiplying: 9223372036854775807 is read, and one more is refused.
    if (number > (INT64_MAX - digit) / 10) return 0;
    number = number * 10 + digit;
  }
  if (number < least) return 0;
  *out = number;
  return 1;
}
