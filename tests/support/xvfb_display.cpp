#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quen_test {

// Reads what Xvfb writes on the -displayfd pipe: the display number and a
// line feed once it is ready, nothing (end of file) when it failed.
static std::string read_display_number(int fd) {
  std::string text;
  pollfd wait_for{fd, POLLIN, 0};
  while (text.find('\n') == std::string::npos && poll(&wait_for, 1, 30000) == 1) {
    char chunk[32];
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(0, end);
}

bool XvfbDisplay::start(int width, int height) {
  stop();
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return false;
  }
  // Only the write end goes to Xvfb.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  bool started = process_.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                 "tcp", "-noreset"},
                                dir_.file("xvfb.log"));
  close(fds[1]);
  std::string number = started ? read_display_number(fds[0]) : "";
  close(fds[0]);
  if (number.empty()) {
    process_.stop();
    ADD_FAILURE() << "Xvfb did not start; its output:\n" << read_file(dir_.file("xvfb.log"));
    return false;
  }
  name_ = ":" + number;
  return true;
}

void XvfbDisplay::stop() {
  process_.stop();
  name_.clear();
}

}  // namespace quen_test
