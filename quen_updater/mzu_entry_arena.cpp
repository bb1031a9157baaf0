#include "quen_updater/mzu_entry_arena.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_string.h"

// A block of packed entries. Entries never straddle blocks.
struct mzu_entry_block {
  mzu_entry_block* next;
  int used;
  int capacity;
  char bytes[1];
};

namespace {

// Bytes of entries in a block of the usual size; a longer entry gets a
// block of its own size.
const int kBlockBytes = 64 * 1024 - 64;

// The record: a 16-bit header (the name length, with kPackedHash set when
// the hash is a binary SHA-256 digest), the 32-bit size, the hash (32
// bytes, or a 16-bit length and the text), the name and a NUL.
const uint16_t kPackedHash = 0x8000;
const int kMaxNameLength = 0x7fff;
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

void unpack_digest(const unsigned char* digest, char* text) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < kDigestBytes; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  text[2 * kDigestBytes] = '\0';
}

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

}  // namespace

mzu_entry_arena::mzu_entry_arena() : first_(nullptr), last_(nullptr), count_(0), footprint_(0), last_entry_bytes_(0) {}

mzu_entry_arena::~mzu_entry_arena() { clear(); }

void mzu_entry_arena::clear() {
  while (first_) {
    mzu_entry_block* next = first_->next;
    free(first_);
    first_ = next;
  }
  last_ = nullptr;
  count_ = 0;
  footprint_ = 0;
}

char* mzu_entry_arena::reserve(int bytes) {
  if (!last_ || last_->capacity - last_->used < bytes) {
    int capacity = bytes > kBlockBytes ? bytes : kBlockBytes;
    size_t total = offsetof(mzu_entry_block, bytes) + static_cast<size_t>(capacity);
    mzu_entry_block* block = static_cast<mzu_entry_block*>(malloc(total));
    if (!block) return nullptr;
    block->next = nullptr;
    block->used = 0;
    block->capacity = capacity;
    (last_ ? last_->next : first_) = block;
    last_ = block;
    footprint_ += static_cast<long long>(total);
  }
  char* at = last_->bytes + last_->used;
  last_->used += bytes;
  return at;
}

int mzu_entry_arena::append(const char* hash, int hash_length, int size, const char* name, const char** stored_name) {
  size_t name_length = strlen(name);
  if (hash_length < 1 || hash_length > 0xffff || name_length > static_cast<size_t>(kMaxNameLength)) return 0;
  unsigned char digest[kDigestBytes];
  int packed = pack_digest(hash, hash_length, digest);
  int hash_bytes = packed ? kDigestBytes : 2 + hash_length;
  const int entry_bytes = 2 + 4 + hash_bytes + static_cast<int>(name_length) + 1;
  char* p = reserve(entry_bytes);
  if (!p) return 0;
  last_entry_bytes_ = entry_bytes;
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
  if (stored_name) *stored_name = p + hash_bytes;
  ++count_;
  return 1;
}

void mzu_entry_arena::remove_last() {
  // The entry is the last bytes of the last block (a block made for it
  // stays, empty, and walks pass over it).
  last_->used -= last_entry_bytes_;
  last_entry_bytes_ = 0;
  --count_;
}

int mzu_entry_arena::walk(mzu_entry_cursor* cursor, mzu_file_manifest_entry* out) const {
  if (!cursor->block) {
    if (!first_) return 0;
    cursor->block = first_;
    cursor->offset = 0;
  }
  // At the end the cursor stays in the last block, so that it goes on with
  // entries appended later.
  while (cursor->offset >= cursor->block->used) {
    if (!cursor->block->next) return 0;
    cursor->block = cursor->block->next;
    cursor->offset = 0;
  }
  const char* p = cursor->block->bytes + cursor->offset;
  uint16_t header = read_u16(p);
  int name_length = header & kMaxNameLength;
  memcpy(&out->size, p + 2, 4);
  p += 6;
  if (header & kPackedHash) {
    char text[2 * kDigestBytes + 1];
    unpack_digest(reinterpret_cast<const unsigned char*>(p), text);
    replace_text(&out->hash, text, 2 * kDigestBytes);
    p += kDigestBytes;
  } else {
    uint16_t length = read_u16(p);
    replace_text(&out->hash, p + 2, length);
    p += 2 + length;
  }
  replace_text(&out->name, p, static_cast<size_t>(name_length));
  p += name_length + 1;
  cursor->offset = static_cast<int>(p - cursor->block->bytes);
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
