// Text primitives of the core library.
//
// Buffer is the fixed 6000-byte text buffer used everywhere to assemble
// paths, messages and protocol lines without touching the heap. Text that
// does not fit is cut silently. Around it stand the utilities for
// NUL-terminated strings: duplication, bounded copy, the integer test, word
// stepping and the wildcard match.
//
// A word is a run of characters other than NUL, TAB, line feed and space;
// those three blanks separate words (carriage return is a word character).
//
// Thread safety: a Buffer belongs to one thread at a time; the free
// functions keep no state and may be called from any thread.

#ifndef QUEN_CORE_QUEN_STRING_H
#define QUEN_CORE_QUEN_STRING_H

#include <stdint.h>

// True for the three characters that separate words.
inline bool quen_is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// True for a blank or the terminating NUL: the characters that end a word.
inline bool quen_ends_word(char c) { return c == '\0' || quen_is_blank(c); }

// The first character of s that is not a blank.
inline const char* quen_skip_blanks(const char* s) {
  while (quen_is_blank(*s)) ++s;
  return s;
}

// True for a decimal digit; c is a character or EOF.
inline bool quen_is_digit(int c) { return c >= '0' && c <= '9'; }

// True for the white space of the C locale (space, TAB, line feed, vertical
// tab, form feed, carriage return): what atoi and scanf skip before a
// number. c is a character or EOF.
inline bool quen_is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct Buffer {
  static constexpr int kSize = 6000;

  char text[kSize];
  // Number of characters held, or kSize after an append ran out of room (the
  // text then holds kSize - 1 characters): kSize means full.
  int32_t length;

  Buffer() { clear(); }
  // Leaves "dead" behind, so that a buffer used after its end shows it. The
  // barrier keeps the compiler from dropping these stores as dead.
  ~Buffer() {
    text[0] = 'd';
    text[1] = 'e';
    text[2] = 'a';
    text[3] = 'd';
    text[4] = '\0';
    length = 4;
    __asm__ __volatile__("" : : "r"(this) : "memory");
  }

  void clear() {
    length = 0;
    text[0] = '\0';
  }

  // Appends s, or "(null)" for a null s. Stops when the buffer is full.
  void append(const char* s) {
    const char* p = s ? s : "(null)";
    while (length < kSize) {
      text[length] = *p;
      if (*p == '\0') return;
      ++p;
      ++length;
    }
    text[kSize - 1] = '\0';
  }

  // Appends c while fewer than kSize - 1 characters are held.
  void append_char(char c) {
    if (length <= kSize - 2) {
      text[length++] = c;
      text[length] = '\0';
    }
  }

  // Appends the characters of s up to its first NUL or blank; leading blanks
  // are not skipped. The result is cut at kSize - 1 characters.
  void append_word(const char* s) {
    while (length <= kSize - 1 && !quen_ends_word(*s)) text[length++] = *s++;
    if (length == kSize) length = kSize - 1;
    text[length] = '\0';
  }

  // Clears the buffer and appends the first word of s (nothing for null).
  void set_word(const char* s) {
    clear();
    if (s) append_word(s);
  }
};

// A new heap copy of s (malloc'd), or null for a null s.
char* quen_string_dup(const char* s);

// Frees *s and sets it to null when both s and *s are not null.
void quen_string_free(const char** s);
void sfree(const char** s);

// Copies src with its NUL into dst of size bytes. Returns 1 when all of it
// fitted; otherwise 0, dst holds what fitted (NUL-terminated when size >= 1)
// and the fault is reported through library_code_notify.
int safe_strcpy(char* dst, const char* src, int size);

// Converts the leading decimal integer of s the way atoi reads it (leading
// white space, an optional sign, then digits; no digits give the value 0)
// and stores it through out. Returns 1, or 0 without touching *out when the
// integer lies outside the int range. s must not be null.
int quen_checked_atoi(const char* s, int* out);

// 1 when s starts like a decimal integer ('+' followed by anything, '-' and a
// digit, or a digit) whose leading digits fit in an int; the value of the
// leading integer is stored through out when out is not null. Otherwise 0,
// with *out unchanged. Text whose leading integer is outside the int range is
// not an integer. Only the start is checked: "12abc" gives 12, "+x" gives 0.
int is_int(const char* s, int* out);

// Pointer to the second word of s, or null when there is none (a null s is
// reported).
const char* next_arg(const char* s);

// Pointer to the second word of the first line of s, or null. Only spaces
// separate words here (a TAB belongs to a word), and a line feed ends the
// text. A null s is reported.
const char* next_arg_eol(const char* s);

// Pointer to the last word of s with whatever follows it; s itself for a
// text of one word or of blanks only. Null for a null s (reported).
const char* last_arg(const char* s);

// 1 when text matches pattern, in which '*' matches any run of characters
// (the empty one included) and every other character matches itself, case
// included. 0 when either argument is null.
int quen_wildcard_string_match(const char* text, const char* pattern);

#endif  // QUEN_CORE_QUEN_STRING_H
