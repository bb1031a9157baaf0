/*
 * Tests quen_network_socket in two ways. The first is pure mapping: errno values to negative
 * library codes, each code to its text, and which codes allow another try. The second uses real
 * IPv4 sockets on the loopback interface: open, bind, listen, accept, connect, read, write,
 * shutdown and close. The static total_open_socket_count is checked to rise by one per open or
 * accept and fall by one per close. open, bind_port, listen, set_reuse_port_mode and the mode
 * switches report 1 for success and 0 for failure. connect returns 0 on success, and read and
 * write return byte counts or negative codes. ListeningSocket binds port 0 and reads the chosen
 * port back, so no test needs a fixed port.
 */
#include "quen_socket/quen_network_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>

#include <string>

#include "tests/support/free_port.h"
#include "tests/support/log_capture.h"

namespace {

// Zeroes the whole struct first so sin_zero and any padding are 0; the port and the loopback
// address are stored in network byte order.
sockaddr_in loopback(int port) {
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The socket calls take the generic sockaddr pointer, so each IPv4 address is cast once here
// rather than at every call.
const sockaddr* as_sockaddr(const sockaddr_in& address) { return reinterpret_cast<const sockaddr*>(&address); }

// Several errno values share one code, for example EPIPE and ESHUTDOWN both give -20. errno 0
// gives -2, "no error", and errno values missing from the mapping, such as ENOENT and EACCES, fall
// to -1.
TEST(QuenNetworkSocketTest, MapsEveryErrnoToItsCodeAndText) {
  struct Case {
    int error;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, -2, "no error"},
      {EINTR, -32, "interrupted"},
      {EBADF, -11, "bad function argument"},
      {EINVAL, -11, "bad function argument"},
      {ENOTSOCK, -11, "bad function argument"},
      {EFAULT, -12, "address/segmentation fault"},
      {ENFILE, -13, "out of file descriptors"},
      {EMFILE, -13, "out of file descriptors"},
      {ENOMEM, -14, "oom or buffer space"},
      {ENOBUFS, -14, "oom or buffer space"},
      {EMSGSIZE, -15, "data too big for operation"},
      {EADDRINUSE, -16, "address in use"},
      {EPIPE, -20, "broken network pipe"},
      {ESHUTDOWN, -20, "broken network pipe"},
      {ECONNABORTED, -21, "connection aborted/reset"},
      {ECONNRESET, -21, "connection aborted/reset"},
      {EHOSTDOWN, -22, "remote host down"},
      {EHOSTUNREACH, -23, "remote host unreachable"},
      {ENETDOWN, -24, "network down"},
      {ENETUNREACH, -25, "network unreachable"},
      {ENETRESET, -26, "network was reset"},
      {EAGAIN, -30, "would block"},
      {EWOULDBLOCK, -30, "would block"},
      {EINPROGRESS, -31, "in progress"},
      {ECONNREFUSED, -40, "connection refused"},
      {ETIMEDOUT, -41, "timeout"},
      {EALREADY, -42, "already done"},
      {EISCONN, -43, "already is connected"},
      {ENOTCONN, -44, "is not connected"},
      {ENOENT, -1, "unknown error"},
      {EACCES, -1, "unknown error"},
  };
  // get_error_value takes no argument and reads the errno set on the line before, so the two lines
  // must stay in this order.
  for (const Case& c : cases) {
    errno = c.error;
    EXPECT_EQ(c.code, quen_network_socket::get_error_value()) << "errno " << c.error;
    EXPECT_STREQ(c.text, quen_network_socket::get_error_code_string(c.code)) << "code " << c.code;
  }
}

// -10 has a text of its own even though no errno in the table maps to it. Positive codes, zero and
// the gaps between table entries (-3, -17, -33, -45) all read as unknown.
TEST(QuenNetworkSocketTest, CodesOutsideTheTableReadAsUnknown) {
  EXPECT_STREQ("network socket subsystem uninitialized", quen_network_socket::get_error_code_string(-10));
  for (int code : {-1, 0, 1, -3, -17, -33, -45, -1000}) {
    EXPECT_STREQ("unknown error", quen_network_socket::get_error_code_string(code)) << code;
  }
}

// Sweeps every code from -50 to 1. Only -32 (interrupted), -31 (in progress), -30 (would block)
// and -2 (no error) return 1.
TEST(QuenNetworkSocketTest, OnlyTheFourRetryCodesAllowAnotherTry) {
  for (int code = -50; code <= 1; ++code) {
    bool retry = code == -32 || code == -31 || code == -30 || code == -2;
    EXPECT_EQ(retry ? 1 : 0, quen_network_socket::is_generic_retry_error_code(code)) << code;
  }
}

// A listening socket on a free loopback port.
class ListeningSocket {
 public:
  // EXPECT rather than ASSERT because a constructor cannot leave the test early. Port 0 lets the
  // system pick a free port, and getsockname below reads that choice back.
  ListeningSocket() {
    EXPECT_EQ(1, socket_.open(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(1, socket_.set_reuse_port_mode());
    sockaddr_in address = loopback(0);
    EXPECT_EQ(1, socket_.bind_port(as_sockaddr(address), sizeof(address)));
    EXPECT_EQ(1, socket_.listen(0));
    socklen_t length = sizeof(address);
    getsockname(socket_.descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~ListeningSocket() { socket_.close(); }

  quen_network_socket& socket() { return socket_; }
  int port() const { return port_; }

 private:
  quen_network_socket socket_;
  int port_ = 0;
};

TEST(QuenNetworkSocketTest, CarriesDataBothWaysAndSeesTheEndOfTheStream) {
  ListeningSocket listener;
  // Taken after the listener is open, so the later +2 counts exactly the client and the accepted
  // server socket.
  int open_before = quen_network_socket::total_open_socket_count;
  quen_network_socket client;
  ASSERT_EQ(1, client.open(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = loopback(listener.port());
  ASSERT_EQ(0, client.connect(as_sockaddr(address), sizeof(address)));

  quen_network_socket server;
  sockaddr_in peer;
  socklen_t peer_length = sizeof(peer);
  ASSERT_EQ(1, listener.socket().accept(server, reinterpret_cast<sockaddr*>(&peer), &peer_length));
  EXPECT_EQ(open_before + 2, quen_network_socket::total_open_socket_count);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), peer.sin_addr.s_addr);
  // Neither reaches a program this process becomes.
  for (const int fd : {client.descriptor, server.descriptor}) {
    // The close-on-exec flag is set both on the descriptor from open and on the one from accept.
    EXPECT_EQ(FD_CLOEXEC, fcntl(fd, F_GETFD) & FD_CLOEXEC);
  }

  EXPECT_EQ(4, client.write("ping", 4));
  char buffer[16];
  EXPECT_EQ(4, server.read(buffer, sizeof(buffer)));
  EXPECT_EQ(0, memcmp(buffer, "ping", 4));
  EXPECT_EQ(4, server.write("pong", 4));
  EXPECT_EQ(4, client.read(buffer, sizeof(buffer)));
  EXPECT_EQ(0, memcmp(buffer, "pong", 4));

  // shutdown ends the stream but keeps the descriptor. The peer's read then returns 0, while
  // errors come back as negative codes.
  server.shutdown();
  EXPECT_NE(-1, server.descriptor);
  EXPECT_EQ(0, client.read(buffer, sizeof(buffer)));  // end of stream, not an error

  server.close();
  client.close();
  EXPECT_EQ(open_before, quen_network_socket::total_open_socket_count);
}

// close sets descriptor to -1. The second close and the shutdown on an already closed socket leave
// the open count as it was.
TEST(QuenNetworkSocketTest, SecondCloseDoesNothing) {
  int open_before = quen_network_socket::total_open_socket_count;
  quen_network_socket socket;
  ASSERT_EQ(1, socket.open(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(open_before + 1, quen_network_socket::total_open_socket_count);
  socket.close();
  EXPECT_EQ(-1, socket.descriptor);
  socket.close();
  socket.shutdown();
  EXPECT_EQ(open_before, quen_network_socket::total_open_socket_count);
}

TEST(QuenNetworkSocketTest, FailuresComeBackAsLibraryCodes) {
  quen_network_socket socket;
  // An invalid family makes open return 0 and keeps descriptor at -1. read and write on -1 then
  // give -11, and the calls that answer 1 or 0 give 0.
  EXPECT_EQ(0, socket.open(-1, SOCK_STREAM, 0));
  EXPECT_EQ(-1, socket.descriptor);

  char buffer[8];
  EXPECT_EQ(-11, socket.read(buffer, sizeof(buffer)));  // no descriptor
  EXPECT_EQ(-11, socket.write("x", 1));
  EXPECT_EQ(0, socket.set_reuse_port_mode());
  EXPECT_EQ(0, socket.listen(0));

  // Nothing listens on a port that was free a moment ago.
  ASSERT_EQ(1, socket.open(AF_INET, SOCK_STREAM, 0));
  // The port was free when picked, so with nothing listening the connect is refused, -40. A
  // negative length to read gives -11 even on an open socket.
  sockaddr_in address = loopback(quen_test::pick_free_port());
  EXPECT_EQ(-40, socket.connect(as_sockaddr(address), sizeof(address)));
  EXPECT_EQ(-11, socket.read(buffer, -1));
  socket.close();
}

TEST(QuenNetworkSocketTest, NonblockingOperationsAskForARetry) {
  ListeningSocket listener;
  ASSERT_EQ(1, listener.socket().set_nonblocking());
  quen_network_socket target;
  // Nonblocking, with no pending connection: accept gives -30, would block, and leaves the
  // target's descriptor at -1.
  EXPECT_EQ(-30, listener.socket().accept(target, nullptr, nullptr));
  EXPECT_EQ(-1, target.descriptor);

  // A second bind of the same port fails.
  quen_network_socket other;
  ASSERT_EQ(1, other.open(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address = loopback(listener.port());
  // Only the listener asked for the reuse-port mode, so binding its port a second time from a
  // socket without that mode fails with 0.
  EXPECT_EQ(0, other.bind_port(as_sockaddr(address), sizeof(address)));

  ASSERT_EQ(1, other.set_nonblocking());
  // A nonblocking connect over loopback may finish at once (0) or still be in progress (-31), so
  // both are accepted.
  int code = other.connect(as_sockaddr(address), sizeof(address));
  EXPECT_TRUE(code == -31 || code == 0) << code;
  ASSERT_EQ(1, other.set_blocking());
  other.close();
}

TEST(QuenNetworkSocketTest, SelectReportsReadinessOrACode) {
  ListeningSocket listener;
  fd_set read_set;
  FD_ZERO(&read_set);
  FD_SET(listener.socket().descriptor, &read_set);
  timeval poll = {0, 0};
  // A zero timeout makes select a poll. With no client waiting, nothing is readable and the result
  // is 0.
  EXPECT_EQ(0, quen_network_socket::select(listener.socket().descriptor + 1, &read_set, nullptr, nullptr, &poll));

  quen_network_socket closed;
  ASSERT_EQ(1, closed.open(AF_INET, SOCK_STREAM, 0));
  int stale = closed.descriptor;
  closed.close();
  FD_ZERO(&read_set);
  FD_SET(stale, &read_set);
  // The descriptor was already closed when the set was built, so select fails with EBADF, which
  // maps to -11.
  EXPECT_EQ(-11, quen_network_socket::select(stale + 1, &read_set, nullptr, nullptr, &poll));
}

// Neither switch can succeed on a socket that was never opened. Each returns 0 and logs exactly
// one line, in call order.
TEST(QuenNetworkSocketTest, FailedModeSwitchIsLogged) {
  quen_test::LogCapture log;
  quen_network_socket socket;
  EXPECT_EQ(0, socket.set_blocking());
  EXPECT_EQ(0, socket.set_nonblocking());
  EXPECT_EQ(
      "Error in quen_network_socket::set_blocking(), setting blocking mode failed.\n"
      "Error in quen_network_socket::set_nonblocking(), setting nonblocking mode failed.\n",
      log.text());
}

}  // namespace
