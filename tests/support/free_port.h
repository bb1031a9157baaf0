// Loopback ports for test servers.
//
// Thread safety: any thread.

#ifndef TESTS_SUPPORT_FREE_PORT_H
#define TESTS_SUPPORT_FREE_PORT_H

namespace quen_test {

// A TCP port on 127.0.0.1 that was free a moment ago (the kernel's choice
// for port 0), or 0 on error. Another process may take it before the caller
// binds it, so servers started on it should be retried on failure.
int pick_free_port();

// A port on 127.0.0.1 that refuses connections: binds a TCP socket to a
// port of the kernel's choice and never listens on it. Returns the socket,
// which the caller owns and closes (the port stays taken, and refusing,
// while it is open), and sets *port; returns -1 on error.
int bind_refusing_port(int* port);

// Waits until something accepts TCP connections on 127.0.0.1:port, trying
// for at most timeout_ms milliseconds. Returns true once a connect succeeds.
bool wait_for_port(int port, int timeout_ms);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_FREE_PORT_H
