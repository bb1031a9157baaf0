// Resuming a body: the request for the rest of it and the judgement of
// the answer.
//
// A client that holds the first offset bytes of a representation asks for
// the rest with "Range: bytes=<offset>-" and "If-Range: <validator>", the
// validator being what the server said about the representation those
// bytes came from (RFC 9110 13.1.5, 14). An unchanged representation then
// comes back as 206 with the bytes from offset on; a changed one as 200
// with the whole new body; a server that cannot serve the range answers
// 416.
//
// Stateless; any thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_RANGE_H
#define QUEN_SOCKET_QUEN_HTTP_RANGE_H

#include "quen_socket/quen_http_content_range.h"

// Longest validator kept or sent, in characters (an ETag field of the
// engine holds 255).
const int quen_http_most_validator_chars = 255;

// A request for the rest of a body. The strings are the caller's.
struct quen_http_range_request {
  int offset;             // bytes held; 0 (or less) asks for the whole body
  const char* validator;  // If-Range value; null or empty: none is sent
  int whole_size;         // the complete size expected; -1: not checked
};

// How a response answers a ranged request.
enum quen_http_range_answer {
  quen_http_range_whole,      // 200: the whole body, from its first byte
  quen_http_range_continues,  // 206 with exactly the bytes asked for
  quen_http_range_refused,    // 416, or a 206 of another range
  quen_http_range_unusable,   // any other status
};

// The validator to keep with a body received in part: etag when it is a
// strong entity tag; last_modified (possibly empty) when there is no
// entity tag; empty when the entity tag is weak ("W/..."), since neither
// may then be sent in If-Range. Null counts as empty. Never null; points
// into an argument or to a static empty text.
const char* quen_http_range_validator(const char* etag, const char* last_modified);

// 1 when validator can go into an If-Range line and into a line of a
// file: 1 to quen_http_most_validator_chars characters, each a printable
// ASCII character or a blank. 0 otherwise (also for null).
int quen_http_range_validator_usable(const char* validator);

// The answer of a response with status, Content-Range range (all -1 when
// absent) and content_length (-1 when absent) to a request for the bytes
// from asked.offset on. A 206 continues only when range starts at
// asked.offset, and, where the response says so, runs to the end of the
// representation (last + 1 = length), whose length is asked.whole_size
// (when not -1), and carries last - first + 1 bytes.
quen_http_range_answer quen_http_range_judge(int status, const quen_http_content_range& range, int content_length,
                                             const quen_http_range_request& asked);

#endif  // QUEN_SOCKET_QUEN_HTTP_RANGE_H
