// The client side of a TCP connection, optionally wrapped in TLS.
//
// quen_tcp_socket keeps its descriptor in non-blocking mode; its "blocking"
// operations wait with select() for at most a time-out in milliseconds (0
// polls once, a negative value waits without limit), so one thread can
// drive a connection with bounded waits. A small state machine guards every
// operation. Failures are stored as library error codes (see
// quen_network_socket.h): read_error for the receiving side, write_error for
// the sending and connecting side; a hard failure closes the descriptor.
//
// A host with several addresses is connected to through the first of them
// that answers (blocking_connect_any, quen_connect_race.h); sockets are of
// the address's family, IPv4 or IPv6.
//
// With TLS on, the connection is made from global_ssl_context (quen_ssl.h),
// which verifies the server's certificate chain. When the caller names the
// host it connects to (set_expected_host_name), the certificate must be
// issued for it, by its subject alternative names only (never by the
// subject's common name): a DNS name, which is also sent as the server
// name (SNI), or for an address literal, IPv4 or IPv6, an IP address
// entry, and no server name is sent.
//
// Thread safety: one thread owns a socket and drives all its operations.
// The process should ignore SIGPIPE, so that writing to a connection the
// peer closed fails with -20 instead of ending the process.

#ifndef QUEN_SOCKET_QUEN_TCP_SOCKET_H
#define QUEN_SOCKET_QUEN_TCP_SOCKET_H

#include <netinet/in.h>
#include <openssl/ssl.h>

#include "quen_socket/quen_connect_race.h"
#include "quen_socket/quen_ip_address.h"
#include "quen_socket/quen_network_socket.h"

// Connection states, single bits so that callers can test them with masks.
enum {
  tcp_state_unconnected = 1,    // TLS may be switched on or off only here
  tcp_state_connecting = 2,     // TCP connect under way
  tcp_state_ssl_connecting = 4, // TCP connected, TLS handshake under way
  tcp_state_connected = 8,      // ready for reads and writes
};

class quen_tcp_socket {
 public:
  SSL* ssl;         // TLS object of the last TLS attempt (owned), or null
  int ssl_enabled;  // 1 when the next connection uses TLS
  quen_network_socket net_socket;
  quen_ip_address peer_address;  // address of the last connect, port included
  int state;
  int read_error;   // code of the last receive failure; 0: orderly close
  int write_error;  // code of the last send or connect failure; 0: connected
  const char* expected_host_name;  // owned; null when not set

  // Unconnected, TLS off, no descriptor, no expected host name.
  quen_tcp_socket();
  // Logs and closes a descriptor still open; frees the TLS object.
  ~quen_tcp_socket();
  quen_tcp_socket(const quen_tcp_socket&) = delete;
  quen_tcp_socket& operator=(const quen_tcp_socket&) = delete;

  // Switch TLS on or off for the next connection; disabling also frees the
  // TLS object. Only while unconnected: 1, else an error message and 0.
  int enable_ssl();
  int disable_ssl();

  // Names the host that a TLS server must prove to be: a name is sent as
  // SNI and checked against the certificate's DNS names; an address
  // literal (quen_ip_address.h) is checked against its IP addresses and
  // not sent. Null or empty clears it. Takes effect at the next TLS
  // handshake. Returns 1.
  int set_expected_host_name(const char* host);

  // Starts connecting to address:port (port in host order) without
  // waiting. 1 connected (TLS done or off), 0 under way (poll with
  // retry_nonblocking_connect), negative on failure, with the reason in
  // write_error: -1 when a connection is under way or established (-31 or
  // -43; left as it is); the code of a connect() that failed at once, or -1
  // when no descriptor could be made (-13) or the TLS set-up failed (-21),
  // all of these unconnected with no descriptor; -1 when the first
  // handshake step failed (-21; TLS connecting, descriptor open until
  // disconnect_close).
  int start_nonblocking_connect(const quen_ip_address& address, int port);

  // Advances a connect or TLS handshake under way without waiting: 1
  // connected, 0 still under way, -1 failed (see write_error).
  int retry_nonblocking_connect();

  // Connects and waits up to timeout_ms in all for the TCP connect and,
  // with TLS, the whole handshake (a negative value waits without limit).
  // 1 connected; -1 (or 0 when no TLS object could be made) not connected,
  // see write_error: -41 when the time ran out. A handshake that failed or
  // ran out of time leaves the state TLS connecting, write_error -21 or
  // -41, and the descriptor open until disconnect_close.
  int blocking_connect(const quen_ip_address& address, int port, int timeout_ms);

  // As blocking_connect, to the first of addresses (a host's, in the
  // resolver's order) that connects, raced as quen_connect_race.h says
  // within the same timeout_ms, which the TLS handshake of the winner
  // shares. One address is blocking_connect's connect. When none connects:
  // -1, unconnected with no descriptor, write_error -41 when the time ran
  // out, else the code of the last attempt that failed (-11 for none).
  // report, when not null, gets every attempt and how it ended (one
  // address: connected once the TCP connect is made, else failed or out of
  // time).
  int blocking_connect_any(const quen_ip_addresses& addresses, int port, int timeout_ms,
                           quen_connect_report* report);

  // Starts TLS on a connection made without it (through a proxy's tunnel,
  // for example) and waits up to timeout_ms for the whole handshake, which
  // checks the server as blocking_connect does. Only while connected with
  // TLS off; the descriptor is kept. 1 connected over TLS; -1 (or 0 when no
  // TLS object could be made) as for a failed handshake of blocking_connect.
  int blocking_start_tls(int timeout_ms);

  // The state, after advancing a TCP connect under way as
  // retry_nonblocking_connect does.
  int get_connection_status();

  // Bytes read (more than 0); 0 when nothing is available (or for a null
  // buffer or a size below 1); -1 when the connection closed (read_error 0
  // for an orderly close) or failed (read_error holds the code; -44 when not
  // connected). A closed connection is unconnected with no descriptor.
  int nonblocking_read(char* buffer, int size);
  // As nonblocking_read after waiting up to timeout_ms for data (or, with
  // TLS, for room to send when the last TLS read has to send first); 0 on
  // time-out or an interrupted wait.
  int blocking_read(char* buffer, int size, int timeout_ms);

  // Bytes written, possibly fewer than length (the caller loops); 0 when
  // nothing could be written yet (or for null data or a length below 1); -1
  // when the connection failed (write_error holds the code; -44 when not
  // connected).
  int nonblocking_write(const char* data, int length);
  // As nonblocking_write after waiting up to timeout_ms for the socket to
  // take data (or, with TLS, for data when the last TLS write has to
  // receive first); 0 on time-out. A failed wait ends the connection.
  int blocking_write(const char* data, int length, int timeout_ms);

  // Unconnected, descriptor closed; nothing else is sent. The TLS object
  // stays until the next TLS attempt.
  void disconnect_close();

  // Logs OpenSSL's oldest error as "<text> - err code <code>." (category
  // 256) and takes it off the queue.
  void notify_ssl_error(int code);

 private:
  // The checks before a connect starts: -1 with write_error -31 or -43
  // when one is under way or made; else 0, no descriptor left open.
  int ready_to_connect();
  // The TLS handshake of a connect whose TCP connect ended with result,
  // within what is left until deadline_ms: blocking_connect's result.
  int finish_connect(int result, long long deadline_ms);
  // Sets state unconnected, closes the descriptor and returns -1.
  int fail_connection();
  // Fails the connection with write_error = code.
  int fail_connect(int code);
  // The descriptor became writable while connecting: fails the connection
  // with the connect's error, if any, else goes on as ssl_try_connect.
  int tcp_connect_done();
  // After the TCP connect: done without TLS, else sets up the TLS object
  // and takes the first handshake step.
  int ssl_try_connect();
  // One handshake attempt: 1 done, 0 try again later, -1 failed (the state
  // stays TLS connecting and the descriptor open).
  int ssl_retry_connect();
  // Handshake steps, each after waiting for the direction the last one
  // wants, until the handshake ends or deadline_ms (quen_monotonic_ms;
  // negative: none) passes: then -1 with write_error -41.
  int ssl_handshake_until(long long deadline_ms);
  // Gives the TLS object the expected host name: 1, or 0 on failure.
  int apply_expected_host_name();
  // select() on the descriptor for the given condition and exceptional
  // conditions, waiting timeout_ms. Returns the mapped select result or
  // code; *ready and *exception tell what was seen.
  int wait_for(bool for_write, int timeout_ms, bool* ready, bool* exception);
  // 1 when a read or write of length bytes at data may go ahead; else its
  // result: 0 for null data or a length below 1, -1 with -44 stored in
  // *error when not connected.
  int transfer_allowed(const void* data, int length, int* error);
  // The failure handling of the TLS reads and writes.
  int ssl_read_failed(int ssl_result);
  int ssl_write_failed(int ssl_result);
};

#endif  // QUEN_SOCKET_QUEN_TCP_SOCKET_H
