/*
 * Drives a client TCP connection, optionally over TLS, through the states unconnected, connecting,
 * TLS connecting and connected, on a descriptor kept non-blocking. Every connect path
 * (start_nonblocking_connect, tcp_connect_done, blocking_connect_any, blocking_start_tls) ends in
 * ssl_try_connect. Without TLS that marks the socket connected; with TLS it builds a fresh SSL
 * object, applies the expected host name and takes handshake steps through ssl_retry_connect. The
 * blocking calls fix one deadline up front and share it between the TCP wait and
 * ssl_handshake_until. Reads and writes pass transfer_allowed, then go to SSL_read/SSL_write or
 * the raw socket, and hard failures go through fail_connection.
 */
#include "quen_socket/quen_tcp_socket.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_clock.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_ssl.h"

namespace {

// Log categories handed to library_code_notify: descriptor creation, API misuse, handshake
// outcomes and OpenSSL error text.
const int kCreateCategory = 1;
const int kMisuseCategory = 2;
const int kHandshakeCategory = 128;
const int kSslTextCategory = 256;

// select() time-out for a time-out in milliseconds; null (no limit) for a
// negative one.
timeval* to_timeval(int timeout_ms, timeval* storage) {
  if (timeout_ms < 0) return nullptr;
  // Example: 2500 ms gives tv_sec 2 and tv_usec 500000; 0 gives a zero timeval, so select() polls
  // once instead of blocking.
  storage->tv_sec = timeout_ms / 1000;
  storage->tv_usec = (timeout_ms % 1000) * 1000;
  return storage;
}

// Both codes mean the TLS call needs the socket ready in some direction before it can progress, so
// callers turn them into 0 (try later), not a failure.
bool is_want_more(int ssl_error) { return ssl_error == SSL_ERROR_WANT_READ || ssl_error == SSL_ERROR_WANT_WRITE; }

// The end of a wait of timeout_ms from now (negative: none).
long long deadline_after(int timeout_ms) { return timeout_ms < 0 ? -1 : quen_monotonic_ms() + timeout_ms; }

// Milliseconds left until deadline_ms: 0 once it has passed, -1 for none.
int time_left(long long deadline_ms) {
  if (deadline_ms < 0) return -1;
  long long left = deadline_ms - quen_monotonic_ms();
  // Clamped to INT_MAX so the int handed to select() cannot overflow. Example: deadline 10000, now
  // 9400 gives 600; now 10200 gives 0, which makes wait_for poll once rather than wait without
  // limit.
  return left > 0 ? static_cast<int>(left < INT_MAX ? left : INT_MAX) : 0;
}

}  // namespace

quen_tcp_socket::quen_tcp_socket()
    : ssl(nullptr),
      ssl_enabled(0),
      state(tcp_state_unconnected),
      read_error(0),
      write_error(0),
      expected_host_name(nullptr) {}

// An open descriptor here means disconnect_close was never called; it is logged as misuse and
// closed so it does not leak. SSL_free accepts null, so a socket that never used TLS needs no
// check.
quen_tcp_socket::~quen_tcp_socket() {
  if (net_socket.descriptor != -1) {
    library_code_notify("Error in ~quen_tcp_socket(), socket not closed.", kMisuseCategory, 0);
    net_socket.close();
  }
  SSL_free(ssl);
  quen_string_free(&expected_host_name);
}

// Reads and writes choose TLS or the raw socket by ssl_enabled on every call, so switching it on a
// live connection would mix the two on one stream; hence the unconnected-only rule.
int quen_tcp_socket::enable_ssl() {
  if (state != tcp_state_unconnected) {
    library_code_notify("Error in quen_tcp_socket::enable_ssl(), socket not in unconnected state.", kMisuseCategory,
                        0);
    return 0;
  }
  ssl_enabled = 1;
  return 1;
}

int quen_tcp_socket::disable_ssl() {
  if (state != tcp_state_unconnected) {
    library_code_notify("Error in quen_tcp_socket::disable_ssl(), socket not in unconnected state.",
                        kMisuseCategory, 0);
    return 0;
  }
  ssl_enabled = 0;
  // No connection uses the object while unconnected, so it is freed now; enable_ssl instead leaves
  // any old object for ssl_try_connect to replace.
  SSL_free(ssl);
  ssl = nullptr;
  return 1;
}

int quen_tcp_socket::set_expected_host_name(const char* host) {
  // The previous name is freed first, so null or an empty string simply clears it; the owned copy
  // is released in the destructor.
  quen_string_free(&expected_host_name);
  if (host != nullptr && host[0] != '\0') expected_host_name = quen_string_dup(host);
  return 1;
}

// Leaves read_error and write_error to the caller and keeps the TLS object; returning -1 lets
// callers tail-return it.
int quen_tcp_socket::fail_connection() {
  state = tcp_state_unconnected;
  net_socket.close();
  return -1;
}

int quen_tcp_socket::fail_connect(int code) {
  write_error = code;
  return fail_connection();
}

// Only one of the read or write sets is passed to select(), chosen by for_write, so wanted reports
// readiness in that direction alone while exceptional conditions are always watched.
int quen_tcp_socket::wait_for(bool for_write, int timeout_ms, bool* ready, bool* exception) {
  *ready = false;
  *exception = false;
  int descriptor = net_socket.descriptor;
  // fd_set holds only descriptors below FD_SETSIZE.
  if (descriptor < 0 || descriptor >= FD_SETSIZE) return quen_error_bad_argument;
  fd_set wanted;
  fd_set exceptional;
  FD_ZERO(&wanted);
  FD_ZERO(&exceptional);
  FD_SET(descriptor, &wanted);
  FD_SET(descriptor, &exceptional);
  timeval storage;
  int result = quen_network_socket::select(descriptor + 1, for_write ? nullptr : &wanted,
                                           for_write ? &wanted : nullptr, &exceptional,
                                           to_timeval(timeout_ms, &storage));
  // The flags are only filled when select() reported something; on 0 (time-out) or a negative code
  // both stay false.
  if (result > 0) {
    *ready = FD_ISSET(descriptor, &wanted);
    *exception = FD_ISSET(descriptor, &exceptional);
  }
  return result;
}

// Refuses with -1 while a connect is under way or made, leaving state untouched; an unconnected
// socket still holding a descriptor is logged and closed so the new connect never leaks it.
int quen_tcp_socket::ready_to_connect() {
  if (state == tcp_state_connecting || state == tcp_state_ssl_connecting) {
    write_error = quen_error_in_progress;
    return -1;
  }
  if (state == tcp_state_connected) {
    write_error = quen_error_is_connected;
    return -1;
  }
  if (net_socket.descriptor != -1) {
    library_code_notify("Error in quen_tcp_socket::start_nonblocking_connect(), socket not closed.",
                        kMisuseCategory, 0);
    net_socket.close();
  }
  return 0;
}

int quen_tcp_socket::start_nonblocking_connect(const quen_ip_address& address, int port) {
  if (ready_to_connect() < 0) return -1;
  if (!net_socket.open(address.family(), SOCK_STREAM, 0)) {
    library_code_notify("Error in quen_tcp_socket::start_nonblocking_connect(), unable to create new socket?",
                        kCreateCategory, 0);
    write_error = quen_error_no_descriptors;
    return -1;
  }
  // Set before connect() because ssl_try_connect requires the connecting state when the TCP
  // connect completes at once.
  state = tcp_state_connecting;
  peer_address = address;
  peer_address.set_port(port);
  // Non-blocking before connect() so the call returns at once with an in-progress code instead of
  // waiting for the peer.
  net_socket.set_nonblocking();
  int code = net_socket.connect(peer_address.socket_address(), peer_address.socket_length());
  if (code == 0 || code == quen_error_is_connected) {
    write_error = 0;
    return ssl_try_connect();
  }
  write_error = code;
  // A retry code or already_done means the connect is pending: 0 is returned with the state
  // connecting and write_error holding that code until retry_nonblocking_connect finishes it.
  if (quen_network_socket::is_generic_retry_error_code(code) || code == quen_error_already_done) return 0;
  fail_connection();
  // Returns connect()'s own negative code rather than -1; the descriptor is already closed.
  return code;
}

int quen_tcp_socket::retry_nonblocking_connect() {
  switch (state) {
    case tcp_state_connected:
      write_error = quen_error_is_connected;
      return -1;
    case tcp_state_ssl_connecting:
      return ssl_retry_connect();
    case tcp_state_connecting:
      break;
    default:
      write_error = quen_error_not_connected;
      return -1;
  }
  bool writable;
  bool exception;
  // A zero time-out polls once: the connect completing shows as the descriptor becoming writable.
  int result = wait_for(true, 0, &writable, &exception);
  if (result < 0) {
    write_error = result;
    // A retryable select() failure keeps the connect under way and returns 0; any other failure
    // closes the descriptor.
    return quen_network_socket::is_generic_retry_error_code(result) ? 0 : fail_connection();
  }
  if (exception) return fail_connect(quen_error_connection_reset);
  if (!writable) return 0;
  return tcp_connect_done();
}

int quen_tcp_socket::blocking_connect(const quen_ip_address& address, int port, int timeout_ms) {
  // Taken before the connect starts so the TCP wait and any TLS handshake together stay within
  // timeout_ms.
  const long long deadline_ms = deadline_after(timeout_ms);
  int result = start_nonblocking_connect(address, port);
  if (result < 0) return -1;
  // Waits only when the TCP connect is still pending; a connect that completed at once has already
  // moved to TLS connecting or connected.
  if (state == tcp_state_connecting && result == 0) {
    bool writable;
    bool exception;
    int waited = wait_for(true, time_left(deadline_ms), &writable, &exception);
    // Any select() failure ends the attempt as unknown; 0 means the whole time-out passed with
    // nothing ready.
    if (waited < 0) return fail_connect(quen_error_unknown);
    if (waited == 0) return fail_connect(quen_error_timeout);
    if (exception || !writable) return fail_connect(quen_error_connection_reset);
    result = tcp_connect_done();
  }
  // The TCP connect may also have completed at once: either way a
  // handshake under way goes on.
  return finish_connect(result, deadline_ms);
}

int quen_tcp_socket::finish_connect(int result, long long deadline_ms) {
  // Only a handshake left pending (TLS connecting, result 0) is driven further; 1, -1, and the 0
  // from a failed SSL_new (state still connecting) pass through unchanged.
  if (state == tcp_state_ssl_connecting && result == 0) return ssl_handshake_until(deadline_ms);
  return result;
}

int quen_tcp_socket::blocking_connect_any(const quen_ip_addresses& addresses, int port, int timeout_ms,
                                          quen_connect_report* report) {
  if (report) report->attempts.clear();
  if (addresses.size() == 1) {
    const int result = blocking_connect(addresses[0], port, timeout_ms);
    // When ready_to_connect refused, no attempt was made, so nothing is reported.
    if (report && write_error != quen_error_in_progress && write_error != quen_error_is_connected) {
      quen_connect_attempt attempt;
      attempt.address = addresses[0];
      attempt.address.set_port(port);
      // Any state but unconnected means the TCP connect got through, even if the handshake then
      // failed, because handshake failures leave the state TLS connecting.
      const bool tcp_made = state != tcp_state_unconnected;
      attempt.end = tcp_made                              ? quen_attempt_end::connected
                    : write_error == quen_error_timeout ? quen_attempt_end::out_of_time
                                                        : quen_attempt_end::failed;
      attempt.error = attempt.end == quen_attempt_end::failed ? write_error : 0;
      report->attempts.push_back(attempt);
    }
    return result;
  }
  if (ready_to_connect() < 0) return -1;
  const long long deadline_ms = deadline_after(timeout_ms);
  quen_ip_address winner;
  const int raced = quen_connect_race(addresses, port, deadline_ms, &net_socket, &winner, report);
  // Any result but 1 is stored as write_error; fail_connect leaves the socket unconnected.
  if (raced != 1) return fail_connect(raced);
  peer_address = winner;
  // ssl_try_connect requires the connecting state, and it then works on net_socket's descriptor.
  state = tcp_state_connecting;
  write_error = 0;
  return finish_connect(ssl_try_connect(), deadline_ms);
}

int quen_tcp_socket::blocking_start_tls(int timeout_ms) {
  if (state != tcp_state_connected || ssl_enabled) {
    library_code_notify("Error in quen_tcp_socket::blocking_start_tls(), not connected without TLS.",
                        kMisuseCategory, 0);
    write_error = quen_error_not_connected;
    return -1;
  }
  const long long deadline_ms = deadline_after(timeout_ms);
  ssl_enabled = 1;
  // Stepping back to connecting lets ssl_try_connect lay a TLS object over the already open
  // descriptor.
  state = tcp_state_connecting;
  return finish_connect(ssl_try_connect(), deadline_ms);
}

int quen_tcp_socket::tcp_connect_done() {
  // A failed connect shows as writable too: ask how it ended.
  int pending = net_socket.get_pending_error();
  // The pending socket error becomes write_error and the descriptor is closed.
  if (pending != 0) return fail_connect(pending);
  write_error = 0;
  return ssl_try_connect();
}

int quen_tcp_socket::get_connection_status() {
  // Only the TCP phase is advanced here; a TLS handshake under way is reported as TLS connecting
  // without being stepped.
  if (state == tcp_state_connecting) retry_nonblocking_connect();
  return state;
}

int quen_tcp_socket::apply_expected_host_name() {
  // Without a name no host check is set, so only the certificate chain is verified.
  if (expected_host_name == nullptr) return 1;
  X509_VERIFY_PARAM* parameters = SSL_get0_param(ssl);
  // Names are matched against the subject alternative names alone: a
  // common name that looks like a host name proves nothing (RFC 6125).
  X509_VERIFY_PARAM_set_hostflags(parameters,
                                  X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  // An address literal is checked against the certificate's IP addresses
  // and is never sent as a server name (RFC 6066, section 3).
  quen_ip_address literal;
  // A parsable address takes the IP path; anything else is treated as a DNS name.
  if (quen_ip_address_parse(expected_host_name, &literal)) {
    return X509_VERIFY_PARAM_set1_ip(parameters, literal.bytes(), static_cast<size_t>(literal.byte_count())) == 1
               ? 1
               : 0;
  }
  // The name is both sent as SNI and required in the certificate; either call failing returns 0
  // and fails the connect.
  return SSL_set_tlsext_host_name(ssl, expected_host_name) == 1 && SSL_set1_host(ssl, expected_host_name) == 1
             ? 1
             : 0;
}

int quen_tcp_socket::ssl_try_connect() {
  if (!ssl_enabled) {
    state = tcp_state_connected;
    return 1;
  }
  if (state != tcp_state_connecting) {
    library_code_notify("Error in quen_tcp_socket::ssl_try_connect(), socket not in connecting state.",
                        kMisuseCategory, 0);
    return fail_connect(quen_error_connection_reset);
  }
  // A TLS object from an earlier attempt is freed so each connect starts a fresh session.
  SSL_free(ssl);
  ssl = SSL_new(quen_ssl_connection_context());
  if (ssl == nullptr) {
    library_code_notify(
        "Unable to allocate SSL struct in quen_tcp_socket::ssl_try_connect(), did you run quen_ssl_startup()?",
        kMisuseCategory, 0);
    notify_ssl_error(0);
    // Returns 0, not -1, with the state connecting and the descriptor open; finish_connect passes
    // that 0 through.
    return 0;
  }
  if (SSL_set_cipher_list(ssl, global_ssl_cipher_parms) != 1) {
    library_code_notify("Error in quen_tcp_socket::ssl_try_connect(), unable to set cipher list?", kMisuseCategory,
                        0);
    return fail_connect(quen_error_connection_reset);
  }
  if (SSL_set_fd(ssl, net_socket.descriptor) != 1) {
    library_code_notify("Error in quen_tcp_socket::ssl_try_connect(), set_fd failed?", kMisuseCategory, 0);
    return fail_connect(quen_error_connection_reset);
  }
  if (!apply_expected_host_name()) {
    library_code_notify("Error in quen_tcp_socket::ssl_try_connect(), unable to set expected host name?",
                        kMisuseCategory, 0);
    return fail_connect(quen_error_connection_reset);
  }
  // Set before the first step so a failed or pending handshake leaves the state TLS connecting.
  state = tcp_state_ssl_connecting;
  return ssl_retry_connect();
}

int quen_tcp_socket::ssl_handshake_until(long long deadline_ms) {
  for (;;) {
    int result = ssl_retry_connect();
    if (result != 0) return result;
    // With no deadline this is -1, so wait_for blocks until the socket is ready; 0 only comes once
    // the deadline has passed.
    int left = time_left(deadline_ms);
    if (left == 0) {
      write_error = quen_error_timeout;
      return -1;
    }
    bool ready;
    bool exception;
    // Waits for writability when the last step wanted to write, otherwise for readability.
    int waited = wait_for(SSL_want_write(ssl), left, &ready, &exception);
    // A time-out or retryable select() code just loops: the next step runs, and time_left then
    // returns 0. Example: 300 ms left, the wait returns 0 after 300 ms, SSL_connect returns 0
    // again, so -1 with write_error -41 follows.
    if ((waited < 0 && !quen_network_socket::is_generic_retry_error_code(waited)) || exception) {
      write_error = waited < 0 ? waited : quen_error_connection_reset;
      return -1;
    }
  }
}

int quen_tcp_socket::ssl_retry_connect() {
  if (ssl == nullptr) {
    library_code_notify("Error in quen_tcp_socket::ssl_retry_connect(), NULL ssl context?", kMisuseCategory, 0);
    write_error = quen_error_connection_reset;
    return -1;
  }
  // SSL_get_error reads the thread's error queue: start with an empty one.
  ERR_clear_error();
  int result = SSL_connect(ssl);
  if (result > 0) {
    state = tcp_state_connected;
    return 1;
  }
  // A 0 from SSL_connect is a handshake shut down by the protocol, not a want-more case.
  if (result == 0) {
    library_code_notify("Warning in quen_tcp_socket::ssl_retry_connect(), SSL connect failed due to protocol issue.",
                        kHandshakeCategory, 0);
  } else {
    int kind = SSL_get_error(ssl, result);
    if (is_want_more(kind)) return 0;
    if (kind == SSL_ERROR_ZERO_RETURN) {
      library_code_notify("Controlled ssl close in quen_tcp_socket::ssl_retry_connect(), bailing.",
                          kHandshakeCategory, 0);
    } else {
      library_code_notify("SSL connect failed in quen_tcp_socket::ssl_retry_connect().", kHandshakeCategory, 0);
      notify_ssl_error(kind);
    }
  }
  // Every failure path ends here with the state still TLS connecting and the descriptor open until
  // disconnect_close.
  write_error = quen_error_connection_reset;
  return -1;
}

int quen_tcp_socket::ssl_read_failed(int ssl_result) {
  int kind = SSL_get_error(ssl, ssl_result);
  if (is_want_more(kind)) return 0;
  // errno was zeroed in nonblocking_read just before SSL_read, so a syscall error with errno still
  // 0 is treated like close_notify: the peer closed without one.
  if (kind == SSL_ERROR_ZERO_RETURN || (kind == SSL_ERROR_SYSCALL && errno == 0)) {
    read_error = 0;
  } else {
    library_code_notify("Unexpected ssl close in quen_tcp_socket::nonblocking_read().", kSslTextCategory, 0);
    read_error = quen_error_connection_reset;
    notify_ssl_error(kind);
  }
  // Both orderly and failed closes end the connection; read_error tells them apart.
  return fail_connection();
}

int quen_tcp_socket::ssl_write_failed(int ssl_result) {
  int kind = SSL_get_error(ssl, ssl_result);
  if (is_want_more(kind)) return 0;
  // A close_notify from the peer during a write still ends the connection, with write_error 0.
  if (kind == SSL_ERROR_ZERO_RETURN) {
    write_error = 0;
    library_code_notify("Clean SSL shutdown in quen_tcp_socket::nonblocking_write().", kSslTextCategory, 0);
  } else {
    write_error = quen_error_connection_reset;
    library_code_notify("Unexpected ssl close in quen_tcp_socket::nonblocking_write().", kSslTextCategory, 0);
  }
  return fail_connection();
}

int quen_tcp_socket::transfer_allowed(const void* data, int length, int* error) {
  // Returns 0 before the state check, so a null buffer or a size below 1 never reports not
  // connected.
  if (data == nullptr || length < 1) return 0;
  if (state != tcp_state_connected) {
    *error = quen_error_not_connected;
    return -1;
  }
  return 1;
}

int quen_tcp_socket::nonblocking_read(char* buffer, int size) {
  int allowed = transfer_allowed(buffer, size, &read_error);
  if (allowed != 1) return allowed;
  if (ssl_enabled) {
    // Clearing the error queue and errno first makes ssl_read_failed's checks describe this
    // SSL_read alone.
    ERR_clear_error();
    errno = 0;
    int count = SSL_read(ssl, buffer, size);
    return count > 0 ? count : ssl_read_failed(count);
  }
  int count = net_socket.read(buffer, size);
  if (count > 0) return count;
  read_error = count;  // 0 for the end of the stream
  // A retryable code returns 0 with read_error holding it; the connection stays up.
  if (count < 0 && quen_network_socket::is_generic_retry_error_code(count)) return 0;
  // Reached for 0 (end of stream, read_error 0) and for hard errors: both close the descriptor and
  // return -1.
  return fail_connection();
}

int quen_tcp_socket::blocking_read(char* buffer, int size, int timeout_ms) {
  int allowed = transfer_allowed(buffer, size, &read_error);
  if (allowed != 1) return allowed;
  if (ssl_enabled) {
    // TLS may already hold decrypted bytes that select() cannot see.
    int count = nonblocking_read(buffer, size);
    // Any result but 0 (data or a failure) returns without waiting; only an empty TLS read goes on
    // to select().
    if (count != 0) return count;
  }
  bool readable;
  bool exception;
  // A TLS read may first have to send (a key update's answer, say).
  const bool for_write = ssl_enabled && ssl && SSL_want_write(ssl);
  int result = wait_for(for_write, timeout_ms, &readable, &exception);
  if (result < 0) {
    // A retryable wait failure returns 0 and keeps the connection, unlike other failures, which
    // close it.
    if (quen_network_socket::is_generic_retry_error_code(result)) return 0;
    read_error = result;
    return fail_connection();
  }
  if (exception) {
    read_error = quen_error_connection_reset;
    return fail_connection();
  }
  return readable ? nonblocking_read(buffer, size) : 0;
}

int quen_tcp_socket::nonblocking_write(const char* data, int length) {
  int allowed = transfer_allowed(data, length, &write_error);
  if (allowed != 1) return allowed;
  if (ssl_enabled) {
    ERR_clear_error();
    int count = SSL_write(ssl, data, length);
    return count > 0 ? count : ssl_write_failed(count);
  }
  int count = net_socket.write(data, length);
  // A raw write may return 0, which is passed back as nothing written yet.
  if (count >= 0) return count;
  write_error = count;
  return quen_network_socket::is_generic_retry_error_code(count) ? 0 : fail_connection();
}

int quen_tcp_socket::blocking_write(const char* data, int length, int timeout_ms) {
  int allowed = transfer_allowed(data, length, &write_error);
  if (allowed != 1) return allowed;
  bool writable;
  bool exception;
  // A TLS write may first have to receive (a renegotiation, say).
  const bool for_read = ssl_enabled && ssl && SSL_want_read(ssl);
  // Inverted on purpose: when TLS wants to read, the wait is for readability, and writable then
  // holds that result.
  int result = wait_for(!for_read, timeout_ms, &writable, &exception);
  // Any wait failure, retryable or not, ends the connection with write_error set to unknown.
  if (result < 0) return fail_connect(quen_error_unknown);
  if (exception) return fail_connect(quen_error_connection_reset);
  return writable ? nonblocking_write(data, length) : 0;
}

// Sends nothing to the peer, not even a TLS close_notify; the TLS object is freed by the next
// ssl_try_connect, disable_ssl or the destructor.
void quen_tcp_socket::disconnect_close() {
  state = tcp_state_unconnected;
  net_socket.close();
}

void quen_tcp_socket::notify_ssl_error(int code) {
  char text[256];
  char message[300];
  // snprintf truncates the line if text and code overflow the 300 bytes.
  snprintf(message, sizeof(message), "%s - err code %d.", quen_ssl_take_error_text(text, sizeof(text)), code);
  library_code_notify(message, kSslTextCategory, 0);
}
