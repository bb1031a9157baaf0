/*
 * Bounded copies into fixed fields all go through quen_http_copy_span, which the text and word
 * variants call with no end or with the word's end. The other helpers scan or rewrite text in
 * place, append to a header Buffer, or escape the middle part of a log message.
 */
#include "quen_socket/quen_http_text.h"

#include <stdio.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_text_escape.h"

void quen_http_copy_span(char* field, int size, const char* begin, const char* end) {
  int n = 0;
  if (begin) {
    // Copying stops at whichever comes first: size - 1 characters, end when one is given, or a
    // NUL. For example, size 4 and "abcdef" give "abc". A null begin leaves field empty.
    while (n < size - 1 && (end ? begin + n < end : true) && begin[n] != '\0') {
      field[n] = begin[n];
      ++n;
    }
  }
  field[n] = '\0';
}

void quen_http_copy_text(char* field, int size, const char* text) {
  quen_http_copy_span(field, size, text, nullptr);
}

void quen_http_copy_word(char* field, int size, const char* text) {
  quen_http_copy_span(field, size, text, text ? quen_http_word_end(text) : nullptr);
}

const char* quen_http_word_end(const char* text) {
  while (!quen_ends_word(*text)) ++text;
  return text;
}

const char* quen_http_first_word(const char* text) {
  while (quen_is_blank(*text)) ++text;
  return *text ? text : nullptr;
}

void quen_http_commas_to_blanks(char* text) {
  for (; *text; ++text) {
    if (*text == ',' || *text == ';') *text = ' ';
  }
}

void quen_http_append_header_text(Buffer& header, const char* text) {
  if (!text) {
    header.append(text);
    return;
  }
  for (; *text; ++text) header.append_char(*text == '\r' || *text == '\n' ? ' ' : *text);
}

void quen_http_append_int(Buffer& header, int number) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", number);
  header.append(digits);
}

void quen_http_notify(const char* first, const char* middle, const char* last, int category) {
  library_code_notify_parts(first, quen_escaped(middle).text(), last, category, 0);
}
