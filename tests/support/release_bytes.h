// Bytes that stand in for two builds of one program, for the tests of
// patches: an older build of pseudo-random bytes, and a newer one that
// differs from it as a point release does (a few bytes changed, a run
// inserted that shifts everything after it, a longer end).

#ifndef TESTS_SUPPORT_RELEASE_BYTES_H
#define TESTS_SUPPORT_RELEASE_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace quen_test {

// size bytes of a fixed pseudo-random sequence chosen by seed.
inline std::string build_bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The next build of older (at least 1000 bytes): seed picks the changes.
inline std::string next_build(const std::string& older, uint32_t seed) {
  std::string newer = older;
  newer.replace(newer.size() / 5, 16, "version 1.097.00");
  newer.insert(newer.size() / 2, build_bytes(300, seed));
  newer[newer.size() * 4 / 5] ^= 0x5a;
  return newer + build_bytes(500, seed + 1);
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_RELEASE_BYTES_H
