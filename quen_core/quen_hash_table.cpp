/*
 * Each node carries the caller's thing pointer and that thing's hash. add pushes a new node at the
 * head of the chain chosen by hash & mask, while get and remove walk only that one chain. Because
 * the hash is stored, expand_hash_table can move nodes into the doubled array without calling
 * thing_hash again. A failed first allocation leaves buckets null and bucket_count zero; every
 * method either checks for this or loops zero times.
 */
#include "quen_core/quen_hash_table.h"

#include <stdio.h>
#include <stdlib.h>

#include "quen_core/quen_notify.h"

namespace {

const unsigned int kInitialBuckets = 256;
const int kLongChain = 51;

const int kCategoryFailure = 1;
const int kCategoryExpand = 2;
const int kCategoryMisuse = 4;
const int kCategoryLongChain = 8;

VoidPointerHashTable::node** allocate_buckets(unsigned int n) {
  return static_cast<VoidPointerHashTable::node**>(calloc(n, sizeof(VoidPointerHashTable::node*)));
}

}  // namespace

VoidPointerHashTable::VoidPointerHashTable(thing_hash_function thing_hash,
                                           key_hash_function key_hash,
                                           key_compare_function key_compare)
    : buckets(allocate_buckets(kInitialBuckets)),
      bucket_count(kInitialBuckets),
      mask(kInitialBuckets - 1),
      count(0),
      thing_hash(thing_hash),
      key_hash(key_hash),
      key_compare(key_compare) {
  if (!buckets) {
    library_code_notify("Error in VoidPointerHashTable(), initial table alloc failed.",
                        kCategoryFailure, 0);
    bucket_count = 0;
    mask = 0;
  }
}

VoidPointerHashTable::~VoidPointerHashTable() {
  clear();
  free(buckets);
  buckets = nullptr;
  bucket_count = 0;
  mask = 0;
  thing_hash = nullptr;
  key_hash = nullptr;
  key_compare = nullptr;
}

void VoidPointerHashTable::add(hash_table_thing* thing) {
  if (!buckets) {
    library_code_notify("Error in VoidPointerHashTable::add(), table was never allocated.",
                        kCategoryFailure, 0);
    return;
  }
  // Growth is checked before inserting: with 256 buckets, the add that finds 129 things already
  // stored doubles the table to 512 first. If the doubling fails, the old table is kept and the
  // add goes on.
  if (count > bucket_count / 2) expand_hash_table();
  uint32_t hash = thing_hash(thing);
  // mask is bucket_count - 1, which selects the low bits only because the bucket count stays a
  // power of two.
  unsigned int index = hash & mask;
  int chain_length = 0;
  // The whole chain is walked for the duplicate check, so chain_length ends as the chain's full
  // length, which the long-chain report uses.
  for (node* n = buckets[index]; n; n = n->next, ++chain_length) {
    if (n->thing == thing) {
      library_code_notify("Error in VoidPointerHashTable::add(), attempt to add duplicate thing.",
                          kCategoryMisuse, 0);
      return;
    }
  }
  if (chain_length >= kLongChain) {
    char message[128];
    snprintf(message, sizeof message,
             "Error in VoidPointerHashTable::add(), found %d things in bucket %d.", chain_length,
             static_cast<int>(index));
    library_code_notify(message, kCategoryLongChain, 0);
  }
  node* added = static_cast<node*>(malloc(sizeof(node)));
  if (!added) {
    library_code_notify("Error in VoidPointerHashTable::add(), unable to allocate node.",
                        kCategoryFailure, 0);
    return;
  }
  added->hash = hash;
  added->thing = thing;
  added->next = buckets[index];
  buckets[index] = added;
  ++count;
}

hash_table_thing* VoidPointerHashTable::get(const hash_table_key* key) const {
  if (!buckets) return nullptr;
  // Only the chain of key_hash(key) is searched, so a thing whose thing_hash differs from its
  // key's hash is never found.
  for (node* n = buckets[key_hash(key) & mask]; n; n = n->next) {
    if (key_compare(n->thing, key)) return n->thing;
  }
  return nullptr;
}

int VoidPointerHashTable::remove(const hash_table_thing* thing) {
  if (!buckets) return 0;
  // Walking a pointer to each link lets the match be unlinked, whether at the head or not, without
  // tracking the previous node.
  for (node** link = &buckets[thing_hash(thing) & mask]; *link; link = &(*link)->next) {
    node* n = *link;
    if (n->thing == thing) {
      *link = n->next;
      free(n);
      --count;
      return 1;
    }
  }
  return 0;
}

void VoidPointerHashTable::clear() {
  // Without a bucket array bucket_count is 0, so this loop, and the destructor that calls it,
  // touch nothing.
  for (unsigned int i = 0; i < bucket_count; ++i) {
    node* n = buckets[i];
    while (n) {
      node* next = n->next;
      free(n);
      n = next;
    }
    buckets[i] = nullptr;
  }
  count = 0;
}

void VoidPointerHashTable::expand_hash_table() {
  if (!buckets) return;
  unsigned int new_count = bucket_count * 2;
  // Doubling past the unsigned range gives 0, which is handled like a failed allocation.
  node** new_buckets = new_count ? allocate_buckets(new_count) : nullptr;
  if (!new_buckets) {
    char message[160];
    snprintf(message, sizeof message,
             "Error in VoidPointerHashTable::expand_hash_table(), unable to allocate table of "
             "size %d.  Using old table.",
             static_cast<int>(new_count));
    library_code_notify(message, kCategoryExpand, 0);
    return;
  }
  unsigned int new_mask = new_count - 1;
  for (unsigned int i = 0; i < bucket_count; ++i) {
    node* n = buckets[i];
    while (n) {
      node* next = n->next;
      n->next = new_buckets[n->hash & new_mask];
      new_buckets[n->hash & new_mask] = n;
      n = next;
    }
  }
  free(buckets);
  buckets = new_buckets;
  bucket_count = new_count;
  mask = new_mask;
}
