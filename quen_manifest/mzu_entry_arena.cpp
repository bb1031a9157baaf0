#include "quen_manifest/mzu_entry_arena.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_hex.h"
#include "quen_core/quen_string.h"

// A block of packed entries. Entries never straddle blocks.
struct mzu_entry_block {
  int used;
  int capacity;
  char bytes[1];
};

namespace {

// Bytes of entries in a block of the usual size; a longer entry gets a
// block of its own size.
const int kBlockBytes = 64 * 1024 - 64;

// A reference: the block's index above kOffsetBits bits of the entry's
// offset in the block (an entry, at most 81,927 bytes, fits 17 bits).
const int kOffsetBits = 17;
const int kMaxBlocks = 0x7fff;

// The record: a 16-bit header (the name length, with kPackedHash set when
// the hash is a binary SHA-256 digest and kRemoved once the entry is taken
// out), the 32-bit size, the hash (32 bytes, or a 16-bit length and the
// text), the name and a NUL.
const uint16_t kPackedHash = 0x8000;
const uint16_t kRemoved = 0x4000;
const int kMaxNameLength = 0x3fff;
const int kDigestBytes = 32;

// The value of each lower-case hex digit; 16 for every other byte.
struct HexValues {
  unsigned char of[256];
  HexValues() {
    memset(of, 16, sizeof of);
    for (int c = '0'; c <= '9'; ++c) of[c] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) of[c] = static_cast<unsigned char>(c - 'a' + 10);
  }
};
const HexValues kHex;

// Packs 64 lower-case hex digits into 32 bytes: 1, or 0 for any other text.
int pack_digest(const char* hash, int length, unsigned char* out) {
  if (length != 2 * kDigestBytes) return 0;
  unsigned bad = 0;
  for (int i = 0; i < kDigestBytes; ++i) {
    unsigned high = kHex.of[static_cast<unsigned char>(hash[2 * i])];
    unsigned low = kHex.of[static_cast<unsigned char>(hash[2 * i + 1])];
    bad |= high | low;
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return (bad & 16) == 0;
}

void unpack_digest(const unsigned char* digest, char* text) { quen_hex_encode(digest, kDigestBytes, text); }

uint16_t read_u16(const char* p) {
  uint16_t value;
  memcpy(&value, p, sizeof value);
  return value;
}

void replace_text(char** field, const char* text, size_t length) {
  quen_string_free(const_cast<const char**>(field));
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy) {
    memcpy(copy, text, length);
    copy[length] = '\0';
  }
  *field = copy;
}

// The record under ref.
char* record_at(mzu_entry_block* const* blocks, uint32_t ref) {
  return blocks[ref >> kOffsetBits]->bytes + (ref & ((1u << kOffsetBits) - 1));
}

// The name of the record at p.
const char* record_name(const char* p) {
  return p + 6 + ((read_u16(p) & kPackedHash) ? kDigestBytes : 2 + read_u16(p + 6));
}

}  // namespace

mzu_entry_arena::mzu_entry_arena() : blocks_(nullptr), block_count_(0), block_capacity_(0), count_(0), footprint_(0) {}

mzu_entry_arena::~mzu_entry_arena() { clear(); }

void mzu_entry_arena::clear() {
  for (int i = 0; i < block_count_; ++i) free(blocks_[i]);
  free(blocks_);
  blocks_ = nullptr;
  block_count_ = 0;
  block_capacity_ = 0;
  count_ = 0;
  footprint_ = 0;
}

char* mzu_entry_arena::reserve(int bytes) {
  mzu_entry_block* last = block_count_ > 0 ? blocks_[block_count_ - 1] : nullptr;
  if (!last || last->capacity - last->used < bytes) {
    if (block_count_ == kMaxBlocks) return nullptr;
    if (block_count_ == block_capacity_) {
      int capacity = block_capacity_ > 0 ? 2 * block_capacity_ : 16;
      void* grown = realloc(blocks_, static_cast<size_t>(capacity) * sizeof *blocks_);
      if (!grown) return nullptr;
      blocks_ = static_cast<mzu_entry_block**>(grown);
      block_capacity_ = capacity;
    }
    int capacity = bytes > kBlockBytes ? bytes : kBlockBytes;
    size_t total = offsetof(mzu_entry_block, bytes) + static_cast<size_t>(capacity);
    last = static_cast<mzu_entry_block*>(malloc(total));
    if (!last) return nullptr;
    last->used = 0;
    last->capacity = capacity;
    blocks_[block_count_++] = last;
    footprint_ += static_cast<long long>(total);
  }
  char* at = last->bytes + last->used;
  last->used += bytes;
  return at;
}

const char* mzu_entry_arena::name_at(uint32_t ref) const { return record_name(record_at(blocks_, ref)); }

void mzu_entry_arena::remove(uint32_t ref) {
  char* p = record_at(blocks_, ref);
  uint16_t header = read_u16(p);
  if (header & kRemoved) return;
  header = static_cast<uint16_t>(header | kRemoved);
  memcpy(p, &header, 2);
  --count_;
}

int mzu_entry_arena::append(const char* hash, int hash_length, int size, const char* name, uint32_t* ref) {
  size_t name_length = strlen(name);
  if (hash_length < 1 || hash_length > 0xffff || name_length > static_cast<size_t>(kMaxNameLength)) return 0;
  unsigned char digest[kDigestBytes];
  int packed = pack_digest(hash, hash_length, digest);
  int hash_bytes = packed ? kDigestBytes : 2 + hash_length;
  const int entry_bytes = 2 + 4 + hash_bytes + static_cast<int>(name_length) + 1;
  char* p = reserve(entry_bytes);
  if (!p) return 0;
  if (ref) {
    const int block = block_count_ - 1;
    *ref = static_cast<uint32_t>(block) << kOffsetBits | static_cast<uint32_t>(p - blocks_[block]->bytes);
  }
  uint16_t header = static_cast<uint16_t>(name_length | (packed ? kPackedHash : 0));
  memcpy(p, &header, 2);
  memcpy(p + 2, &size, 4);
  p += 6;
  if (packed) {
    memcpy(p, digest, kDigestBytes);
  } else {
    uint16_t length = static_cast<uint16_t>(hash_length);
    memcpy(p, &length, 2);
    memcpy(p + 2, hash, static_cast<size_t>(hash_length));
  }
  memcpy(p + hash_bytes, name, name_length + 1);
  ++count_;
  return 1;
}

int mzu_entry_arena::walk(mzu_entry_cursor* cursor, mzu_file_manifest_entry* out) const {
  const char* p = nullptr;
  uint16_t header = kRemoved;
  while (header & kRemoved) {
    // At the end the cursor stays in the last block, so that it goes on
    // with entries appended later.
    if (cursor->block >= block_count_) return 0;
    while (cursor->offset >= blocks_[cursor->block]->used) {
      if (cursor->block + 1 >= block_count_) return 0;
      ++cursor->block;
      cursor->offset = 0;
    }
    p = blocks_[cursor->block]->bytes + cursor->offset;
    header = read_u16(p);
    const char* name = record_name(p);
    cursor->offset += static_cast<int>(name - p) + (header & kMaxNameLength) + 1;
  }
  memcpy(&out->size, p + 2, 4);
  if (header & kPackedHash) {
    char text[2 * kDigestBytes + 1];
    unpack_digest(reinterpret_cast<const unsigned char*>(p + 6), text);
    replace_text(&out->hash, text, 2 * kDigestBytes);
  } else {
    replace_text(&out->hash, p + 8, read_u16(p + 6));
  }
  replace_text(&out->name, record_name(p), static_cast<size_t>(header & kMaxNameLength));
  return 1;
}

mzu_file_manifest_entry* mzu_copy_entry_onto(const mzu_file_manifest_entry& entry, mzu_file_manifest_entry** list) {
  mzu_file_manifest_entry* copy = new mzu_file_manifest_entry();
  copy->hash = quen_string_dup(entry.hash);
  copy->name = quen_string_dup(entry.name);
  copy->size = entry.size;
  copy->next = *list;
  *list = copy;
  return copy;
}
