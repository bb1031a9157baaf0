// Escaping of text that came from elsewhere (a server, a published file)
// before it goes into a log line, a status line or a request line.
//
// Every byte that could end a line, start a terminal escape sequence or
// pass for something else is written as "%" and two lower-case hex digits,
// as in URLs: the control characters (0x00 to 0x1f), DEL and every byte
// from 0x80 up, so "\r\n" becomes "%0d%0a" and ESC "%1b". Which further
// bytes are escaped depends on where the text goes (quen_escape_for). The
// result is plain printable ASCII, so a hostile server cannot forge a log
// line or a status line, nor hide its text inside our quotes.
//
// Thread safety: no state; any thread. A quen_escaped belongs to one thread.

#ifndef QUEN_CORE_QUEN_TEXT_ESCAPE_H
#define QUEN_CORE_QUEN_TEXT_ESCAPE_H

#include "quen_core/quen_string.h"

enum class quen_escape_for {
  // A log or status line: also both quotes and "%" itself, so that the
  // escaped text reads back unambiguously; blanks stay as they are.
  log_text,
  // The target of a request line: also the blank, which would end it; "%"
  // and quotes stay, so that a target escaped before is not changed.
  request_target,
};

// Appends text (null: "(null)") to out, escaped for use. An escape that no
// longer fits whole is not begun: out is cut between characters, never
// inside "%xx".
void quen_append_escaped(const char* text, quen_escape_for use, Buffer* out);

// The escaped form of a text, held for the line that shows it:
//   snprintf(line, size, "... (%s).", quen_escaped(reason).text());
class quen_escaped {
 public:
  explicit quen_escaped(const char* text, quen_escape_for use = quen_escape_for::log_text) {
    quen_append_escaped(text, use, &buffer_);
  }
  // Valid while this object lives.
  const char* text() const { return buffer_.text; }

 private:
  Buffer buffer_;
};

#endif  // QUEN_CORE_QUEN_TEXT_ESCAPE_H
