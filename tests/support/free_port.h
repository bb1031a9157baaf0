// Loopback ports for test servers, on 127.0.0.1 or, for IPv6, on ::1 (the
// ip argument: "127.0.0.1" or "::1").
//
// Thread safety: any thread.

#ifndef TESTS_SUPPORT_FREE_PORT_H
#define TESTS_SUPPORT_FREE_PORT_H

#include <functional>
#include <string>

#include "tests/support/child_process.h"

namespace quen_test {

// A TCP port on ip that was free a moment ago (the kernel's choice for port
// 0), or 0 on error. Another process may take it before the caller binds
// it, so servers started on it should be retried on failure.
int pick_free_port(const std::string& ip = "127.0.0.1");

// A port on 127.0.0.1 that refuses connections: binds a TCP socket to a
// port of the kernel's choice and never listens on it. Returns the socket,
// which the caller owns and closes (the port stays taken, and refusing,
// while it is open), and sets *port; returns -1 on error.
int bind_refusing_port(int* port);

// The same at ip and the given port (0: the kernel's choice): the socket,
// or -1 when that port cannot be bound there.
int bind_refusing_port_at(const std::string& ip, int port);

// Waits until something accepts TCP connections on ip:port, trying for at
// most timeout_ms milliseconds. Returns true once a connect succeeds.
bool wait_for_port(int port, int timeout_ms, const std::string& ip = "127.0.0.1");

// The port a bound socket holds, or 0.
int bound_port(int fd);

// Fills *address (a sockaddr_storage or larger) with ip and port and
// returns its length, or 0 when ip is not an IPv4 or IPv6 address.
unsigned socket_address_of(const std::string& ip, int port, void* address);

// Starts a server of the test's own on a free loopback port: start(port)
// writes its configuration for that port and starts it as *process
// (false: it could not), and the port is waited for (10 s). A few ports
// are tried, the process stopped after each one it did not listen on.
// Returns the port, or 0 when none served.
int start_on_free_port(ChildProcess* process, const std::function<bool(int port)>& start);

}  // namespace quen_test

#endif  // TESTS_SUPPORT_FREE_PORT_H
