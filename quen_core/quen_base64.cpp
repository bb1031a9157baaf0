/*
 * Encodes bytes to standard base64 and decodes it back. The encoders pack three bytes into a
 * 24-bit group and emit four characters for it. Both decoders share one template that gathers
 * 6-bit values and hands each finished byte to a sink lambda; the lambda stores the byte in an
 * array or a Buffer and decides when to stop.
 */
#include "quen_core/quen_base64.h"

namespace {

// A Buffer holding kSize - 1 characters counts as full, the point past which appends are dropped.
const int kFull = Buffer::kSize - 1;

bool is_full(const Buffer* b) { return b->length >= kFull; }

int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

// Decodes text up to its end or first '=', handing each byte to sink(byte)
// until sink returns false. Returns whether input other than '=' was left
// when the sink refused.
template <class Sink>
bool decode(const char* text, Sink sink) {
  unsigned int bits = 0;
  int bit_count = 0;
  for (; *text != '\0' && *text != '='; ++text) {
    // Masking to 16 bits keeps the shift from overflowing, and no more is needed because at most
    // 12 unspent bits are ever held.
    bits = (bits << 6 | value_of(*text)) & 0xFFFFu;
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      // Example: after two characters 12 bits are held; the top 8 go out as a byte and the low 4
      // carry over to the next character.
      if (!sink(static_cast<unsigned char>(bits >> bit_count))) {
        return text[1] != '\0' && text[1] != '=';
      }
    }
  }
  return false;
}

}  // namespace

char base64_encode_byte(int value) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  return value >= 0 && value < 64 ? kAlphabet[value] : '=';
}

int base64_encode(Buffer* dest, const unsigned char* bytes, int count) {
  if (!bytes) return 0;
  for (int i = 0; i < count; i += 3) {
    int left = count - i;
    unsigned int group = bytes[i] << 16;
    if (left > 1) group |= bytes[i + 1] << 8;
    if (left > 2) group |= bytes[i + 2];
    dest->append_char(base64_encode_byte(group >> 18));
    dest->append_char(base64_encode_byte(group >> 12 & 63));
    // The value 64 is outside the alphabet, so the missing positions of a short last group become
    // '='.
    dest->append_char(base64_encode_byte(left > 1 ? (group >> 6 & 63) : 64));
    dest->append_char(base64_encode_byte(left > 2 ? (group & 63) : 64));
  }
  return is_full(dest) ? 0 : 1;
}

int base64_encode(Buffer* dest, const char* text) {
  if (!text) return 0;
  int count = 0;
  while (text[count] != '\0') ++count;
  return base64_encode(dest, reinterpret_cast<const unsigned char*>(text), count);
}

int base64_decode(unsigned char* out, int capacity, const char* text) {
  if (!text) return 0;
  int written = 0;
  bool input_left = decode(text, [&](unsigned char byte) {
    if (written >= capacity) return false;
    out[written++] = byte;
    return written < capacity;
  });
  return input_left ? 0 : written;
}

int base64_decode(Buffer* dest, const char* text) {
  if (!text) return 0;
  decode(text, [&](unsigned char byte) {
    dest->append_char(static_cast<char>(byte));
    return !is_full(dest);
  });
  return is_full(dest) ? 0 : 1;
}
