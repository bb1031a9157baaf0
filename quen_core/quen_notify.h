// Library reporting: the one entry point through which library code reports
// errors, warnings and traces, and the sink that receives what passes.
//
// library_code_notify filters each report by its category, a bit value: a
// category holding the bit 256 (traces) needs quen_client_debug_log_level 3,
// any other category level 1, and the exclude mask can drop categories. A
// report that passes goes to the sink, the program's log, which its owner
// installs at start-up (the client debug log does, see
// quen_client_core/quen_client_debug_log.h). Without a sink a report is
// written to the standard error as one line, so a program that uses the
// libraries without the log still sees them.
//
// Thread safety: any thread may report. The sink, the exclude mask and the
// on/off switch are set at start-up on the main thread, before other threads
// report; the level is a plain variable that the program sets the same way.
// A report written to the standard error is a single write() of the message
// and its line end, so reports of two threads never interleave there.

#ifndef QUEN_CORE_QUEN_NOTIFY_H
#define QUEN_CORE_QUEN_NOTIFY_H

// Verbosity of the process, shared by the library reports and the program's
// own log calls: a message is written when the level is at least the
// message's level (1 errors and progress, 2 details, 3 banners and traces).
// Starts at 1.
extern int quen_client_debug_log_level;

// A sink receives each report that passed the filter, without a line end,
// together with the context given when it was set.
typedef void (*library_code_notify_sink)(const char* message, void* context);

// Makes sink(message, context) receive the reports from now on; a null sink
// brings back the standard error.
void set_library_code_notify_sink(library_code_notify_sink sink, void* context);

// Reports message (a null message reads "(null)") when category, the exclude
// mask, the switch and the level allow it: to the sink, else to the standard
// error followed by "\n". caller is not used.
void library_code_notify(const char* message, int category, int caller);

// Reports first + middle + last as one message through library_code_notify,
// for texts such as "Error in f(), bad name '" + name + "'.". The whole
// message is cut at 5999 characters; a null part reads "(null)".
void library_code_notify_parts(const char* first, const char* middle, const char* last, int category, int caller);

// Switch library_code_notify on (the initial state) and off; while off,
// every report is dropped.
void enable_library_code_notify();
void disable_library_code_notify();

// Categories whose bits library_code_notify ignores; 0 at start.
void set_library_code_notify_exclude_mask(int mask);

// Called by the record-file readers when a file holds something unexpected;
// does nothing (a place for a breakpoint).
void post_file_load_anomaly();

#endif  // QUEN_CORE_QUEN_NOTIFY_H
