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

// Waits until something accepts TCP connections on 127.0.0.1:port, trying
// for at most timeout_ms milliseconds. Returns true once a connect succeeds.
bool wait_for_port(int port, int timeout_ms);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_FREE_PORT_H
