// Captures the process-wide debug log of a test in a file of its own.
//
// A LogCapture makes the debug log the sink of the library reports, points
// the log at a fresh temporary file, opened at once (so that a forked child
// writes into the same file), and sets the log level; on destruction it
// closes the log, which sends later output to the standard output again,
// and restores the level. It works whether or not the log was open before.
// Only for test programs that link quen_client_core. Use from the test's
// thread, one capture at a time.

#ifndef TESTS_SUPPORT_LOG_CAPTURE_H
#define TESTS_SUPPORT_LOG_CAPTURE_H

#include <string>

#include "quen_client_core/quen_client_debug_log.h"
#include "tests/support/temp_dir.h"

namespace quen_test {

class LogCapture {
 public:
  // Starts capturing with the debug log level set to level.
  explicit LogCapture(int level = 1) : saved_level_(quen_client_debug_log_level) {
    quen_client_install_debug_log_notify_sink();
    if (quen_client_is_debug_logfile_open()) quen_client_debug_logfile_close();
    quen_client_set_debug_logfile_name(dir_.file("log.txt").c_str());
    quen_client_check_debug_logfile_open();
    quen_client_debug_log_level = level;
  }
  ~LogCapture() {
    if (quen_client_is_debug_logfile_open()) quen_client_debug_logfile_close();
    quen_client_debug_log_level = saved_level_;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything logged since the capture started.
  std::string text() const { return read_file(dir_.file("log.txt")); }

 private:
  TempDir dir_;
  int saved_level_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_LOG_CAPTURE_H
