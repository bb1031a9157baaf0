// Small text helpers of the HTTP message processor: bounded copies into
// its fixed text fields, header values that cannot break a header line,
// and the processor's log messages.
//
// Stateless; any thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_TEXT_H
#define QUEN_SOCKET_QUEN_HTTP_TEXT_H

#include "quen_core/quen_string.h"

// Copies the characters from begin up to end (or up to a NUL before end)
// into field of size bytes, cut to size - 1 characters, NUL-terminated. A
// null end copies up to the NUL.
void quen_http_copy_span(char* field, int size, const char* begin, const char* end);

// Copies text (null: nothing) into field, cut to size - 1 characters.
void quen_http_copy_text(char* field, int size, const char* text);

// Copies the first word of text into field, cut to size - 1 characters.
void quen_http_copy_word(char* field, int size, const char* text);

// The end of the word that starts at text: its first NUL or blank.
const char* quen_http_word_end(const char* text);

// The first word of text (leading blanks skipped), or null when there is
// none. With next_arg (quen_string.h) it walks the words of a text:
//   for (const char* w = quen_http_first_word(t); w; w = next_arg(w))
const char* quen_http_first_word(const char* text);

// Turns every comma and semicolon of text into a blank.
void quen_http_commas_to_blanks(char* text);

// Appends text to a header line being built, writing CR and LF as blanks so
// that the text cannot end the line; a null text appends "(null)".
void quen_http_append_header_text(Buffer& header, const char* text);

// Appends number in decimal.
void quen_http_append_int(Buffer& header, int number);

// Reports first + middle + last through library_code_notify, middle (text
// that may have come from the peer) escaped as a log text is
// (quen_core/quen_text_escape.h).
void quen_http_notify(const char* first, const char* middle, const char* last, int category);

#endif  // QUEN_SOCKET_QUEN_HTTP_TEXT_H
