/*
 * Turns a failed connect into plain words. quen_connect_failure_words asks in turn whether the TLS
 * handshake had begun, whether it ran out of time and whether a certificate check failed, and
 * falls back to a general handshake failure. Codes outside the named groups get the socket
 * library's or OpenSSL's own text. quen_connect_notify_attempts logs each address of a connect
 * race that did not win, then the winning one.
 */
#include "quen_socket/quen_connect_failure.h"

#include <stdio.h>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "quen_core/quen_notify.h"

#include "quen_socket/quen_network_socket.h"
#include "quen_socket/quen_tcp_socket.h"

namespace {

// The TCP connect's failure, from its library code.
const char* tcp_failure_words(int code) {
  switch (code) {
    case quen_error_refused:
      return "the connection was refused (no server listens on that port)";
    case quen_error_timeout:
      return "no answer in time (the connection attempt timed out)";
    case quen_error_host_down:
    case quen_error_host_unreachable:
      return "the host cannot be reached";
    case quen_error_network_down:
    case quen_error_network_unreachable:
      return "the network cannot be reached";
    default:
      return quen_network_socket::get_error_code_string(code);
  }
}

// The failed certificate check, from the verification result.
const char* certificate_failure_words(long result) {
  switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "the server's certificate is issued for another host name (secure connection refused)";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "the server's certificate is not signed by an authority this program trusts (secure connection "
             "refused)";
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "the server's certificate has expired or is not valid yet (secure connection refused)";
    default:
      return X509_verify_cert_error_string(result);
  }
}

// The result of the certificate checks of a handshake that failed (not by
// time), X509_V_OK when they passed or did not run.
long handshake_verify_result(const quen_tcp_socket& connection) {
  // Outside the handshake, or when it timed out, the certificate result is not consulted, so a TCP
  // failure or a timeout is never taken for a certificate failure. A missing SSL object also
  // counts as passed.
  if (connection.state != tcp_state_ssl_connecting || connection.write_error == quen_error_timeout) return X509_V_OK;
  return connection.ssl != nullptr ? SSL_get_verify_result(connection.ssl) : X509_V_OK;
}

}  // namespace

int quen_connect_failure_is_certificate(const quen_tcp_socket& connection) {
  return handshake_verify_result(connection) != X509_V_OK;
}

const char* quen_connect_failure_words(const quen_tcp_socket& connection) {
  // Before the handshake began, write_error holds the TCP connect's code.
  if (connection.state != tcp_state_ssl_connecting) return tcp_failure_words(connection.write_error);
  if (connection.write_error == quen_error_timeout) {
    return "the secure connection was not set up in time (the TLS handshake timed out)";
  }
  long verified = handshake_verify_result(connection);
  if (verified != X509_V_OK) return certificate_failure_words(verified);
  return "the secure connection could not be set up (the TLS handshake failed: no TLS server on that port, "
         "or no protocol both sides speak)";
}

void quen_connect_notify_attempts(const char* subject, const quen_connect_report& report) {
  const quen_connect_attempt* winner = nullptr;
  // If several attempts ended connected, the loop keeps the last one as the winner.
  for (const quen_connect_attempt& attempt : report.attempts) {
    if (attempt.end == quen_attempt_end::connected) winner = &attempt;
  }
  char winner_text[kQuenIpAddressTextSize];
  // winner_text is filled only when there is a winner, and it is read only under that same
  // condition.
  if (winner) quen_ip_address_text(winner->address, winner_text, sizeof winner_text);
  char line[1024];
  for (const quen_connect_attempt& attempt : report.attempts) {
    if (&attempt == winner) continue;
    char address[kQuenIpAddressTextSize];
    quen_ip_address_text(attempt.address, address, sizeof address);
    char why[200];
    // An attempt closed because another one connected is worded as outrun. One that failed shows
    // its own error. Any other end, including an outrun attempt with no winner, is worded as a
    // timeout.
    if (attempt.end == quen_attempt_end::outrun && winner) {
      snprintf(why, sizeof why, "no answer before address %s connected, so it was closed", winner_text);
    } else {
      snprintf(why, sizeof why, "%s",
               tcp_failure_words(attempt.end == quen_attempt_end::failed ? attempt.error : quen_error_timeout));
    }
    // %.600s keeps a long subject from crowding the address and the reason out of the 1024-byte
    // line.
    snprintf(line, sizeof line, "Tried address %s of %.600s: %s.", address, subject, why);
    library_code_notify(line, 128, 0);
  }
  // The closing line is written only when the race had more than one address to try.
  if (winner && report.attempts.size() > 1) {
    snprintf(line, sizeof line, "Connected to %.600s through address %s.", subject, winner_text);
    library_code_notify(line, 128, 0);
  }
}
