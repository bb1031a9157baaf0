// Where a request goes, and where a redirect sends it next.
//
// quen_http_url is one HTTP or HTTPS address taken apart: the scheme, the
// host, the port and the path with its query. The host is a name, or an IP
// address: IPv4 as written, IPv6 in brackets ("[2001:db8::1]:8443", the
// IP-literal of RFC 3986, section 3.2.2), held without its brackets and
// written with them wherever it stands beside a port or in an address. quen_http_resolve_location
// turns the Location of a redirect into the next such address, resolved
// against the address of the request that got the redirect (RFC 3986,
// section 5.2, as far as paths need it):
//   "http://host[:port]/path", "https://host[:port]/path"
//                      another server (the port defaults to the scheme's);
//   "//host[:port]/path" another server, the scheme kept;
//   "/path"            the same server, another path;
//   "?query"           the same path, another query;
//   anything else      a path relative to the directory of the current
//                      one, "." and ".." segments taken out.
// A fragment ("#...") is dropped. Path and query bytes below 0x21, 0x7F
// and from 0x80 up are written as "%" and two lower-case hex digits, the
// way a request line carries them; a "%" already there is kept.
//
// Refused: another scheme, an address without a host, a host with other
// characters than letters, digits, '-', '.' and '_' (so no user
// information) or longer than 255, an IP-literal that is not an IPv6
// address (IPvFuture too) or carries a zone index (RFC 6874: "%25eth0";
// a zone means nothing to another computer), an IPv6 address without its
// brackets, a port that is not 1 to 65535, a result that does not fit a
// Buffer, and an HTTPS request sent on to plain HTTP (the other way is
// fine).
//
// Stateless functions; a quen_http_url belongs to one thread at a time.

#ifndef QUEN_SOCKET_QUEN_HTTP_LOCATION_H
#define QUEN_SOCKET_QUEN_HTTP_LOCATION_H

#include <stddef.h>

#include "quen_core/quen_string.h"

struct quen_http_url {
  int use_tls;     // 0: http, 1: https
  char host[256];  // as written, an IPv6 address without its brackets
  int port;        // host order
  Buffer path;     // begins with "/"; the query, if any, follows
};

enum quen_http_location_result {
  quen_http_location_followed = 0,  // *next holds the address
  quen_http_location_unusable,      // not an address this client follows
  quen_http_location_insecure,      // from HTTPS to plain HTTP: refused
};

// What quen_http_parse_authority found in a "host[:port]" text.
enum class quen_http_authority {
  usable,               // host and port set
  empty_port,           // "host:": usable, the scheme's default port set
  no_host,              // nothing before ":" or the end
  host_too_long,        // more than 255 characters
  host_blank_or_control,  // a byte up to 0x20, or 0x7F, in the host
  host_bad_character,   // another character than those above
  bad_ip_literal,       // "[...]" that is not an IPv6 address, or not followed by ":port" or the end
  ip_zone_index,        // an IPv6 address in brackets with a zone index ("%...")
  ipv6_without_brackets,  // the whole text is an IPv6 address, which needs its brackets
  bad_port,             // not a decimal number from 1 to 65535
};

// Takes the length bytes at text apart as "host[:port]" by the rules every
// address here follows (above): on usable and empty_port, url's host and
// port are set (the port the scheme's default, by url->use_tls, when none
// is written); otherwise url's host and port are left in no useful state.
[[nodiscard]] quen_http_authority quen_http_parse_authority(const char* text, size_t length, quen_http_url* url);

// The scheme of an address, "http:" or "https:" in any letter case, as the
// length bytes at text: 1 with *use_tls set, else 0.
int quen_http_take_scheme(const char* text, size_t length, int* use_tls);

// Fills url with the scheme, host (cut at 255 characters), port and path
// (null or empty: "/") of a request. Returns 1; 0 when host is null.
int quen_http_url_set(quen_http_url* url, int use_tls, const char* host, int port, const char* path);

// Resolves location against current into *next. On success next holds
// the new address; on refusal next holds nothing of use, except that after
// quen_http_location_insecure it holds the refused address, for the log.
// A null or empty location is unusable.
quen_http_location_result quen_http_resolve_location(const quen_http_url& current, const char* location,
                                                     quen_http_url* next);

// Appends url as text: "http[s]://", the authority as below, then the
// path with its bytes written as quen_http_resolve_location writes them.
void quen_http_url_text(const quen_http_url& url, Buffer* out);

// Appends host, with ":" and the port unless the port is the scheme's
// default (80, or 443 with TLS): the text of a Host header and of an
// address's authority. An IPv6 address is written in brackets.
void quen_http_append_authority(const char* host, int port, int use_tls, Buffer* out);

// Appends host as it stands before a ":port": in brackets when it is an
// IPv6 address (holds a ':'), else as it is.
void quen_http_append_host(const char* host, Buffer* out);

#endif  // QUEN_SOCKET_QUEN_HTTP_LOCATION_H
