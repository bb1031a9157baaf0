/*
 * Checks quen_keyed_hash against fixed 64-bit results for one fixed key and message lengths 0, 1,
 * 8 and 15, and checks that two random keys differ and hash the same bytes differently.
 */
#include "quen_core/quen_keyed_hash.h"

#include <gtest/gtest.h>

namespace {

// The key 00 01 ... 0f and the messages 00 01 ... (n-1) of the SipHash
// paper's reference vectors.
TEST(KeyedHash, MatchesTheReferenceVectors) {
  // k0 holds the bytes 00 to 07 read little-endian, and k1 holds the bytes 08 to 0f.
  const quen_hash_key key = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  unsigned char message[16];
  for (int i = 0; i < 16; ++i) message[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(0x726fdb47dd0e0e31ULL, quen_keyed_hash(key, nullptr, 0));
  EXPECT_EQ(0x74f839c593dc67fdULL, quen_keyed_hash(key, message, 1));
  EXPECT_EQ(0x93f5f5799a932462ULL, quen_keyed_hash(key, message, 8));
  EXPECT_EQ(0xa129ca6149be45e5ULL, quen_keyed_hash(key, message, 15));
}

TEST(KeyedHash, RandomKeysDiffer) {
  const quen_hash_key a = quen_random_hash_key();
  const quen_hash_key b = quen_random_hash_key();
  EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
  EXPECT_NE(quen_keyed_hash(a, "client", 6), quen_keyed_hash(b, "client", 6));
}

}  // namespace
