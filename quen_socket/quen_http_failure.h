// Why a download failed, and which failures are worth another attempt.
//
// A failed download says what went wrong in one word (the downloader's
// failure field), so that its caller can decide what to do next: try the
// same request again after a pause (the server could not be reached or the
// connection broke), or give up (the server said no, a limit ended a
// transfer that was going nowhere, or our side could not keep the bytes),
// or ask again for the whole body (the part asked for was not given).
//
// The functions keep no state; any thread (with an env that allows it).

#ifndef QUEN_SOCKET_QUEN_HTTP_FAILURE_H
#define QUEN_SOCKET_QUEN_HTTP_FAILURE_H

#include "quen_core/quen_env.h"

enum quen_http_failure {
  quen_http_failure_none = 0,    // not failed (yet)
  quen_http_failure_connect,     // the connect or the TLS handshake failed
  quen_http_failure_connection,  // the connection broke or was reset
  quen_http_failure_limit,       // a time, speed or size limit ended it
  quen_http_failure_status,      // the server answered with a status not taken
  quen_http_failure_response,    // the response could not be understood
  quen_http_failure_local,       // misuse, or the body could not be kept
  quen_http_failure_range,       // a ranged request got 416, or a 206 of another range
};

// 1 for the failures that another attempt may cure (connect, connection),
// else 0.
int quen_http_failure_is_retryable(quen_http_failure failure);

// The pause before retry number attempt (1, 2, ...) of a retryable failure:
// 1000 ms before the first, 3000 ms before the second; -1 when no more
// attempts are made.
int quen_http_retry_delay_ms(int attempt);

// The pause actually waited for a scheduled one: drawn evenly from 0 to
// twice scheduled_ms (full jitter), so that many clients that failed
// together do not all come back at the same moment. 0 for a scheduled
// pause of 0 or less.
int quen_http_jittered_pause_ms(quen_env* env, int scheduled_ms);

// A retry schedule: the pause in milliseconds before retry number attempt
// (1, 2, ...), or -1 for no more attempts.
typedef int (*quen_http_retry_delay_function)(int attempt);

#endif  // QUEN_SOCKET_QUEN_HTTP_FAILURE_H
