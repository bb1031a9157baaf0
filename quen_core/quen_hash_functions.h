// 32-bit hashes of strings and byte blocks, used for every name-keyed
// table. The values are stable across runs and builds (they are not meant
// to resist chosen collisions). Stateless; any thread may call them.

#ifndef QUEN_CORE_QUEN_HASH_FUNCTIONS_H
#define QUEN_CORE_QUEN_HASH_FUNCTIONS_H

#include <stdint.h>

// Hash of the bytes of s up to its NUL, with the length folded in at the
// end. s must not be null. "" gives 0x1AAD0981, "abc" 0x4AF578A2.
uint32_t calc_string_uint32_hash(const char* s);

// Hash of length bytes (0 or more) at data, seeded with the length. Zero
// bytes give 0xC6B3FF46, the bytes "abc" 0x98E230CC.
uint32_t calc_data_uint32_hash(const void* data, int length);

#endif  // QUEN_CORE_QUEN_HASH_FUNCTIONS_H
