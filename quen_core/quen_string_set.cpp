#include "quen_core/quen_string_set.h"

#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_hash_functions.h"

namespace {

const size_t kFirstCapacity = 64;

// The slot of text, whose hash is hash, in slots (capacity a power of
// two): the one holding an equal string, or the free one where it belongs.
size_t slot_of(const char* const* slots, size_t capacity, uint32_t hash, const char* text) {
  size_t mask = capacity - 1;
  size_t at = hash & mask;
  while (slots[at] != nullptr && strcmp(slots[at], text) != 0) at = (at + 1) & mask;
  return at;
}

}  // namespace

quen_string_set::quen_string_set() : slots_(nullptr), capacity_(0), count_(0) {}

quen_string_set::~quen_string_set() { free(slots_); }

void quen_string_set::clear() {
  free(slots_);
  slots_ = nullptr;
  capacity_ = 0;
  count_ = 0;
}

int quen_string_set::grow(size_t capacity) {
  const char** slots = static_cast<const char**>(calloc(capacity, sizeof *slots));
  if (slots == nullptr) return 0;
  for (size_t i = 0; i < capacity_; ++i) {
    if (slots_[i] != nullptr) {
      slots[slot_of(slots, capacity, calc_string_uint32_hash(slots_[i]), slots_[i])] = slots_[i];
    }
  }
  free(slots_);
  slots_ = slots;
  capacity_ = capacity;
  return 1;
}

int quen_string_set::insert(const char* text) {
  const uint32_t hash = calc_string_uint32_hash(text);
  size_t at = capacity_ > 0 ? slot_of(slots_, capacity_, hash, text) : 0;
  if (capacity_ > 0 && slots_[at] != nullptr) return 0;
  // Kept at most three quarters full, so that a probe always ends.
  if (4 * (count_ + 1) > 3 * capacity_) {
    if (!grow(capacity_ == 0 ? kFirstCapacity : 2 * capacity_)) return -1;
    at = slot_of(slots_, capacity_, hash, text);
  }
  slots_[at] = text;
  ++count_;
  return 1;
}
