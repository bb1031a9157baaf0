// A set of borrowed NUL-terminated strings, to tell whether a text was seen
// before.
//
// The set stores only the pointers, in one open-addressed array (linear
// probing, at most three quarters full, doubled when it would be fuller),
// so it costs 11 to 21 bytes per string held. It never copies, owns or
// frees a string: each must stay unchanged, at its address, while the set
// holds it.
//
// Thread safety: none; a set belongs to one thread at a time.

#ifndef QUEN_CORE_QUEN_STRING_SET_H
#define QUEN_CORE_QUEN_STRING_SET_H

#include <stddef.h>

class quen_string_set {
 public:
  // Empty; nothing allocated until the first insert.
  quen_string_set();
  // Frees the array, never the strings.
  ~quen_string_set();
  quen_string_set(const quen_string_set&) = delete;
  quen_string_set& operator=(const quen_string_set&) = delete;

  // Adds text unless an equal string (strcmp) is held already. Returns 1
  // when text was added, 0 when an equal string was held, -1 when the
  // array could not grow (text is then not added). text must not be null.
  int insert(const char* text);

  // Forgets every string and frees the array.
  void clear();

  size_t count() const { return count_; }

 private:
  // Moves the strings into an array of capacity slots: 1, or 0 when it
  // cannot be allocated (the old array is kept).
  int grow(size_t capacity);

  const char** slots_;  // capacity_ entries, null when free
  size_t capacity_;     // 0 or a power of two
  size_t count_;
};

#endif  // QUEN_CORE_QUEN_STRING_SET_H
