// The process-wide debug log.
//
// All diagnostic output goes through quen_client_debug_log_function into one
// log: a file appended to across runs or, when no file name was given, a
// duplicate of the standard output. The file cannot grow without bound: one
// above kDebugLogSetAsideBytes when it is opened is first renamed to its
// name followed by ".old", replacing an older copy, so the log of a run
// starts afresh next to the previous one. A symbolic link at the file's
// name is never followed. Application code guards each call with
// quen_client_debug_log_level (1 errors and progress, 2 details, 3 banners
// and traces). Library code reports through library_code_notify
// (quen_core/quen_notify.h, included here); the program makes those reports
// part of this log with quen_client_install_debug_log_notify_sink at
// start-up.
//
// Thread safety: any thread may log; each message is written with a single
// write() on a descriptor opened for appending, so messages of two threads
// never interleave inside one message. Setting names, opening and closing
// the log are for the main thread before other threads start.

#ifndef QUEN_CLIENT_CORE_QUEN_CLIENT_DEBUG_LOG_H
#define QUEN_CLIENT_CORE_QUEN_CLIENT_DEBUG_LOG_H

#include "quen_core/quen_notify.h"

class quen_signal_safe_logfile;

// Size (1 MiB) above which the log file is set aside when it is opened.
const long kDebugLogSetAsideBytes = 1L << 20;

// Formats the message (at most 10239 characters; longer output is cut) and
// writes it to the log as it is, opening the log first if needed. Nothing
// is added: messages carry their own "\n". Dropped while the log cannot be
// opened.
void quen_client_debug_log_function(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// The same when the log level (quen_client_debug_log_level) is level or
// more, else nothing: the guard of every line of the log, in one place.
// Level 1 is for errors and normal progress, 2 for details, 3 for banners
// and traces.
void quen_client_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sets the log file's path (or none, for null) for the next opening. Refused
// with a report while the log is open. Clears the auto-open name and the
// failed flag.
void quen_client_set_debug_logfile_name(const char* path);

// Sets a bare file name to be opened in "/tmp/" when no path is set. Refused
// while the log is open. Clears the path and the failed flag.
void quen_client_set_autoopen_debug_logfile_name(const char* name);

// Opens the log if needed, then returns its path (null for standard output).
const char* quen_client_get_debug_logfile_name();

// The auto-open name, without opening anything.
const char* quen_client_get_debug_logfile_autoopen_name();

// 1 when the log is open.
int quen_client_is_debug_logfile_open();

// Opens the log unless it is open or an opening has failed.
void quen_client_check_debug_logfile_open();

// One attempt to open the log at its path, else on the standard output;
// sets or clears the failed flag. A regular file at the path larger than
// kDebugLogSetAsideBytes is renamed to the path + ".old" first, and that is
// reported after the opening (category 256). Reports an error (category 4)
// when the log is already open.
void quen_client_try_open_debug_logfile();

// Both open the log if needed and return 1 when opening failed, else 0.
int quen_client_try_debug_logfile_open();
int quen_client_get_debug_logfile_open_failed();

// Opens the log if needed and returns the process-wide writer.
quen_signal_safe_logfile* quen_client_get_debug_logfile_pointer();

// Closes the log, forgets both names and clears the failed flag. Reports an
// error (category 4) when no log is open; that report, once the log is the
// sink of library_code_notify, itself opens the log.
void quen_client_debug_logfile_close();

// Makes the log the sink of library_code_notify: each report that passes
// the filter is written to the log followed by "\n", opening the log first
// if needed. REQUIRES: start-up, on the main thread, before other threads
// report.
void quen_client_install_debug_log_notify_sink();

// Writes length bytes to the log as text, one character per log call, at
// level 2 or more: a line feed as itself; control bytes, 127 and bytes of
// 128 and above as "."; any other byte as itself. Flushes the standard
// streams at the end.
void hexdump_data(const char* bytes, int length);

#endif  // QUEN_CLIENT_CORE_QUEN_CLIENT_DEBUG_LOG_H
