// Formatting one line of text and handing it to a sink.
//
// Reporters that take finished lines (a status callback, a log writer) get
// printf-style variants through this module: the line is formatted into a
// Buffer-sized block on the stack and passed on, so nothing touches the
// heap. Text longer than Buffer::kSize - 1 characters is cut.
//
// Thread safety: keeps no state; any thread may call it. The sink is called
// on the caller's thread.

#ifndef QUEN_CORE_QUEN_FORMAT_LINE_H
#define QUEN_CORE_QUEN_FORMAT_LINE_H

#include <stdarg.h>

// Receives one formatted line; context is the caller's, passed through.
// line is valid only during the call.
typedef void (*quen_line_sink)(void* context, const char* line);

// Formats format with arguments as vsnprintf does and calls
// sink(context, line) once with the result. arguments is used up, as by
// vsnprintf. REQUIRES: sink and format are not null.
void quen_format_line_v(quen_line_sink sink, void* context, const char* format, va_list arguments);

#endif  // QUEN_CORE_QUEN_FORMAT_LINE_H
