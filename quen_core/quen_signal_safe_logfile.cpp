/*
 * Wraps one file descriptor for log output: open or use_stdout_fd replaces it, close releases it,
 * and write sends each text with a single write system call. write counts its own nesting in
 * recursion_depth, because a failed write is reported through library_code_notify, which may come
 * back into this same object. write_integer formats into a stack array, so no path uses the heap.
 */
#include "quen_core/quen_signal_safe_logfile.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "quen_core/quen_notify.h"

quen_signal_safe_logfile::~quen_signal_safe_logfile() { close(); }

int quen_signal_safe_logfile::open(const char* path) {
  close();
  // O_APPEND makes each write land at the current end, even with other writers.
  fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd >= 0 ? 1 : 0;
}

int quen_signal_safe_logfile::use_stdout_fd() {
  close();
  fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? 1 : 0;
}

void quen_signal_safe_logfile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int quen_signal_safe_logfile::write(const char* text) {
  // This call counts in the depth from here on, so that a write started by
  // the limiter's own report below finds the depth past the limit.
  int depth = recursion_depth.fetch_add(1);
  // fetch_add returns the depth before this call. Calls seeing 0 to 24 write; the one seeing 25
  // reports the limit, and that report's own write sees 26 and is refused silently.
  if (depth > kMaxRecursionDepth) {
    recursion_depth.fetch_sub(1);
    return 0;
  }
  if (depth == kMaxRecursionDepth) {
    library_code_notify("Error in quen_signal_safe_logfile::write(), recursion limiter triggered.", 2, 1);
    recursion_depth.fetch_sub(1);
    return 0;
  }
  if (text == nullptr) text = "(null)";
  int result = 1;
  // A short write is not retried and counts as success.
  if (::write(fd, text, strlen(text)) < 0) {
    // The report normally comes back into this writer, nested one deeper.
    if (!write_error_reported.load()) {
      library_code_notify("Error in quen_signal_safe_logfile::write(), write failed.", 2, 1);
      write_error_reported.store(1);
    }
    result = 0;
  } else {
    // Clearing the flag lets the next failure be reported again.
    write_error_reported.store(0);
  }
  recursion_depth.fetch_sub(1);
  return result;
}

int quen_signal_safe_logfile::write_integer(int value) {
  // Far more than the 12 bytes the longest int needs.
  char text[72];
  signal_safe_print_decimal_integer(text, value);
  return write(text);
}

void signal_safe_print_decimal_integer(char* dest, int value) {
  int pos = 0;
  if (value < 0) dest[pos++] = '-';
  recursive_print_decimal_integer(dest, pos, value);
}

int recursive_print_decimal_integer(char* dest, int pos, int value) {
  // The value is never negated. For -123 the recursion goes through -12 and -1, and each remainder
  // is negated only as a single digit, so INT_MIN works too.
  if (value < -9 || value > 9) pos = recursive_print_decimal_integer(dest, pos, value / 10);
  // In C++ % truncates toward zero, so a negative value gives a digit from -9 to 0.
  int digit = value % 10;
  dest[pos++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
  dest[pos] = '\0';
  return pos;
}
