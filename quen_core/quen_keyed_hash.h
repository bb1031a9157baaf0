// A keyed 64-bit hash of byte strings (SipHash-2-4), for tables whose keys
// come from outside the process.
//
// A table keyed by names a server sends must not let that server choose
// names that all land in one slot (every insert would then walk the whole
// table). With a key drawn at random per table, the hash values cannot be
// predicted from outside, so neither can the collisions.
//
// Stateless; any thread.

#ifndef QUEN_CORE_QUEN_KEYED_HASH_H
#define QUEN_CORE_QUEN_KEYED_HASH_H

#include <stddef.h>
#include <stdint.h>

struct quen_hash_key {
  uint64_t k0;
  uint64_t k1;
};

// SipHash-2-4 of length bytes at data (may be null when length is 0) under
// key, the key's 16 bytes read as two little-endian words.
uint64_t quen_keyed_hash(const quen_hash_key& key, const void* data, size_t length);

// A key of 16 random bytes from the system. When the system has none to
// give (it always has on the systems we run on), a key mixed from the
// clock and addresses of the process: weaker, never failing.
quen_hash_key quen_random_hash_key();

#endif  // QUEN_CORE_QUEN_KEYED_HASH_H
