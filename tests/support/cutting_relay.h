// A loopback TCP relay that cuts a download short, for tests of
// interrupted downloads against a real server.
//
// CuttingRelay listens on a free loopback port and relays each connection
// to a server on another loopback port, both ways, byte for byte, on a
// thread of its own, one connection at a time. Once cut() has named a
// path, the first response to a request for that path stops after the
// given number of bytes (its head counted) and both connections are
// closed; every later request for that path is closed at once, unanswered,
// as by a server that went away. Requests for other paths pass whole.
//
// The relay ends with the object. cut() may be called from the test's
// thread at any time; it applies to the requests that come after it.

#ifndef TESTS_SUPPORT_CUTTING_RELAY_H
#define TESTS_SUPPORT_CUTTING_RELAY_H

#include <mutex>
#include <string>
#include <thread>

namespace quen_test {

class CuttingRelay {
 public:
  // Relays to 127.0.0.1:target_port; fails the test when it cannot listen.
  explicit CuttingRelay(int target_port);
  // Stops the thread and closes every connection and the port.
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string host_port() const;

  // Cuts the responses to requests for path (as in the request line) as
  // described above, after bytes bytes.
  void cut(const std::string& path, long bytes);

  // The number of responses cut so far (the closed requests included).
  int cuts() const;

 private:
  void serve();
  // Relays one client connection; returns when it is over or the relay
  // ends.
  void relay(int client);
  // Moves what is ready from one side to the other; at most *budget bytes
  // when budget is not null (it is then reduced). False once the
  // connection is over.
  bool pass(int from, int to, long* budget);

  int target_port_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::string cut_path_;
  long cut_bytes_ = -1;
  int cuts_ = 0;
  std::thread thread_;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_CUTTING_RELAY_H
