/*
 * Filters each report by the off switch, the exclude mask and the level. It then passes the report
 * to the installed sink with its context, or writes it to standard error when no sink is set. The
 * setters only store file-level state, which library_code_notify reads on each call.
 */
#include "quen_core/quen_notify.h"

#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "quen_core/quen_string.h"

int quen_client_debug_log_level = 1;

namespace {

library_code_notify_sink notify_sink = nullptr;
void* notify_sink_context = nullptr;
// While non-zero, library_code_notify drops everything.
char library_notify_disabled = 0;
int notify_warning_exclude_mask = 0;

// The report as one line on the standard error, in a single system call.
void write_to_stderr(const char* message) {
  char line_end = '\n';
  // The message and its line end travel in one writev, so they stay together.
  struct iovec parts[2] = {{const_cast<char*>(message), strlen(message)}, {&line_end, 1}};
  ssize_t written = writev(STDERR_FILENO, parts, 2);
  (void)written;  // nowhere left to report a failure to
}

}  // namespace

void set_library_code_notify_sink(library_code_notify_sink sink, void* context) {
  notify_sink = sink;
  notify_sink_context = context;
}

void library_code_notify(const char* message, int category, int /*caller*/) {
  if (library_notify_disabled) return;
  // Example: category 257 with mask 1 leaves 256, a trace needing level 3; category 2 with mask 0
  // needs only level 1.
  int left = category & ~notify_warning_exclude_mask;
  if (left == 0) return;
  int needed_level = (left & 256) ? 3 : 1;
  if (quen_client_debug_log_level < needed_level) return;
  const char* text = message ? message : "(null)";
  if (notify_sink != nullptr) {
    notify_sink(text, notify_sink_context);
  } else {
    write_to_stderr(text);
  }
}

void library_code_notify_parts(const char* first, const char* middle, const char* last, int category, int caller) {
  Buffer message;
  message.append(first);
  message.append(middle);
  message.append(last);
  library_code_notify(message.text, category, caller);
}

void enable_library_code_notify() { library_notify_disabled = 0; }

void disable_library_code_notify() { library_notify_disabled = 1; }

void set_library_code_notify_exclude_mask(int mask) { notify_warning_exclude_mask = mask; }

void post_file_load_anomaly() {}
