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
//
// Thread safety: none; an arena belongs to one thread at a time.

#ifndef QUEN_UPDATER_MZU_ENTRY_ARENA_H
#define QUEN_UPDATER_MZU_ENTRY_ARENA_H

#include "quen_updater/mzu_file_manifest_entry.h"

struct mzu_entry_block;

// Where a walk stands. A zeroed cursor (the constructor's) starts before
// the first entry.
struct mzu_entry_cursor {
  const mzu_entry_block* block = nullptr;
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
  // (NUL-terminated, at most 32767 bytes). Returns 1, with *stored_name
  // (when not null) set to the arena's copy of name, which stays at its
  // address until clear; or 0 (nothing appended) for lengths outside those
  // ranges or when memory runs out.
  int append(const char* hash, int hash_length, int size, const char* name, const char** stored_name = nullptr);

  // Moves *cursor to the next entry and copies it into *out (its name and
  // hash replaced by copies out owns; next untouched): 1. Returns 0 when
  // there is none, leaving *out as it was. Cursors stay valid while
  // entries are appended, not after clear.
  int walk(mzu_entry_cursor* cursor, mzu_file_manifest_entry* out) const;

  // Takes back the entry the last append added. REQUIRES: the last call
  // that changed the arena was an append that returned 1, and no cursor has
  // walked onto that entry.
  void remove_last();

  // Frees every block: the arena is empty.
  void clear();

  // Entries appended since the last clear.
  int count() const { return count_; }
  // Bytes the arena holds in its blocks.
  long long footprint() const { return footprint_; }

 private:
  // Room for bytes more at the end of the last block, adding a block when
  // needed: where they go, or null when memory runs out.
  char* reserve(int bytes);

  mzu_entry_block* first_;
  mzu_entry_block* last_;
  int count_;
  long long footprint_;
  int last_entry_bytes_;  // the size of the last entry appended
};

// A new entry with copies of entry's hash, size and name, put at the front
// of *list (which owns it, see mzu_free_entry_list). Returns it.
mzu_file_manifest_entry* mzu_copy_entry_onto(const mzu_file_manifest_entry& entry, mzu_file_manifest_entry** list);

#endif  // QUEN_UPDATER_MZU_ENTRY_ARENA_H
