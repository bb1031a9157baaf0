// Messages of the publishing tool.
//
// Every message goes to the standard error on a line of its own, after the
// tool's name, so that an operator's script can tell it from the summary on
// the standard output. For the tool's single thread.

#ifndef TOOLS_PUBLISH_REPORT_H
#define TOOLS_PUBLISH_REPORT_H

#include <stdint.h>

#include <string>

// Writes "tessel_publish: " + the formatted text + "\n" to the standard
// error.
void publish_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Like publish_report, with ": " and the text of the current errno added
// (errno is read before anything is written).
void publish_report_errno(const char* format, ...) __attribute__((format(printf, 1, 2)));

// text with every control character, blank and non-ASCII byte written as
// \xNN and every backslash as \\, so that any file name prints as one
// unambiguous line.
std::string publish_printable(const std::string& text);

// The Unix time seconds as "YYYY-MM-DD HH:MM:SS UTC" ("?" when it has no
// such date).
std::string publish_utc(int64_t seconds);

#endif  // TOOLS_PUBLISH_REPORT_H
