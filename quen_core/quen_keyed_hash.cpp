/*
 * Computes SipHash-2-4. The key seeds four state words, and each whole little-endian 8-byte word
 * of input is absorbed with two rounds. A last word carries the tail bytes and the length, then
 * 0xff is xored into v2 and four more rounds give the result. quen_random_hash_key uses getrandom;
 * when that yields fewer than 16 bytes, it derives a key by hashing the clock under a key mixed
 * from two addresses and the time.
 */
#include "quen_core/quen_keyed_hash.h"

#include <string.h>
#include <sys/random.h>
#include <time.h>

namespace {

inline uint64_t rotate_left(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t value = 0;
  // Bytes are taken from the highest address down, so p[0] lands in the lowest byte whatever the
  // host's byte order.
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

struct sip_state {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate_left(v1, 13);
    v1 ^= v0;
    v0 = rotate_left(v0, 32);
    v2 += v3;
    v3 = rotate_left(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotate_left(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotate_left(v1, 17);
    v1 ^= v2;
    v2 = rotate_left(v2, 32);
  }

  void absorb(uint64_t word) {
    v3 ^= word;
    round();
    round();
    v0 ^= word;
  }
};

}  // namespace

uint64_t quen_keyed_hash(const quen_hash_key& key, const void* data, size_t length) {
  sip_state s = {key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
                 key.k1 ^ 0x7465646279746573ULL};
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const size_t whole = length & ~static_cast<size_t>(7);
  for (size_t i = 0; i < whole; i += 8) s.absorb(load_le64(p + i));
  // The last word: the remaining bytes, with the length's low byte on top.
  uint64_t last = static_cast<uint64_t>(length) << 56;
  // For length 11, one whole word is absorbed, then p[8], p[9] and p[10] fill the low three bytes
  // of last. A length of 0 absorbs only the length word.
  for (size_t i = length - whole; i > 0; --i) last |= static_cast<uint64_t>(p[whole + i - 1]) << (8 * (i - 1));
  s.absorb(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

quen_hash_key quen_random_hash_key() {
  quen_hash_key key;
  if (getrandom(&key, sizeof key, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof key)) return key;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t here = reinterpret_cast<uintptr_t>(&key);
  const uint64_t code = reinterpret_cast<uintptr_t>(&quen_random_hash_key);
  const quen_hash_key mixer = {here ^ static_cast<uint64_t>(now.tv_nsec), code ^ static_cast<uint64_t>(now.tv_sec)};
  key.k0 = quen_keyed_hash(mixer, &now, sizeof now);
  key.k1 = quen_keyed_hash(mixer, &key.k0, sizeof key.k0);
  return key;
}
