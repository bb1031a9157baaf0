// Finds, among many texts stored elsewhere, the ones that repeat an earlier
// text, in one batch at the end.
//
// The owner keeps the texts (for example packed in an arena), each known
// by a 32-bit reference that grows with the order the texts came in, and
// gives a function that compares the texts of two references. While the
// texts come, the finder keeps only each one's hash and reference, 8 bytes
// a text appended to one array: no lookup and no cache miss per text, as a
// hash set would cost. find then sorts the array by hash (a stable radix
// sort, so that equal hashes stay in the order of their references) and
// compares only texts whose hashes are equal: of each group of equal texts
// the first stays and every later one is reported.
//
// The hash is keyed at random per finder (quen_keyed_hash.h), so texts from
// outside cannot be chosen to share a hash.
//
// Thread safety: none; a finder belongs to one thread at a time.

#ifndef QUEN_CORE_QUEN_REPEATED_TEXTS_H
#define QUEN_CORE_QUEN_REPEATED_TEXTS_H

#include <stddef.h>
#include <stdint.h>

#include "quen_core/quen_keyed_hash.h"

// 1 when the owner's texts under references a and b are equal, else 0.
typedef int (*quen_repeated_texts_equal)(void* owner, uint32_t a, uint32_t b);
// Told the reference of a text that repeats an earlier one.
typedef void (*quen_repeated_texts_found)(void* owner, uint32_t ref);

class quen_repeated_texts {
 public:
  // Empty; equal and found are called with owner as their first argument.
  quen_repeated_texts(quen_repeated_texts_equal equal, void* owner);
  // Frees the array; the texts are the owner's.
  ~quen_repeated_texts();
  quen_repeated_texts(const quen_repeated_texts&) = delete;
  quen_repeated_texts& operator=(const quen_repeated_texts&) = delete;

  // Notes the text of length bytes at text under ref. Returns 1, or 0 when
  // the array cannot grow (nothing noted). REQUIRES: ref is above every
  // reference noted before, and below 0xffffffff.
  int add(const char* text, size_t length, uint32_t ref);

  // Calls found for every noted reference whose text equals that of one
  // noted before it, in no particular order, then forgets everything.
  // Returns the number found, or -1 when the sort's memory cannot be had
  // (nothing found; everything is forgotten too).
  long long find(quen_repeated_texts_found found);

  // Forgets everything and frees the array.
  void clear();

 private:
  struct noted {
    uint32_t hash;
    uint32_t ref;
  };

  quen_repeated_texts_equal equal_;
  void* owner_;
  quen_hash_key key_;
  noted* notes_;  // count_ of capacity_ used
  size_t count_;
  size_t capacity_;
};

#endif  // QUEN_CORE_QUEN_REPEATED_TEXTS_H
