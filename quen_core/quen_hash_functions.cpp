/*
 * Both hashes feed bytes one at a time through mix_byte and end with finish. The string hash
 * learns its length only while walking, so it mixes the length's four bytes in afterwards, low
 * byte first. The data hash knows the length up front and adds it to the seed instead.
 */
#include "quen_core/quen_hash_functions.h"

namespace {

const uint32_t kSeed = 0x5D3B915D;

uint32_t mix_byte(uint32_t h, uint8_t b) {
  h = (h + b) * 1025u;
  return h ^ (h >> 6);
}

uint32_t finish(uint32_t h) {
  h *= 9u;
  h ^= h >> 11;
  return h * 32769u;
}

}  // namespace

uint32_t calc_string_uint32_hash(const char* s) {
  uint32_t h = kSeed;
  uint32_t n = 0;
  for (; s[n] != '\0'; ++n) h = mix_byte(h, static_cast<uint8_t>(s[n]));
  for (int shift = 0; shift < 32; shift += 8) h = mix_byte(h, static_cast<uint8_t>(n >> shift));
  return finish(h);
}

uint32_t calc_data_uint32_hash(const void* data, int length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t h = kSeed + static_cast<uint32_t>(length);
  for (int i = 0; i < length; ++i) h = mix_byte(h, bytes[i]);
  return finish(h);
}
