/*
 * Builds the CONNECT request text and reads the proxy's answer head one byte at a time. feed
 * enforces the byte cap and hands each byte to step, which moves position_ through the status
 * line, its line end, the field lines and the final empty line. end_status_line checks and parses
 * the status line when it ends. result_ stays more until an outcome is reached; then position_
 * becomes done and no further byte is taken.
 */
#include "quen_socket/quen_http_tunnel.h"

#include <string.h>

#include "quen_socket/quen_http_location.h"
#include "quen_socket/quen_http_text.h"

namespace {

const int kDefaultMostHeadBytes = 65536;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void quen_http_tunnel_request_text(const char* host, int port, const char* authorization, Buffer* out) {
  // The authority is built once and written on both lines. Host, port and authorization all pass
  // through quen_http_append_header_text, so a CR or LF inside them cannot start a new header
  // line.
  Buffer authority;
  quen_http_append_host(host, &authority);
  authority.append(":");
  quen_http_append_int(authority, port);
  out->append("CONNECT ");
  quen_http_append_header_text(*out, authority.text);
  out->append(" HTTP/1.1\r\nHost: ");
  quen_http_append_header_text(*out, authority.text);
  out->append("\r\n");
  if (authorization && *authorization) {
    out->append("Proxy-Authorization: ");
    quen_http_append_header_text(*out, authorization);
    out->append("\r\n");
  }
  out->append("\r\n");
}

quen_http_tunnel_reply::quen_http_tunnel_reply(int max_head_bytes)
    : max_head_bytes_(max_head_bytes > 0 ? max_head_bytes : kDefaultMostHeadBytes) {}

quen_http_tunnel_read quen_http_tunnel_reply::feed(const char* bytes, int count, int* used) {
  *used = 0;
  while (result_ == quen_http_tunnel_read::more && *used < count) {
    // Counting comes before the step, so the byte that passes the cap is not used. With a cap of 4
    // and five bytes, *used ends at 4 and the result is too_long.
    if (++head_bytes_ > max_head_bytes_) {
      result_ = quen_http_tunnel_read::too_long;
      break;
    }
    result_ = step(bytes[(*used)++]);
  }
  if (result_ != quen_http_tunnel_read::more) position_ = position::done;
  return result_;
}

quen_http_tunnel_read quen_http_tunnel_reply::step(char c) {
  switch (position_) {
    case position::status_line:
      if (c == '\r') {
        position_ = position::status_line_cr;
      } else if (c == '\n') {
        return end_status_line();
      } else if (status_line_length_ < static_cast<int>(sizeof status_line_) - 1) {
        // Bytes past 255 are dropped, so an overlong status line is judged by its first 255
        // characters.
        status_line_[status_line_length_++] = c;
      }
      return quen_http_tunnel_read::more;
    case position::status_line_cr:
      return c == '\n' ? end_status_line() : quen_http_tunnel_read::malformed;
    case position::line_start:
      if (c == '\r') {
        position_ = position::head_cr;
      } else if (c == '\n') {
        return quen_http_tunnel_read::complete;
      } else {
        position_ = position::field_line;
      }
      return quen_http_tunnel_read::more;
    case position::field_line:
      if (c == '\r') position_ = position::field_line_cr;
      if (c == '\n') position_ = position::line_start;
      return quen_http_tunnel_read::more;
    case position::field_line_cr:
      if (c != '\n') return quen_http_tunnel_read::malformed;
      position_ = position::line_start;
      return quen_http_tunnel_read::more;
    case position::head_cr:
      return c == '\n' ? quen_http_tunnel_read::complete : quen_http_tunnel_read::malformed;
    case position::done:
      break;
  }
  return result_;
}

quen_http_tunnel_read quen_http_tunnel_reply::end_status_line() {
  // The tests run left to right and stop at the first mismatch, so a short line fails at its NUL;
  // status_line_ is zero-filled and longer than 13 bytes. Refusing a first digit of 0 keeps
  // status_ in 100..999: "HTTP/1.1 200 OK" gives 200 and reason "OK".
  const char* s = status_line_;
  // "HTTP/" digit "." digit SP three digits, then SP and the reason or the end.
  if (strncmp(s, "HTTP/", 5) != 0 || !is_digit(s[5]) || s[6] != '.' || !is_digit(s[7]) || s[8] != ' ' ||
      !is_digit(s[9]) || !is_digit(s[10]) || !is_digit(s[11]) || (s[12] != ' ' && s[12] != '\0') || s[9] == '0') {
    return quen_http_tunnel_read::malformed;
  }
  status_ = (s[9] - '0') * 100 + (s[10] - '0') * 10 + (s[11] - '0');
  quen_http_copy_text(reason_, sizeof reason_, s[12] ? s + 13 : "");
  position_ = position::line_start;
  return quen_http_tunnel_read::more;
}
