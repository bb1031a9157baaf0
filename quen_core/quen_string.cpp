// String utilities of the core library; Buffer itself is inline in the header.

#include "quen_core/quen_string.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "quen_core/quen_notify.h"

namespace {

const int kCategoryError = 4;
const int kCategoryTrace = 256;

// Stops at the NUL or the first blank.
const char* skip_word(const char* s) {
  while (!quen_ends_word(*s)) ++s;
  return s;
}

const char* skip_spaces(const char* s) {
  while (*s == ' ') ++s;
  return s;
}

// In next_arg_eol a line feed ends the text, as NUL does.
bool ends_line(char c) { return c == '\0' || c == '\n'; }

}  // namespace

char* quen_string_dup(const char* s) { return s ? strdup(s) : nullptr; }

void quen_string_free(const char** s) {
  if (s && *s) {
    free(const_cast<char*>(*s));
    *s = nullptr;
  }
}

void sfree(const char** s) { quen_string_free(s); }

int safe_strcpy(char* dst, const char* src, int size) {
  if (!dst) {
    library_code_notify("Error in safe_strcpy(), NULL dest.", kCategoryError, 0);
    return 0;
  }
  if (size < 1) {
    library_code_notify("Error in safe_strcpy(), dest too short.", kCategoryError, 0);
    return 0;
  }
  if (!src) {
    dst[0] = '\0';
    library_code_notify("Error in safe_strcpy(), NULL src.", kCategoryError, 0);
    return 0;
  }
  // With size 4, "abc" copies its NUL and returns 1. "abcd" fills all 4 bytes without a NUL, so
  // the last byte is overwritten with NUL, leaving "abc", and the overflow is reported.
  for (int i = 0; i < size; ++i) {
    dst[i] = src[i];
    if (src[i] == '\0') return 1;
  }
  dst[size - 1] = '\0';
  Buffer message;
  message.append("Error in safe_strcpy(), src overflow. String was: ->");
  message.append(src);
  message.append("<-");
  library_code_notify(message.text, kCategoryError, 0);
  return 0;
}

int quen_checked_atoi(const char* s, int* out) {
  while (quen_is_space(*s)) ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  // Accumulated as a negative number, whose range reaches INT_MIN.
  long long value = 0;
  for (; quen_is_digit(*s); ++s) {
    value = value * 10 - (*s - '0');
    // value stays within [INT_MIN, 0] before each step, so value * 10 - 9 cannot overflow a long
    // long.
    if (value < INT_MIN) return 0;
  }
  if (!negative) {
    // "2147483648" accumulates to -2147483648, which has no positive int counterpart, so it is
    // refused.
    if (value < -static_cast<long long>(INT_MAX)) return 0;
    value = -value;
  }
  *out = static_cast<int>(value);
  return 1;
}

int is_int(const char* s, int* out) {
  if (!s) return 0;
  // '-' must be followed by a digit, but '+' is not checked further: "+x" passes and
  // quen_checked_atoi reads no digits, giving 0.
  bool starts_like_int = s[0] == '+' || (s[0] == '-' && quen_is_digit(s[1])) || quen_is_digit(s[0]);
  int value = 0;
  if (!starts_like_int || !quen_checked_atoi(s, &value)) return 0;
  if (out) *out = value;
  return 1;
}

const char* next_arg(const char* s) {
  if (!s) {
    library_code_notify("Error in next_arg(), NULL pointer passed in.", kCategoryTrace, 0);
    return nullptr;
  }
  s = quen_skip_blanks(s);
  if (*s == '\0') return nullptr;
  // Skips the first word and the blanks after it: "  cp a b" gives "a b".
  s = quen_skip_blanks(skip_word(s));
  return *s == '\0' ? nullptr : s;
}

const char* next_arg_eol(const char* s) {
  if (!s) {
    library_code_notify("Error in next_arg_eol(), NULL pointer passed in.", kCategoryTrace, 0);
    return nullptr;
  }
  s = skip_spaces(s);
  if (ends_line(*s)) return nullptr;
  while (*s != ' ' && !ends_line(*s)) ++s;
  s = skip_spaces(s);
  return ends_line(*s) ? nullptr : s;
}

const char* last_arg(const char* s) {
  if (!s) {
    library_code_notify("Error in last_arg(), NULL pointer passed in.", kCategoryTrace, 0);
    return nullptr;
  }
  const char* candidate = s;
  for (;;) {
    const char* p = quen_skip_blanks(candidate);
    // A text of blanks only returns s itself, with its blanks.
    if (*p == '\0') return candidate;
    p = quen_skip_blanks(skip_word(p));
    if (*p == '\0') return candidate;
    // Advances to each later word start. For "a b c " the candidates are "b c " and then "c ", and
    // "c " is returned.
    candidate = p;
  }
}

int quen_wildcard_string_match(const char* text, const char* pattern) {
  if (!text || !pattern) return 0;
  // The part before the first '*' must match exactly.
  for (; *pattern != '*'; ++text, ++pattern) {
    if (*text != *pattern) return 0;
    // With no '*' in pattern the whole text is compared, and matching NULs end in a match.
    if (*text == '\0') return 1;
  }
  for (;;) {
    while (*pattern == '*') ++pattern;
    if (*pattern == '\0') return 1;
    // Find the leftmost place where the segment up to the next '*' matches;
    // the last segment must also end where the text ends.
    for (;; ++text) {
      const char* t = text;
      const char* p = pattern;
      while (*p != '*' && *p != '\0' && *t == *p) {
        ++t;
        ++p;
      }
      if (*p == '*') {
        text = t;
        pattern = p;
        break;
      }
      if (*p == '\0' && *t == '\0') return 1;
      // Every starting place has been tried without a match.
      if (*text == '\0') return 0;
    }
  }
}
