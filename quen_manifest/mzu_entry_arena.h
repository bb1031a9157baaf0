// A compact list of manifest entries: every entry of a manifest packed into
// one arena of large blocks, with no allocation and no pointer per entry.
//
// The remote manifest may list many entries, and a hostile server may send
// as many as the fetch's cap allows; each costs here its name with a NUL,
// its size (4 bytes), a 2-byte header and its hash: 32 bytes for a SHA-256
// digest in hexadecimal (64 lower-case hex digits, stored as binary), else
// the hash text with a 2-byte length. A 21-character name with a SHA-256
// digest takes 60 bytes.
//
// Entries are read in the order they were appended, by walking a cursor;
// each is copied out into an mzu_file_manifest_entry, which owns its copies.
// Each entry is also known by a 32-bit reference, which grows with the
// order of the appends: its name can be read (name_at) and the entry taken
// out (remove) through it.
//
// Thread safety: none; an arena belongs to one thread at a time.

#ifndef QUEN_MANIFEST_MZU_ENTRY_ARENA_H
#define QUEN_MANIFEST_MZU_ENTRY_ARENA_H

#include <stdint.h>

#include "quen_manifest/mzu_file_manifest_entry.h"

struct mzu_entry_block;

// Where a walk stands. A zeroed cursor (the constructor's) starts before
// the first entry.
struct mzu_entry_cursor {
  int block = 0;
  int offset = 0;
};

class mzu_entry_arena {
 public:
  // Empty.
  mzu_entry_arena();
  // Frees every block.
  ~mzu_entry_arena();
  mzu_entry_arena(const mzu_entry_arena&) = delete;
  mzu_entry_arena& operator=(const mzu_entry_arena&) = delete;

  // Appends an entry: hash (hash_length bytes, 1 to 65535), size, name
  // (NUL-terminated, at most 16383 bytes). Returns 1, with *ref (when not
  // null) set to the entry's reference, valid until clear; or 0 (nothing
  // appended) for lengths outside those ranges, when memory runs out, or
  // when the arena would pass 32767 blocks (2 GiB).
  int append(const char* hash, int hash_length, int size, const char* name, uint32_t* ref = nullptr);
  // The arena's copy of the name of the entry under ref.
  const char* name_at(uint32_t ref) const;
  // Takes the entry under ref out of the list: walks pass over it and
  // count drops by one; its bytes stay until clear. Does nothing for an
  // entry already taken out.

  // Moves *cursor to the next entry and copies it into *out (its name and
  // hash replaced by copies out owns; next untouched): 1. Returns 0 when
  // there is none, leaving *out as it was. Cursors stay valid while
  // entries are appended, not after clear.
  int walk(mzu_entry_cursor* cursor, mzu_file_manifest_entry* out) const;

  void remove(uint32_t ref);

  // Frees every block: the arena is empty.
  void clear();

  // Entries appended since the last clear and not taken out.
  int count() const { return count_; }
  // Bytes the arena holds in its blocks.
  long long footprint() const { return footprint_; }

 private:
  // Room for bytes more at the end of the last block, adding a block when
  // needed: where they go, or null when memory runs out.
  char* reserve(int bytes);

  mzu_entry_block** blocks_;  // block_count_ of block_capacity_ used
  int block_count_;
  int block_capacity_;
  int count_;
  long long footprint_;
};

// A new entry with copies of entry's hash, size and name, put at the front
// of *list (which owns it, see mzu_free_entry_list). Returns it.
mzu_file_manifest_entry* mzu_copy_entry_onto(const mzu_file_manifest_entry& entry, mzu_file_manifest_entry** list);

#endif  // QUEN_MANIFEST_MZU_ENTRY_ARENA_H
