// A chained hash table of untyped things.
//
// VoidPointerHashTable stores pointers to the caller's objects, cast to the
// opaque hash_table_thing, and finds them by a key cast to the opaque
// hash_table_key. Hashing and key comparison are callbacks; the hash of a
// thing must equal the hash of its key. The table never owns or frees the
// things. The bucket count is a power of two that doubles once the table
// holds more things than half its buckets.
//
// Thread safety: none; a table belongs to one thread at a time.

#ifndef QUEN_CORE_QUEN_HASH_TABLE_H
#define QUEN_CORE_QUEN_HASH_TABLE_H

#include <stdint.h>

struct hash_table_thing;
struct hash_table_key;

class VoidPointerHashTable {
 public:
  typedef unsigned int (*thing_hash_function)(const hash_table_thing* thing);
  typedef unsigned int (*key_hash_function)(const hash_table_key* key);
  // Non-zero when thing has key.
  typedef int (*key_compare_function)(const hash_table_thing* thing, const hash_table_key* key);

  // An empty table of 256 buckets. If that first allocation fails it is
  // reported (category 1) and the table stays empty: add refuses with a
  // report, get gives null, remove 0.
  VoidPointerHashTable(thing_hash_function thing_hash, key_hash_function key_hash,
                       key_compare_function key_compare);
  // Frees the nodes and buckets, never the things.
  ~VoidPointerHashTable();
  VoidPointerHashTable(const VoidPointerHashTable&) = delete;
  VoidPointerHashTable& operator=(const VoidPointerHashTable&) = delete;

  // Stores thing at the head of its chain, doubling the table first when it
  // holds more than half as many things as buckets. The very same pointer
  // is not stored twice (reported, category 4); another thing with an equal
  // key is stored as well. A chain that already holds 51 or more things is
  // reported (category 8) but still grows.
  void add(hash_table_thing* thing);

  // The first thing in key's chain for which key compare is non-zero, or
  // null.
  hash_table_thing* get(const hash_table_key* key) const;

  // 1 when this very thing was stored (found through its current hash) and
  // is now removed, else 0.
  int remove(const hash_table_thing* thing);

  // Removes all things; the bucket count stays.
  void clear();

  // Doubles the bucket count, re-chaining nodes by their stored hash. When
  // the new array cannot be allocated it is reported (category 2) and the
  // old table is kept.
  void expand_hash_table();

  struct node {
    uint32_t hash;
    hash_table_thing* thing;
    node* next;
  };

  node** buckets;
  unsigned int bucket_count;
  unsigned int mask;
  unsigned int count;
  thing_hash_function thing_hash;
  key_hash_function key_hash;
  key_compare_function key_compare;
};

#endif  // QUEN_CORE_QUEN_HASH_TABLE_H
