// Conversion of toolkit strings to the plain 7-bit ASCII text the rest of
// the system handles.
//
// A wxString is encoded as UTF-8, then decoded code point by code point:
// TAB, line feed, carriage return and printable ASCII pass through, the
// transliteration table (quen_transliteration.h) turns the common Latin
// letters, ligatures, quotation marks, dashes and symbols into short ASCII
// texts, and every other code point becomes one full stop. Rendering stops
// at the first code point 0. A string the UTF-8 encoder refuses renders as
// nothing.
//
// Thread safety: pure functions of their arguments (apart from the
// destination they append to); any thread.

#ifndef QUEN_WX_QUEN_WX_UTIL_H
#define QUEN_WX_QUEN_WX_UTIL_H

#include <wx/string.h>

#include "quen_core/quen_string.h"

// Appends the ASCII rendering of source to destination, which is not
// cleared first.
void wx_utf8_buffer_print(const wxString& source, wxString& destination);

// Appends the ASCII rendering of source to destination: characters that
// pass through, the one-character replacements of code points 11 to 15
// hexadecimal and the full stops with Buffer::append_char, every other table
// text with Buffer::append. Text that does not fit is cut.
void wx_utf8_buffer_print(const wxString& source, Buffer& destination);

// The ASCII rendering of source as a new string.
wxString wx_utf8_buffer_print(const wxString& source);

// Decodes the code point at text into *code_point and returns a pointer to
// the byte after it; returns null, without writing *code_point, at the
// terminating NUL. Tolerant: a lead byte takes only the continuation bytes
// (10xxxxxx) that follow it, up to its length, and keeps the bits gathered
// when the sequence is cut short; a stray continuation byte yields its low 6
// bits; bytes F8 to FF yield 46 ('.'). Overlong forms and surrogates are not
// rejected. Never reads past the terminating NUL.
const char* utf8_extract_glyph(const char* text, int* code_point);

#endif  // QUEN_WX_QUEN_WX_UTIL_H
