// Plain words for why a connection could not be made.
//
// After quen_tcp_socket::blocking_connect has failed, the socket still
// tells how: the code in write_error and, when the TLS handshake had begun,
// the state and the outcome of the certificate checks. These words name
// the failed step the way a player or an operator understands it, for log
// lines such as "Cannot reach the server 'HOST' at port PORT: WHY."
//
// Thread safety: no state of its own; it reads the socket, which belongs
// to the calling thread.

#ifndef QUEN_SOCKET_QUEN_CONNECT_FAILURE_H
#define QUEN_SOCKET_QUEN_CONNECT_FAILURE_H

class quen_tcp_socket;

// Why the last connect of connection failed, as a static text: the TCP
// connect's failure (refused, timed out, unreachable), the handshake that
// ran out of time, the certificate check that failed (not for the expected
// host, no trusted authority, out of its validity, or OpenSSL's own text for
// any other check) or a handshake that failed otherwise. REQUIRES: the last
// blocking_connect of connection failed and no other connect began since.
const char* quen_connect_failure_words(const quen_tcp_socket& connection);

// 1 when the last connect of connection failed because the server's
// certificate did not pass a check (a failure another attempt cannot
// cure), else 0. REQUIRES: as quen_connect_failure_words.
int quen_connect_failure_is_certificate(const quen_tcp_socket& connection);

#endif  // QUEN_SOCKET_QUEN_CONNECT_FAILURE_H
