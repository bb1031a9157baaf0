// A port that drops every connection attempt, for tests of an address
// that never answers (a black hole).
//
// The port listens with a backlog of 0 and the one place of its queue is
// taken by a connection of its own that is never accepted: the kernel then
// drops the SYN of every further connect (a listener's full queue), so
// those connects get no answer at all, neither an acceptance nor a refusal,
// as from an address whose packets vanish on the way. Nothing of the
// machine's settings changes; the port is the test's alone. Use from one
// thread.

#ifndef TESTS_SUPPORT_DROPPING_PORT_H
#define TESTS_SUPPORT_DROPPING_PORT_H

#include <string>

namespace quen_test {

class DroppingPort {
 public:
  // Drops the connects to ip ("127.0.0.1" or "::1") at port (0: one of the
  // kernel's choice); port() is 0 when that port cannot be had. Needs no
  // test framework, so the benchmarks use it too.
  DroppingPort(const std::string& ip, int port);
  ~DroppingPort();
  DroppingPort(const DroppingPort&) = delete;
  DroppingPort& operator=(const DroppingPort&) = delete;

  // The port, or 0 when it could not be had.
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_DROPPING_PORT_H
