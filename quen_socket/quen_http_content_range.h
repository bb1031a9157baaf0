// The value of a response's Content-Range header field (RFC 9110 14.4):
// "bytes FIRST-LAST/LENGTH" for a part of a representation, "bytes
// */LENGTH" in a 416 answer, LENGTH "*" when the server does not know it.
//
// Stateless; any thread.

#ifndef QUEN_SOCKET_QUEN_HTTP_CONTENT_RANGE_H
#define QUEN_SOCKET_QUEN_HTTP_CONTENT_RANGE_H

// A parsed Content-Range; -1 marks a part that is absent or "*".
struct quen_http_content_range {
  int first;   // offset of the first byte sent
  int last;    // offset of the last byte sent (inclusive)
  int length;  // size of the whole representation
};

// Sets *range to all -1.
void quen_http_clear_content_range(quen_http_content_range* range);

// Parses value (unit "bytes", any case; blanks around the parts are
// allowed, nothing else). Returns 1 with *range set; 0 with *range all -1
// for any other text: another unit, a missing or non-decimal number, one
// beyond the int range, last before first, or last at or past a known
// length.
int quen_http_parse_content_range(const char* value, quen_http_content_range* range);

#endif  // QUEN_SOCKET_QUEN_HTTP_CONTENT_RANGE_H
