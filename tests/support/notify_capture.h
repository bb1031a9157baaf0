// Captures the library reports (quen_core/quen_notify.h) of a test without
// the client's debug log, for test programs that link quen_core alone.
//
// Each report is written as the debug log writes it: the message followed by
// "\n", in a single write. A NotifyCapture sends the reports to a fresh
// temporary file, opened at once (so that a forked child reports into the
// same file), and sets the report level; on destruction it sends the reports
// to the standard error again and restores the level. Use from the test's
// thread, one capture at a time.

#ifndef TESTS_SUPPORT_NOTIFY_CAPTURE_H
#define TESTS_SUPPORT_NOTIFY_CAPTURE_H

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "quen_core/quen_notify.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

// The sink of the reports; context carries the descriptor.
inline void write_report_line(const char* message, void* context) {
  char line_end = '\n';
  struct iovec parts[2] = {{const_cast<char*>(message), strlen(message)}, {&line_end, 1}};
  ssize_t written = writev(static_cast<int>(reinterpret_cast<intptr_t>(context)), parts, 2);
  (void)written;  // a lost report shows as a difference in the captured text
}

// Sends the reports to fd, which the caller keeps open while they may come:
// in a body of run_in_child (forked_child.h), the standard output puts them
// in order with what the child prints.
inline void send_reports_to(int fd) {
  set_library_code_notify_sink(write_report_line, reinterpret_cast<void*>(intptr_t{fd}));
}

class NotifyCapture {
 public:
  // Starts capturing with quen_client_debug_log_level set to level.
  explicit NotifyCapture(int level = 1)
      : path_(dir_.file("reports.txt")),
        fd_(open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600)),
        saved_level_(quen_client_debug_log_level) {
    EXPECT_LE(0, fd_) << "cannot create " << path_ << ": " << strerror(errno);
    send_reports_to(fd_);
    quen_client_debug_log_level = level;
  }
  ~NotifyCapture() {
    set_library_code_notify_sink(nullptr, nullptr);
    if (fd_ >= 0) close(fd_);
    quen_client_debug_log_level = saved_level_;
  }
  NotifyCapture(const NotifyCapture&) = delete;
  NotifyCapture& operator=(const NotifyCapture&) = delete;

  // Every report since the capture started, this process's and its
  // children's.
  std::string text() const { return read_file(path_); }

 private:
  TempDir dir_;
  std::string path_;
  int fd_;
  int saved_level_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_NOTIFY_CAPTURE_H
