#include "quen_core/quen_repeated_texts.h"

#include <stdlib.h>
#include <string.h>

namespace {

const size_t kFirstCapacity = 1024;

}  // namespace

quen_repeated_texts::quen_repeated_texts(quen_repeated_texts_equal equal, void* owner)
    : equal_(equal), owner_(owner), key_(quen_random_hash_key()), notes_(nullptr), count_(0), capacity_(0) {}

quen_repeated_texts::~quen_repeated_texts() { free(notes_); }

void quen_repeated_texts::clear() {
  free(notes_);
  notes_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

int quen_repeated_texts::add(const char* text, size_t length, uint32_t ref) {
  if (count_ == capacity_) {
    const size_t capacity = capacity_ == 0 ? kFirstCapacity : 2 * capacity_;
    void* grown = realloc(notes_, capacity * sizeof *notes_);
    if (!grown) return 0;
    notes_ = static_cast<noted*>(grown);
    capacity_ = capacity;
  }
  notes_[count_].hash = static_cast<uint32_t>(quen_keyed_hash(key_, text, length));
  notes_[count_].ref = ref;
  ++count_;
  return 1;
}

long long quen_repeated_texts::find(quen_repeated_texts_found found) {
  noted* spare = static_cast<noted*>(malloc((count_ > 0 ? count_ : 1) * sizeof *spare));
  if (!spare) {
    clear();
    return -1;
  }
  // Least significant byte first; each pass keeps the order of equal
  // bytes, so after four the notes are by hash, then by reference.
  noted* from = notes_;
  noted* to = spare;
  for (int shift = 0; shift < 32; shift += 8) {
    size_t start[257] = {0};
    for (size_t i = 0; i < count_; ++i) ++start[((from[i].hash >> shift) & 0xff) + 1];
    for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
    for (size_t i = 0; i < count_; ++i) to[start[(from[i].hash >> shift) & 0xff]++] = from[i];
    noted* swap = from;
    from = to;
    to = swap;
  }
  // Four passes: the sorted notes are back in notes_.
  free(spare);
  long long repeats = 0;
  for (size_t group = 0; group < count_;) {
    size_t end = group + 1;
    while (end < count_ && notes_[end].hash == notes_[group].hash) ++end;
    // Within a group each text is checked against the earlier ones that are
    // not repeats themselves; groups of more than one are rare.
    for (size_t i = group + 1; i < end; ++i) {
      for (size_t j = group; j < i; ++j) {
        if (notes_[j].ref != UINT32_MAX && equal_(owner_, notes_[j].ref, notes_[i].ref)) {
          found(owner_, notes_[i].ref);
          notes_[i].ref = UINT32_MAX;
          ++repeats;
          break;
        }
      }
    }
    group = end;
  }
  clear();
  return repeats;
}
