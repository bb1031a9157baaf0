// A plain TCP peer for tests: a listening socket on a free loopback port.
//
// Connections wait in the backlog until the test accepts them, so a test
// can connect, accept and exchange data on one thread. A backlog of 0 with
// one connection waiting makes the port swallow further connection
// attempts (the kernel drops their SYNs), for connect time-outs. Use from
// one thread.

#ifndef TESTS_SUPPORT_LOOPBACK_LISTENER_H
#define TESTS_SUPPORT_LOOPBACK_LISTENER_H

#include <netinet/in.h>

#include <vector>

namespace quen_test {

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at a port the kernel picks; fails the test when
  // it cannot. receive_buffer, when above 0, sets SO_RCVBUF of every
  // accepted connection (set before listen, so the window starts small).
  explicit LoopbackListener(int backlog = 8, int receive_buffer = 0);
  // Closes the listening socket and every accepted connection.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // 127.0.0.1 and the port, in network byte order.
  sockaddr_in address() const;

  // Accepts the next connection, waiting up to 10 seconds. Returns its
  // descriptor (closed by the listener at the end), or -1.
  int accept_one();

  // Closes an accepted connection: in an orderly way, or with a reset
  // (SO_LINGER 0) when reset is true.
  void close_connection(int descriptor, bool reset = false);

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> accepted_;
};

// A TCP socket bound to 127.0.0.1 at a port the kernel picks, not yet
// listening (close-on-exec): its descriptor (the caller's), with *port
// set; -1 on failure.
int bind_loopback(int* port);

// Starts a non-blocking connect to address without waiting; returns the
// descriptor (the caller closes it), or -1.
int start_raw_connect(const sockaddr_in& address);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_LOOPBACK_LISTENER_H
