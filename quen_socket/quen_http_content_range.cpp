// Content-Range values: a small scanner over "bytes FIRST-LAST/LENGTH".

#include "quen_socket/quen_http_content_range.h"

#include <limits.h>
#include <strings.h>

#include "quen_core/quen_string.h"

void quen_http_clear_content_range(quen_http_content_range* range) {
  range->first = -1;
  range->last = -1;
  range->length = -1;
}

// Reads a decimal number at *p (at least one digit, within int) and moves
// *p past it. 1, or 0.
static int read_number(const char** p, int* value) {
  const char* s = *p;
  if (!quen_is_digit(*s)) return 0;
  long long n = 0;
  for (; quen_is_digit(*s); ++s) {
    n = n * 10 + (*s - '0');
    if (n > INT_MAX) return 0;
  }
  *value = static_cast<int>(n);
  *p = s;
  return 1;
}

// Reads "*" (leaving *value -1) or a number.
static int read_number_or_star(const char** p, int* value) {
  if (**p != '*') return read_number(p, value);
  ++*p;
  return 1;
}

static int parse(const char* s, quen_http_content_range* range) {
  s = quen_skip_blanks(s);
  if (strncasecmp(s, "bytes", 5) != 0 || !quen_is_space(s[5])) return 0;
  s = quen_skip_blanks(s + 5);
  if (*s == '*') {
    ++s;
  } else {
    if (!read_number(&s, &range->first) || *s++ != '-' || !read_number(&s, &range->last)) return 0;
    if (range->last < range->first) return 0;
  }
  if (*s++ != '/' || !read_number_or_star(&s, &range->length)) return 0;
  if (*quen_skip_blanks(s) != '\0') return 0;
  if (range->first < 0 && range->length < 0) return 0;  // "*/*" says nothing
  return range->length < 0 || range->last < range->length;
}

int quen_http_parse_content_range(const char* value, quen_http_content_range* range) {
  quen_http_clear_content_range(range);
  if (value && parse(value, range)) return 1;
  quen_http_clear_content_range(range);
  return 0;
}
