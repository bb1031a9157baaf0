// The CONNECT request and the proxy's answer read exactly to the end of
// its head, whatever the cuts between the blocks.

#include "quen_socket/quen_http_tunnel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A carriage return and line feed in the credentials become two spaces, so they cannot start a
// header line of their own. Empty credentials add no Proxy-Authorization line, the same as null.
// An IPv6 host is put in brackets both in the request line and in Host.
TEST(HttpTunnelRequest, NamesTheServerAndCarriesCredentialsOnlyWhenGiven) {
  Buffer plain;
  quen_http_tunnel_request_text("update.example", 443, nullptr, &plain);
  EXPECT_STREQ(plain.text, "CONNECT update.example:443 HTTP/1.1\r\nHost: update.example:443\r\n\r\n");
  Buffer with;
  quen_http_tunnel_request_text("h", 8443, "Basic dTpw\r\nX: y", &with);
  EXPECT_STREQ(with.text, "CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\nProxy-Authorization: Basic dTpw  X: y\r\n\r\n");
  Buffer ipv6;
  quen_http_tunnel_request_text("2001:db8::7", 443, "", &ipv6);
  EXPECT_STREQ(ipv6.text, "CONNECT [2001:db8::7]:443 HTTP/1.1\r\nHost: [2001:db8::7]:443\r\n\r\n");
}

struct ReplyCase {
  const char* name;
  std::string bytes;
  quen_http_tunnel_read read;
  int status;
  const char* reason;
  // Summed over every feed call: the bytes that feed reported as used, never bytes past the end of
  // the head.
  size_t head;  // bytes that belong to the head
};

TEST(HttpTunnelReply, ReadsTheHeadAndNotAByteMore) {
  const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
  const std::string refused =
      "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
      "Content-Length: 5\r\n\r\nbody!";
  // The counts show where each verdict falls. "SSH-2.0-OpenSSH\r\n" is 17 bytes, and its first
  // line is judged as soon as it ends. The lone carriage return case stops after 23 bytes, one
  // past the carriage return, at the "c". The endless header stops at 128, the limit given to the
  // constructor.
  const ReplyCase cases[] = {
      {"established", established + "\x16\x03", quen_http_tunnel_read::complete, 200, "Connection established",
       established.size()},
      {"refused with a body", refused, quen_http_tunnel_read::complete, 407, "Proxy Authentication Required",
       refused.size() - 5},
      {"bare line feeds, no reason", "HTTP/1.1 502\nVia: x\n\n", quen_http_tunnel_read::complete, 502, "", 21},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", quen_http_tunnel_read::malformed, 0, "", 17},
      {"short status", "HTTP/1.1 20 OK\r\n\r\n", quen_http_tunnel_read::malformed, 0, "", 16},
      {"status 099", "HTTP/1.1 099 x\r\n\r\n", quen_http_tunnel_read::malformed, 0, "", 16},
      {"CR without LF", "HTTP/1.1 200 OK\r\nA: b\rc\r\n\r\n", quen_http_tunnel_read::malformed, 200, "OK", 23},
      {"endless header", "HTTP/1.1 200 OK\r\n" + std::string(200, 'x'), quen_http_tunnel_read::too_long, 200,
       "OK", 128},
      {"unfinished", "HTTP/1.1 200 OK\r\nA: b\r\n", quen_http_tunnel_read::more, 200, "OK", 23},
  };
  for (const ReplyCase& c : cases) {
    // Each case is fed whole and then one byte at a time, and both must give the same verdict,
    // status, reason and head length.
    for (size_t cut : {c.bytes.size(), static_cast<size_t>(1)}) {
      SCOPED_TRACE(std::string(c.name) + (cut == 1 ? ", one byte at a time" : ", whole"));
      quen_http_tunnel_reply reply(128);
      quen_http_tunnel_read read = quen_http_tunnel_read::more;
      size_t head = 0;
      // Feeding stops as soon as a verdict other than more arrives, so bytes after the head are
      // never offered.
      for (size_t at = 0; at < c.bytes.size() && read == quen_http_tunnel_read::more; at += cut) {
        int used = 0;
        const int count = static_cast<int>(std::min(cut, c.bytes.size() - at));
        read = reply.feed(c.bytes.data() + at, count, &used);
        head += used;
      }
      EXPECT_EQ(read, c.read);
      EXPECT_EQ(reply.status(), c.status);
      EXPECT_STREQ(reply.reason(), c.reason);
      EXPECT_EQ(head, c.head);
      int used = -1;
      // Once the reply is decided, another feed returns the same verdict and uses no bytes.
      if (read != quen_http_tunnel_read::more) {
        EXPECT_EQ(reply.feed("x", 1, &used), read);
        EXPECT_EQ(used, 0);
      }
    }
  }
}

}  // namespace
