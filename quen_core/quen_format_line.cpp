/*
 * One stack array of Buffer's size holds the line; vsnprintf cuts it and NUL-terminates it.
 */
#include "quen_core/quen_format_line.h"

#include <stdio.h>

#include "quen_core/quen_string.h"

void quen_format_line_v(quen_line_sink sink, void* context, const char* format, va_list arguments) {
  char line[Buffer::kSize];
  vsnprintf(line, sizeof line, format, arguments);
  sink(context, line);
}
