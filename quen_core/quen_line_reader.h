// Bounded readers of the line-oriented text record files.
//
// Each reader takes characters from an open stdio stream into a caller's
// buffer and never stores more than the buffer holds: text beyond it is
// read and dropped, and the buffer always ends with a NUL. They serve the
// record lists (quen_extra_desc.h), the manifests, the crash-detect file and
// the first line of XML files. Texts are bytes; no encoding is assumed.
//
// Overflow of fget_line, fget_tag and fget_long is reported through
// library_code_notify (category 2) with two messages: the warning, then the
// stored text.
//
// Thread safety: no state; a stream belongs to one thread at a time.

#ifndef QUEN_CORE_QUEN_LINE_READER_H
#define QUEN_CORE_QUEN_LINE_READER_H

#include <stdio.h>

// Buffer sizes the fixed-size readers rely on.
enum {
  FGET_TILDE_STRING_SIZE = 3992,  // fget_tilde_string stores at most 3991 characters
  FGET_SEMI_STRING_SIZE = 4000,   // fget_semi_string stores at most 3999
  FGET_POUND_STRING_SIZE = 16384,  // fget_pound_string stores at most 16383
};

// Reads one line: characters up to the first line feed, carriage return,
// NUL or the end of the file; the terminator is consumed (so CR LF yields
// the line and then an empty line). Stores at most size - 1 characters.
// Returns 0 when the file was already at its end (buf then empty), else the
// number of characters stored + 1. A line of size - 1 characters or more is
// reported as an overflow. A null stream or buffer or a size below 1 reads
// nothing and returns 0.
int fget_line(FILE* file, char* buf, int size);

// Skips to the next '#', then reads the tag after it up to a TAB, line
// feed, carriage return, space or the end of the file (the terminator is
// consumed). Returns 0 when no '#' is found, else length + 1. Bounded and
// reported as fget_line.
int fget_tag(FILE* file, char* buf, int size);

// Reads text up to ';' or NUL (which is dropped, and one more character,
// normally the line end, is consumed) or the end of the file; the text may
// span lines. Returns 0 at an immediate end of file, else length + 1.
// Bounded and reported as fget_line.
int fget_long(FILE* file, char* buf, int size);

// Reads text ended by a '~' that is not followed by another '~' or a
// capital letter A-Z (such pairs are stored as they are), or by the end of
// the file; the character after the ending '~' is consumed and not stored.
// The text ends without further reading once 3990 characters are stored.
// buf must hold FGET_TILDE_STRING_SIZE bytes. Returns length + 1.
int fget_tilde_string(FILE* file, char* buf);

// Skips one character, reads text up to ';' (dropped) or the end of the
// file, then skips one more character. At most 3999 characters are stored;
// the rest up to the ';' is read and dropped. buf must hold
// FGET_SEMI_STRING_SIZE bytes. Returns length + 1.
int fget_semi_string(FILE* file, char* buf);

// Skips to the next '#', then reads the rest of that line up to a line
// feed, carriage return (consumed) or the end of the file. At most 16383
// characters are stored; the rest of a longer line is dropped silently. buf
// must hold FGET_POUND_STRING_SIZE bytes. Returns 0 when no '#' is found,
// else length + 1.
int fget_pound_string(FILE* file, char* buf);

// 1 when header is a prefix of text; 0 otherwise or for a null argument.
int file_header_cmp(const char* text, const char* header);

// Reads one line as fget_line with room for 2047 characters and returns 1
// when header is a prefix of it. A null header gives 0 and reads nothing.
int file_header_cmp(FILE* file, const char* header);

#endif  // QUEN_CORE_QUEN_LINE_READER_H
