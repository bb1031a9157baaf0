/*
 * Minimal request reading for the test HTTP peers: bytes are gathered until the blank line that
 * ends the head.
 */
#include "tests/support/request_head.h"

#include <poll.h>
#include <unistd.h>

namespace quen_test {

std::string read_request_head(int connection, int wake_fd) {
  std::string head;
  char block[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // poll passes over a negative descriptor.
    pollfd ready[2] = {{connection, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // Stops on a time-out, a poll error or a readable wake_fd; bytes read past the head stay in
    // the result.
    if (poll(ready, 2, 10000) <= 0 || ready[1].revents != 0) break;
    ssize_t n = read(connection, block, sizeof block);
    if (n <= 0) break;
    head.append(block, static_cast<size_t>(n));
  }
  return head;
}

std::string request_path(const std::string& head) {
  size_t start = head.find(' ');
  if (start == std::string::npos) return "";
  size_t end = head.find(' ', start + 1);
  // For example "GET /a HTTP/1.1" gives "/a".
  return end == std::string::npos ? "" : head.substr(start + 1, end - start - 1);
}

}  // namespace quen_test
