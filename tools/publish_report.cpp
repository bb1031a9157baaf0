/*
 * Writes the tool's messages to the standard error, and renders names and times for any output.
 * Both publish_report and publish_report_errno pass their arguments to report, which writes the
 * prefix, the message, the optional reason and the line end.
 */
#include "tools/publish_report.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

namespace {

void report(const char* format, va_list args, const char* suffix) {
  fputs("tessel_publish: ", stderr);
  vfprintf(stderr, format, args);
  if (suffix) fprintf(stderr, ": %s", suffix);
  fputc('\n', stderr);
}

}  // namespace

void publish_report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  report(format, args, nullptr);
  va_end(args);
}

void publish_report_errno(const char* format, ...) {
  // The reason is taken before anything is written, since writing to stderr may change errno.
  const char* reason = strerror(errno);
  va_list args;
  va_start(args, format);
  report(format, args, reason);
  va_end(args);
}

std::string publish_printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c <= ' ' || c >= 127) {
      char code[8];
      snprintf(code, sizeof(code), "\\x%02x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string publish_utc(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  char text[40] = "?";
  // When gmtime_r cannot convert the time, the text stays "?".
  if (gmtime_r(&t, &parts)) strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}
