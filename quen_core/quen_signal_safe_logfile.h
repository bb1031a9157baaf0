// The log writer: text and decimal integers written to one file descriptor
// with plain write() calls, without the heap and without stdio, so that it
// may be used from a signal handler.
//
// Each write() of the class is a single system call, so text written by two
// threads through one writer on a descriptor opened for appending is never
// split. The recursion depth and the error flag are shared by all threads
// using the object; open(), use_stdout_fd() and close() belong to one
// thread while no other thread writes.
//
// The descriptor is closed on exec, so that a program the process becomes
// (the client the launcher boots) does not inherit the log.
//
// Failed writes are reported through library_code_notify, which writes to
// the process-wide debug log; when this object is that log, the report
// comes back into write(). The recursion depth bounds that nesting.

#ifndef QUEN_CORE_QUEN_SIGNAL_SAFE_LOGFILE_H
#define QUEN_CORE_QUEN_SIGNAL_SAFE_LOGFILE_H

#include <atomic>

class quen_signal_safe_logfile {
 public:
  // Nested write() calls allowed; the one past it reports the limit, any
  // deeper one is refused silently.
  static const int kMaxRecursionDepth = 25;

  constexpr quen_signal_safe_logfile() : fd(-1), recursion_depth(0), write_error_reported(0) {}
  // Closes the descriptor.
  ~quen_signal_safe_logfile();
  quen_signal_safe_logfile(const quen_signal_safe_logfile&) = delete;
  quen_signal_safe_logfile& operator=(const quen_signal_safe_logfile&) = delete;

  // Closes any open descriptor, then opens path for appending, creating it
  // with mode 0644 when missing. A symbolic link at path is not followed:
  // the opening fails. 1 if a descriptor was obtained, else 0.
  int open(const char* path);

  // Closes any open descriptor and takes a duplicate of the standard
  // output. 1 on success, else 0.
  int use_stdout_fd();

  // Closes the descriptor if it is open; the object is then closed (-1).
  void close();

  // Writes text (null is written as "(null)") with one write() call.
  // 1 on success (a short write counts as success); 0 when the write failed
  // or the nesting limit refused it. The first failure of a streak is
  // reported (category 2) and sets write_error_reported; a success clears it.
  int write(const char* text);

  // Writes the decimal form of value; result as write().
  int write_integer(int value);

  // The open descriptor, -1 when closed.
  int fd;
  // Number of write() calls in progress on this object, 0 at rest. Atomic
  // because several threads may write at once: lost updates would let the
  // counter drift and at length silence the writer.
  std::atomic<int> recursion_depth;
  // Set after a failed write was reported, cleared by the next success.
  std::atomic<int> write_error_reported;
};

// Writes the decimal form of value, NUL-terminated, to dest, which needs
// room for 12 bytes.
void signal_safe_print_decimal_integer(char* dest, int value);

// Writes the digits of the magnitude of value to dest from pos on,
// NUL-terminated, and returns the position after the last digit. Works for
// the most negative int, which is never negated.
int recursive_print_decimal_integer(char* dest, int pos, int value);

#endif  // QUEN_CORE_QUEN_SIGNAL_SAFE_LOGFILE_H
