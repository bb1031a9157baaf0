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

#include "quen_socket/quen_connect_race.h"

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

// Logs (category 128) each attempt of report that did not become the
// connection, "Tried address ADDRESS of SUBJECT: WHY." (WHY: the TCP
// connect's failure in the words above; for one still under way when
// another connected, "no answer before address OTHER connected, so it was
// closed"), and, when more than one was tried, "Connected to SUBJECT
// through address ADDRESS." subject names the host for the reader, for
// example "'updates.example.org' at port 443".
void quen_connect_notify_attempts(const char* subject, const quen_connect_report& report);

#endif  // QUEN_SOCKET_QUEN_CONNECT_FAILURE_H
