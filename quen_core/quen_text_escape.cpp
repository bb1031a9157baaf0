/*
 * Appends text one byte at a time, copying the bytes that needs_escape lets through and writing
 * every other byte as '%' plus two hex digits from quen_hex_encode.
 */
#include "quen_core/quen_text_escape.h"

#include "quen_core/quen_hex.h"

static bool needs_escape(unsigned char c, quen_escape_for use) {
  if (c < 0x20 || c >= 0x7f) return true;
  if (use == quen_escape_for::request_target) return c == ' ';
  return c == '"' || c == '\'' || c == '%';
}

void quen_append_escaped(const char* text, quen_escape_for use, Buffer* out) {
  if (!text) {
    out->append(text);
    return;
  }
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (!needs_escape(*p, use)) {
      out->append_char(static_cast<char>(*p));
      continue;
    }
    // Stops for good once fewer than four bytes remain, the room for "%xx" and its terminator, so
    // an escape is never split.
    if (out->length > Buffer::kSize - 4) return;
    char digits[3];
    quen_hex_encode(p, 1, digits);
    out->append_char('%');
    out->append(digits);
  }
}
