/*
 * Keeps one process-wide log writer and the names it may open, and opens the log lazily when the
 * first message arrives. Every message goes through log_formatted, which calls
 * quen_client_check_debug_logfile_open when the log is closed. That function turns an auto-open
 * name into a path under "/tmp/" when no path is set, and then calls
 * quen_client_try_open_debug_logfile. That call sets aside an oversized file and opens the path,
 * or uses the standard output when there is no path. The failed flag stops repeated attempts until
 * a name setter or close clears it.
 */
#include "quen_client_core/quen_client_debug_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>

#include "quen_core/quen_signal_safe_logfile.h"
#include "quen_core/quen_string.h"

namespace {

// Longest message plus its NUL; longer output is cut.
const int kMessageSize = 10240;

// The log counts as open exactly while fd is 0 or more.
quen_signal_safe_logfile quen_client_debug_logfile;
// Both names are heap copies and are released only through free_names.
const char* quen_client_debug_logfile_name = nullptr;
const char* quen_client_debug_logfile_autoopen_name = nullptr;
// Set when opening failed; log calls are then dropped without a new attempt.
char quen_client_debug_logfile_open_failed = 0;

void free_names() {
  quen_string_free(&quen_client_debug_logfile_name);
  quen_string_free(&quen_client_debug_logfile_autoopen_name);
}

// The common part of the two name setters: refused while the log is open.
void set_name(const char** slot, const char* value, const char* refusal) {
  // While the log is open the names cannot change, so the stored path keeps naming the open file.
  if (quen_client_is_debug_logfile_open()) {
    library_code_notify(refusal, 4, 1);
    return;
  }
  // Both names are freed, so setting one clears the other. Clearing the flag then allows a fresh
  // attempt with the new name.
  free_names();
  quen_client_debug_logfile_open_failed = 0;
  *slot = quen_string_dup(value);
}

// Sets the failed flag from the outcome of an opening and reports it. The
// report of a failure is dropped, since the log is then marked as failed.
void note_open_result(int opened, const char* success, const char* failure) {
  // The flag is set before the report is made. When write_report is the sink, a failure report
  // then returns early in log_formatted instead of starting another opening. A success report
  // reaches the log that was just opened.
  quen_client_debug_logfile_open_failed = opened ? 0 : 1;
  library_code_notify(opened ? success : failure, 256, 1);
}

// Renames a regular file at path larger than kDebugLogSetAsideBytes to
// path + ".old", replacing an older copy. 1 when it was renamed; 0 when it
// stays, a symbolic link at path included.
int set_aside_large_log(const char* path, Buffer* old_path) {
  // old_path is filled even when nothing is renamed; the caller uses it only when the result is 1.
  old_path->append(path);
  old_path->append(".old");
  struct stat info;
  // lstat reports a link itself, not its target. A 2 MiB regular file is renamed; a file of
  // exactly 1048576 bytes stays in place.
  if (lstat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= kDebugLogSetAsideBytes) return 0;
  return rename(path, old_path->text) == 0 ? 1 : 0;
}

// The sink of library_code_notify: the report as one line of the log.
void write_report(const char* message, void* /*context*/) { quen_client_debug_log_function("%s\n", message); }

void log_formatted(const char* format, va_list arguments) {
  if (quen_client_debug_logfile.fd < 0) {
    if (quen_client_debug_logfile_open_failed) return;
    quen_client_check_debug_logfile_open();
    // Both values are checked again, since the opening attempt may have failed.
    if (quen_client_debug_logfile_open_failed || quen_client_debug_logfile.fd < 0) return;
  }
  char text[kMessageSize];
  // Output longer than 10239 characters is cut. No newline is added.
  vsnprintf(text, sizeof(text), format, arguments);
  quen_client_debug_logfile.write(text);
}

}  // namespace

void quen_client_debug_log_function(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  log_formatted(format, arguments);
  va_end(arguments);
}

void quen_client_log(int level, const char* format, ...) {
                     // The level is checked before anything is formatted or opened, so a skipped
                     // message costs no work.
                     if (quen_client_debug_log_level < level) return;
  va_list arguments;
  va_start(arguments, format);
  log_formatted(format, arguments);
  va_end(arguments);
}

void quen_client_set_debug_logfile_name(const char* path) {
  set_name(&quen_client_debug_logfile_name, path,
           "Error in quen_client_set_debug_logfile_name(), logfile already open.");
}

void quen_client_set_autoopen_debug_logfile_name(const char* name) {
  set_name(&quen_client_debug_logfile_autoopen_name, name,
           "Error in quen_client_set_autoopen_debug_logfile_name(), logfile already open.");
}

const char* quen_client_get_debug_logfile_name() {
  // Opening first means an auto-open name has already become its "/tmp/" path before it is
  // returned.
  quen_client_check_debug_logfile_open();
  return quen_client_debug_logfile_name;
}

const char* quen_client_get_debug_logfile_autoopen_name() { return quen_client_debug_logfile_autoopen_name; }

int quen_client_is_debug_logfile_open() { return quen_client_debug_logfile.fd >= 0 ? 1 : 0; }

void quen_client_check_debug_logfile_open() {
  if (quen_client_is_debug_logfile_open() || quen_client_debug_logfile_open_failed) return;
  // For the name "launcher.log" this stores "/tmp/launcher.log" as the path. A later close frees
  // it.
  if (quen_client_debug_logfile_name == nullptr && quen_client_debug_logfile_autoopen_name != nullptr) {
    Buffer path;
    path.append("/tmp/");
    path.append(quen_client_debug_logfile_autoopen_name);
    quen_client_debug_logfile_name = quen_string_dup(path.text);
  }
  quen_client_try_open_debug_logfile();
}

void quen_client_try_open_debug_logfile() {
  if (quen_client_is_debug_logfile_open()) {
    library_code_notify("Error in quen_client_try_open_debug_logfile(), logfile already open.", 4, 1);
    return;
  }
  const char* path = quen_client_debug_logfile_name;
  // With no path, the log duplicates the standard output instead.
  if (path == nullptr) {
    note_open_result(quen_client_debug_logfile.use_stdout_fd(), "quen_client_try_open_debug_logfile() - using STDOUT.",
                     "quen_client_try_open_debug_logfile() - unable to use STDOUT for log data.");
    return;
  }
  Buffer old_path;
  // The large file is moved before opening, so the open starts a new file. The move is reported
  // only after the opening, so that the report can reach the new log.
  int set_aside = set_aside_large_log(path, &old_path);
  int opened = quen_client_debug_logfile.open(path);
  Buffer message;
  message.append(opened ? "quen_client_try_open_debug_logfile() opened logfile '"
                        : "quen_client_try_open_debug_logfile() failed to open logfile '");
  message.append(path);
  message.append("'");
  note_open_result(opened, message.text, message.text);
  if (set_aside) {
    library_code_notify_parts("quen_client_try_open_debug_logfile() moved the previous log to '", old_path.text, "'",
                              256, 1);
  }
}

int quen_client_try_debug_logfile_open() {
  quen_client_check_debug_logfile_open();
  // Returns the failed flag, so it returns 0 both when the log is open and when it was already
  // open.
  return quen_client_debug_logfile_open_failed;
}

int quen_client_get_debug_logfile_open_failed() { return quen_client_try_debug_logfile_open(); }

quen_signal_safe_logfile* quen_client_get_debug_logfile_pointer() {
  quen_client_check_debug_logfile_open();
  // The writer is a static object and outlives every caller. Its fd is still below 0 when opening
  // failed.
  return &quen_client_debug_logfile;
}

void quen_client_debug_logfile_close() {
  if (!quen_client_is_debug_logfile_open()) {
    library_code_notify("Error in quen_client_debug_logfile_close(), no logfile open.", 4, 1);
    return;
  }
  quen_client_debug_logfile.close();
  // With both names gone, the next message opens the standard output instead of the file.
  free_names();
  quen_client_debug_logfile_open_failed = 0;
}

void quen_client_install_debug_log_notify_sink() { set_library_code_notify_sink(write_report, nullptr); }

void hexdump_data(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    // As a signed char, a byte of 128 or more is negative and therefore below 32, so 0xC3 is shown
    // as '.'. A tab becomes '.' as well.
    signed char c = static_cast<signed char>(bytes[i]);
    if (c != '\n' && (c < 32 || c == 127)) c = '.';
    // Each byte is a separate level-2 call, so nothing is written when the debug level is below 2.
    quen_client_log(2, "%c", c);
  }
  fflush(nullptr);
}
