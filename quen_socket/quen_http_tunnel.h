// A tunnel through an HTTP proxy: the CONNECT request and the proxy's
// answer to it (RFC 9110, section 9.3.6).
//
// quen_http_tunnel_request_text writes the request; quen_http_tunnel_reply
// reads the answer's head as it arrives, cut anywhere, one named state per
// position (status line, field lines, their line ends), and stops at the
// empty line that ends it, so that not a byte of what follows is taken
// for the head: after a 2xx answer the connection carries the tunnel. The
// status line must be "HTTP/<digit>.<digit> <three digits>[ <reason>]";
// the field lines are skipped. The head is capped: a proxy that sends more
// header bytes than the cap is cut off.
//
// Thread safety: none; a reply belongs to the thread of its connection.

#ifndef QUEN_SOCKET_QUEN_HTTP_TUNNEL_H
#define QUEN_SOCKET_QUEN_HTTP_TUNNEL_H

#include "quen_core/quen_string.h"

// Appends "CONNECT host:port HTTP/1.1" (an IPv6 host in brackets), its
// Host line, a "Proxy-Authorization: <authorization>" line unless
// authorization is null or empty, and the empty line, to out.
void quen_http_tunnel_request_text(const char* host, int port, const char* authorization, Buffer* out);

enum class quen_http_tunnel_read {
  more,       // the head goes on: feed the next bytes
  complete,   // the head ended; status() and reason() tell the answer
  malformed,  // not an HTTP answer (or a bad status line)
  too_long,   // the head passed the cap
};

class quen_http_tunnel_reply {
 public:
  // A reply whose head may hold max_head_bytes (0 or less: 65536).
  explicit quen_http_tunnel_reply(int max_head_bytes);

  // Reads count bytes. *used is set to the bytes that belonged to the head
  // (all of them unless the head completed within the block). After
  // anything but more, further calls return the same result and use
  // nothing.
  [[nodiscard]] quen_http_tunnel_read feed(const char* bytes, int count, int* used);

  // The answer's status (100 to 999) and reason phrase once its status
  // line has been read; 0 and "" before.
  int status() const { return status_; }
  const char* reason() const { return reason_; }

 private:
  enum class position {
    status_line,           // in the status line
    status_line_cr,        // a CR ended it
    line_start,            // first byte of a line after the status line
    field_line,            // in a field line (skipped)
    field_line_cr,         // a CR ended a field line
    head_cr,               // the CR of the empty line
    done,                  // a result other than more was given
  };
  quen_http_tunnel_read step(char c);
  quen_http_tunnel_read end_status_line();

  position position_ = position::status_line;
  quen_http_tunnel_read result_ = quen_http_tunnel_read::more;
  int max_head_bytes_;
  int head_bytes_ = 0;
  char status_line_[256] = {0};
  int status_line_length_ = 0;
  int status_ = 0;
  char reason_[256] = {0};
};

#endif  // QUEN_SOCKET_QUEN_HTTP_TUNNEL_H
