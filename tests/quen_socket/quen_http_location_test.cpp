// Where a redirect's Location sends the next request: each form of
// reference against a plain and a secure current address, and the texts
// that are refused.

#include "quen_socket/quen_http_location.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum Base { kPlain, kSecure };

struct Case {
  const char* name;
  Base base;
  std::string location;
  quen_http_location_result result;
  const char* next;  // the resolved address as text; null when unusable
};

const std::string kLongHost(256, 'h');

const Case kCases[] = {
    {"absolute, another host and port", kPlain, "http://mirror.example:9090/files/m.gz", quen_http_location_followed,
     "http://mirror.example:9090/files/m.gz"},
    {"absolute, the scheme's port", kPlain, "http://mirror.example/m.gz", quen_http_location_followed,
     "http://mirror.example/m.gz"},
    {"absolute, port 80 written", kPlain, "http://mirror.example:80/m.gz", quen_http_location_followed,
     "http://mirror.example/m.gz"},
    {"absolute, empty port", kPlain, "http://mirror.example:/m.gz", quen_http_location_followed,
     "http://mirror.example/m.gz"},
    {"plain to secure", kPlain, "https://mirror.example/m.gz", quen_http_location_followed,
     "https://mirror.example/m.gz"},
    {"scheme in capitals, no path", kPlain, "HTTPS://Mirror.Example:8443", quen_http_location_followed,
     "https://Mirror.Example:8443/"},
    {"no path, a query", kPlain, "http://mirror.example?v=2", quen_http_location_followed,
     "http://mirror.example/?v=2"},
    {"scheme-relative", kPlain, "//cdn.example:81/a/b", quen_http_location_followed, "http://cdn.example:81/a/b"},
    {"scheme-relative from a secure address", kSecure, "//cdn.example/a", quen_http_location_followed,
     "https://cdn.example/a"},
    {"absolute path", kPlain, "/other/file", quen_http_location_followed, "http://updates.example:8080/other/file"},
    {"absolute path with dot segments", kPlain, "/a/./b/../c/", quen_http_location_followed,
     "http://updates.example:8080/a/c/"},
    {"relative path", kPlain, "next.gz", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/next.gz"},
    {"relative path up two levels", kPlain, "../../up/./x.gz", quen_http_location_followed,
     "http://updates.example:8080/up/x.gz"},
    {"relative path above the root", kPlain, "../../../../x", quen_http_location_followed,
     "http://updates.example:8080/x"},
    {"relative path ending in ..", kPlain, "a/..", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/"},
    {"relative path ending in .", kPlain, "a/.", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/a/"},
    {"segments that only begin with dots", kPlain, "..x/.y", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/..x/.y"},
    {"relative path from a secure address", kSecure, "next.gz", quen_http_location_followed,
     "https://updates.example/downloads/tessel_v3/next.gz"},
    {"query only", kPlain, "?v=2", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/manifest.gz?v=2"},
    {"dot segments in the query stay", kPlain, "x?a=/../b", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/x?a=/../b"},
    {"fragment dropped", kPlain, "/f#part/../x", quen_http_location_followed, "http://updates.example:8080/f"},
    {"fragment only: the same address", kPlain, "#top", quen_http_location_followed,
     "http://updates.example:8080/downloads/tessel_v3/manifest.gz?v=1"},
    {"bytes outside printable ASCII escaped, % kept", kPlain, "/a b/\xc3\xa9\x7f%20?q=\t", quen_http_location_followed,
     "http://updates.example:8080/a%20b/%c3%a9%7f%20?q=%09"},
    {"secure to plain", kSecure, "http://mirror.example/m.gz", quen_http_location_insecure,
     "http://mirror.example/m.gz"},
    {"secure to plain, in capitals", kSecure, "HTTP://mirror.example/m.gz", quen_http_location_insecure,
     "http://mirror.example/m.gz"},
    {"another scheme", kPlain, "ftp://mirror.example/m.gz", quen_http_location_unusable, nullptr},
    {"a scheme without a server", kPlain, "mailto:ops@example", quen_http_location_unusable, nullptr},
    {"http without //", kPlain, "http:/m.gz", quen_http_location_unusable, nullptr},
    {"no host", kPlain, "http:///m.gz", quen_http_location_unusable, nullptr},
    {"no host, scheme-relative", kPlain, "//:8080/m.gz", quen_http_location_unusable, nullptr},
    {"user information", kPlain, "http://user:pw@mirror.example/", quen_http_location_unusable, nullptr},
    {"IPv6 literal", kPlain, "http://[::1]:8080/", quen_http_location_followed, "http://[::1]:8080/"},
    {"IPv6 literal, the scheme's port", kSecure, "https://[2001:db8::7]:443/m.gz", quen_http_location_followed,
     "https://[2001:db8::7]/m.gz"},
    {"IPv6 literal with a zone index", kPlain, "http://[fe80::1%25eth0]/", quen_http_location_unusable, nullptr},
    {"blank in the host", kPlain, "http://mirror example/", quen_http_location_unusable, nullptr},
    {"port 0", kPlain, "http://mirror.example:0/", quen_http_location_unusable, nullptr},
    {"port 65536", kPlain, "http://mirror.example:65536/", quen_http_location_unusable, nullptr},
    {"port with a letter", kPlain, "http://mirror.example:80a/", quen_http_location_unusable, nullptr},
    {"port past the int range", kPlain, "http://mirror.example:99999999999999999999/", quen_http_location_unusable,
     nullptr},
    {"host of 256 characters", kPlain, "http://" + kLongHost + "/", quen_http_location_unusable, nullptr},
    {"host of 255 characters", kPlain, "http://" + kLongHost.substr(1) + "/", quen_http_location_followed, nullptr},
    {"a path too long to hold", kPlain, "/" + std::string(2500, '\x80'), quen_http_location_unusable, nullptr},
    {"empty", kPlain, "", quen_http_location_unusable, nullptr},
};

TEST(HttpLocation, ResolvesAgainstTheCurrentAddress) {
  quen_http_url plain;
  ASSERT_EQ(quen_http_url_set(&plain, 0, "updates.example", 8080, "/downloads/tessel_v3/manifest.gz?v=1"), 1);
  quen_http_url secure;
  ASSERT_EQ(quen_http_url_set(&secure, 1, "updates.example", 443, "/downloads/tessel_v3/manifest.gz"), 1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    quen_http_url next;
    EXPECT_EQ(quen_http_resolve_location(c.base == kSecure ? secure : plain, c.location.c_str(), &next), c.result);
    if (!c.next) continue;
    Buffer text;
    quen_http_url_text(next, &text);
    EXPECT_EQ(std::string(text.text), c.next);
  }
}

// "host[:port]" as every address takes it: names, IPv4 addresses and IPv6
// addresses in brackets (held without them), and what is refused.
TEST(HttpAuthority, TakesNamesAndIpLiteralsApart) {
  struct AuthorityCase {
    std::string text;
    quen_http_authority result;
    const char* host;  // when usable or empty_port
    int port;
  };
  const AuthorityCase cases[] = {
      {"updates.example", quen_http_authority::usable, "updates.example", 80},
      {"updates.example:8080", quen_http_authority::usable, "updates.example", 8080},
      {"192.0.2.7:81", quen_http_authority::usable, "192.0.2.7", 81},
      {"[::1]", quen_http_authority::usable, "::1", 80},
      {"[::1]:8080", quen_http_authority::usable, "::1", 8080},
      {"[2001:DB8:0:0:0:0:0:1]:1", quen_http_authority::usable, "2001:DB8:0:0:0:0:0:1", 1},
      {"[::ffff:192.0.2.7]:65535", quen_http_authority::usable, "::ffff:192.0.2.7", 65535},
      {"[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]", quen_http_authority::usable,
       "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", 80},
      {"[::1]:", quen_http_authority::empty_port, "::1", 80},
      {"[::1", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[]:80", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[192.0.2.7]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[1::2::3]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[12345::1]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[::1::]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[v1.fe]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[::1]x", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[::1]]:80", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[[::1]]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[::g]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[ ::1]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:1]", quen_http_authority::bad_ip_literal, nullptr, 0},
      {"[fe80::1%25eth0]:80", quen_http_authority::ip_zone_index, nullptr, 0},
      {"[fe80::1%eth0]", quen_http_authority::ip_zone_index, nullptr, 0},
      {"::1", quen_http_authority::ipv6_without_brackets, nullptr, 0},
      {"2001:db8::1:8080", quen_http_authority::ipv6_without_brackets, nullptr, 0},
      {"host[::1]", quen_http_authority::host_bad_character, nullptr, 0},
      {"[::1]:0", quen_http_authority::bad_port, nullptr, 0},
      {"[::1]:65536", quen_http_authority::bad_port, nullptr, 0},
      {"[::1]:80:81", quen_http_authority::bad_port, nullptr, 0},
      {":80", quen_http_authority::no_host, nullptr, 0},
  };
  for (const AuthorityCase& c : cases) {
    SCOPED_TRACE(c.text);
    quen_http_url url;
    url.use_tls = 0;
    EXPECT_EQ(quen_http_parse_authority(c.text.data(), c.text.size(), &url), c.result);
    if (!c.host) continue;
    EXPECT_STREQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
  }
}

// An IPv6 host is written in brackets wherever a port may follow it.
TEST(HttpAuthority, IpLiteralsAreWrittenInBrackets) {
  struct TextCase {
    const char* host;
    int port;
    int use_tls;
    const char* authority;
  };
  const TextCase cases[] = {
      {"::1", 8080, 0, "[::1]:8080"},
      {"2001:db8::7", 443, 1, "[2001:db8::7]"},
      {"192.0.2.7", 80, 0, "192.0.2.7"},
      {"updates.example", 8443, 1, "updates.example:8443"},
  };
  for (const TextCase& c : cases) {
    Buffer authority;
    quen_http_append_authority(c.host, c.port, c.use_tls, &authority);
    EXPECT_STREQ(authority.text, c.authority);
  }
}

TEST(HttpLocation, NullLocationAndNullHostAreRefused) {
  quen_http_url current;
  EXPECT_EQ(quen_http_url_set(&current, 0, nullptr, 80, "/"), 0);
  ASSERT_EQ(quen_http_url_set(&current, 0, "h", 80, nullptr), 1);
  EXPECT_STREQ(current.path.text, "/");
  quen_http_url next;
  EXPECT_EQ(quen_http_resolve_location(current, nullptr, &next), quen_http_location_unusable);
}

// The address of a first request as the log shows it: the path as the
// request line carries it.
TEST(HttpLocation, TextOfARequestEscapesItsPath) {
  quen_http_url url;
  ASSERT_EQ(quen_http_url_set(&url, 1, "updates.example", 8443, "/dir name/\xc3\xa9"), 1);
  Buffer text;
  quen_http_url_text(url, &text);
  EXPECT_STREQ(text.text, "https://updates.example:8443/dir%20name/%c3%a9");
}

}  // namespace
