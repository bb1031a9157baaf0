#include "quen_core/quen_string_set.h"

#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_hash_functions.h"

namespace {

const size_t kFirstCapacity = 64;

// The slot of text in slots (capacity a power of two): the one holding an
// equal string, or the free one where it belongs.
size_t slot_of(const char* const* slots, size_t capacity, const char* text) {
  size_t mask = capacity - 1;
  size_t at = calc_string_uint32_hash(text) & mask;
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
    if (slots_[i] != nullptr) slots[slot_of(slots, capacity, slots_[i])] = slots_[i];
  }
  free(slots_);
  slots_ = slots;
  capacity_ = capacity;
  return 1;
}

bool quen_string_set::contains(const char* text) const {
  return capacity_ > 0 && slots_[slot_of(slots_, capacity_, text)] != nullptr;
}

int quen_string_set::insert(const char* text) {
  if (contains(text)) return 0;
  // Kept at most three quarters full, so that a probe always ends.
  if (4 * (count_ + 1) > 3 * capacity_ && !grow(capacity_ == 0 ? kFirstCapacity : 2 * capacity_)) return -1;
  slots_[slot_of(slots_, capacity_, text)] = text;
  ++count_;
  return 1;
}
