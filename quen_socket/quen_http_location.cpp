#include "quen_socket/quen_http_location.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "quen_core/quen_text_escape.h"
#include "quen_socket/quen_http_text.h"
#include "quen_socket/quen_ip_address.h"

namespace {

const int kPlainPort = 80;
const int kTlsPort = 443;
const int kMostPort = 65535;
const int kMostHostCharacters = 255;
// The longest IPv6 address text: eight groups of four, or six and an IPv4
// tail ("ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255").
const size_t kMostIpLiteralCharacters = 45;
// A text this long may have been cut by a Buffer: refused, never used cut.
const int kMostPathCharacters = Buffer::kSize - 3;

int default_port(int use_tls) { return use_tls ? kTlsPort : kPlainPort; }

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters and digits (ASCII, whatever the locale), '-', '.' and '_'.
bool is_host_character(unsigned char c) {
  return is_letter(c) || quen_is_digit(c) || c == '-' || c == '.' || c == '_';
}

// Hexadecimal digits, ':' and '.' (for an IPv4 tail): what an IPv6
// address is written with.
bool is_ip_literal_character(unsigned char c) {
  return quen_is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// True when the length bytes at text are an IPv6 address (without
// brackets).
bool is_ipv6_address(const char* text, size_t length) {
  char copy[kMostIpLiteralCharacters + 1];
  if (length > kMostIpLiteralCharacters) return false;
  memcpy(copy, text, length);
  copy[length] = '\0';
  quen_ip_address parsed;
  return quen_ip_address_parse(copy, &parsed) && parsed.family() == AF_INET6;
}

bool ends_path(char c) { return c == '\0' || c == '?'; }

// The length of the "scheme:" that begins reference, or 0 when it begins
// with none (a scheme is a letter, then letters, digits, '+', '-' or '.').
size_t scheme_length(const char* reference) {
  if (!is_letter(static_cast<unsigned char>(reference[0]))) return 0;
  size_t length = 1;
  for (;; ++length) {
    unsigned char c = static_cast<unsigned char>(reference[length]);
    if (!is_letter(c) && !quen_is_digit(c) && c != '+' && c != '-' && c != '.') break;
  }
  return reference[length] == ':' ? length + 1 : 0;
}

// Reads "host[:port]" from text up to the first '/', '?' or its end into
// next's host and port (next's use_tls is set already). Returns what
// follows, or null when refused.
const char* parse_authority(const char* text, quen_http_url* next) {
  const size_t length = strcspn(text, "/?");
  const quen_http_authority found = quen_http_parse_authority(text, length, next);
  // "host:" is "host" (RFC 3986, 3.2.3).
  if (found != quen_http_authority::usable && found != quen_http_authority::empty_port) return nullptr;
  return text + length;
}

// Takes the last segment, and the "/" before it, off out.
void drop_last_segment(Buffer* out) {
  int end = out->length;
  while (end > 0 && out->text[end - 1] != '/') --end;
  if (end > 0) --end;
  out->length = end;
  out->text[end] = '\0';
}

// 1 when in begins with segment ("/." or "/..") as a whole segment.
int begins_with_segment(const char* in, const char* segment) {
  size_t length = strlen(segment);
  return strncmp(in, segment, length) == 0 && (in[length] == '/' || ends_path(in[length]));
}

// Appends the absolute path at in (up to its query or end) to out without
// its "." and ".." segments (RFC 3986, 5.2.4), then the query as it is.
void append_without_dot_segments(const char* in, Buffer* out) {
  while (!ends_path(*in)) {
    if (begins_with_segment(in, "/..")) {
      drop_last_segment(out);
      in += 3;
      if (ends_path(*in)) out->append_char('/');
    } else if (begins_with_segment(in, "/.")) {
      in += 2;
      if (ends_path(*in)) out->append_char('/');
    } else {
      do {
        out->append_char(*in++);
      } while (*in != '/' && !ends_path(*in));
    }
  }
  out->append(in);
}

// The length of the directory of path: up to and with its last "/"
// before the query.
size_t directory_length(const char* path) {
  size_t end = strcspn(path, "?");
  while (end > 0 && path[end - 1] != '/') --end;
  return end;
}

}  // namespace

int quen_http_take_scheme(const char* text, size_t length, int* use_tls) {
  if (length == 5 && strncasecmp(text, "http:", 5) == 0) {
    *use_tls = 0;
    return 1;
  }
  if (length == 6 && strncasecmp(text, "https:", 6) == 0) {
    *use_tls = 1;
    return 1;
  }
  return 0;
}

quen_http_authority quen_http_parse_authority(const char* text, size_t length, quen_http_url* url) {
  if (is_ipv6_address(text, length)) return quen_http_authority::ipv6_without_brackets;
  enum { sw_host_start, sw_name, sw_literal, sw_literal_end, sw_port } state = sw_host_start;
  bool literal = false;
  size_t host_length = 0;
  int port = 0;
  int port_digits = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (state) {
      case sw_host_start:
        if (c == '[') {
          literal = true;
          state = sw_literal;
          break;
        }
        state = sw_name;
        [[fallthrough]];
      case sw_name:
        if (c == ':') {
          state = sw_port;
          break;
        }
        if (c <= ' ' || c == 0x7F) return quen_http_authority::host_blank_or_control;
        if (!is_host_character(c)) return quen_http_authority::host_bad_character;
        if (host_length == kMostHostCharacters) return quen_http_authority::host_too_long;
        url->host[host_length++] = static_cast<char>(c);
        break;
      case sw_literal:
        if (c == ']') {
          state = sw_literal_end;
          break;
        }
        if (c == '%') return quen_http_authority::ip_zone_index;
        if (!is_ip_literal_character(c) || host_length == kMostIpLiteralCharacters) {
          return quen_http_authority::bad_ip_literal;
        }
        url->host[host_length++] = static_cast<char>(c);
        break;
      case sw_literal_end:
        if (c != ':') return quen_http_authority::bad_ip_literal;
        state = sw_port;
        break;
      case sw_port:
        if (!quen_is_digit(c)) return quen_http_authority::bad_port;
        port = port * 10 + (c - '0');
        if (port > kMostPort) return quen_http_authority::bad_port;
        ++port_digits;
        break;
    }
  }
  url->host[host_length] = '\0';
  if (literal && (state == sw_literal || !is_ipv6_address(url->host, host_length))) {
    return quen_http_authority::bad_ip_literal;
  }
  if (host_length == 0) return quen_http_authority::no_host;
  if (port_digits == 0 && state == sw_port) {
    url->port = default_port(url->use_tls);
    return quen_http_authority::empty_port;
  }
  if (port_digits == 0) port = default_port(url->use_tls);
  // Port 0 is nobody's.
  if (port == 0) return quen_http_authority::bad_port;
  url->port = port;
  return quen_http_authority::usable;
}

int quen_http_url_set(quen_http_url* url, int use_tls, const char* host, int port, const char* path) {
  if (!host) return 0;
  url->use_tls = use_tls;
  quen_http_copy_text(url->host, sizeof url->host, host);
  url->port = port;
  url->path.clear();
  url->path.append(path && *path ? path : "/");
  return 1;
}

quen_http_location_result quen_http_resolve_location(const quen_http_url& current, const char* location,
                                                     quen_http_url* next) {
  if (!location || !*location) return quen_http_location_unusable;
  Buffer reference;  // location without its fragment
  reference.append(location);
  reference.text[strcspn(reference.text, "#")] = '\0';
  const char* rest = reference.text;
  // The path and query before the dot segments come out; a reference that
  // only names another server gets "/".
  Buffer joined;
  size_t scheme = scheme_length(rest);
  if (scheme > 0 || strncmp(rest, "//", 2) == 0) {
    next->use_tls = current.use_tls;
    if (scheme > 0 && !quen_http_take_scheme(rest, scheme, &next->use_tls)) return quen_http_location_unusable;
    rest += scheme;
    if (strncmp(rest, "//", 2) != 0) return quen_http_location_unusable;
    rest = parse_authority(rest + 2, next);
    if (!rest) return quen_http_location_unusable;
    if (rest[0] != '/') joined.append("/");
  } else {
    next->use_tls = current.use_tls;
    memcpy(next->host, current.host, sizeof next->host);
    next->port = current.port;
    if (rest[0] == '\0') {
      joined.append(current.path.text);  // a fragment alone: this address
    } else if (rest[0] == '?') {
      joined.append(current.path.text);
      joined.length = static_cast<int32_t>(strcspn(joined.text, "?"));
      joined.text[joined.length] = '\0';
    } else if (rest[0] != '/') {
      joined.append(current.path.text);
      joined.length = static_cast<int32_t>(directory_length(joined.text));
      joined.text[joined.length] = '\0';
      if (joined.length == 0) joined.append("/");
    }
  }
  joined.append(rest);
  Buffer resolved;
  append_without_dot_segments(joined.text, &resolved);
  next->path.clear();
  quen_append_escaped(resolved.text, quen_escape_for::request_target, &next->path);
  if (joined.length > kMostPathCharacters || next->path.length > kMostPathCharacters) {
    return quen_http_location_unusable;
  }
  if (current.use_tls && !next->use_tls) return quen_http_location_insecure;
  return quen_http_location_followed;
}

void quen_http_url_text(const quen_http_url& url, Buffer* out) {
  out->append(url.use_tls ? "https://" : "http://");
  quen_http_append_authority(url.host, url.port, url.use_tls, out);
  quen_append_escaped(url.path.text, quen_escape_for::request_target, out);
}

void quen_http_append_host(const char* host, Buffer* out) {
  const bool ipv6 = strchr(host, ':') != nullptr;
  if (ipv6) out->append("[");
  out->append(host);
  if (ipv6) out->append("]");
}

void quen_http_append_authority(const char* host, int port, int use_tls, Buffer* out) {
  quen_http_append_host(host, out);
  if (port == default_port(use_tls)) return;
  char number[16];
  snprintf(number, sizeof number, ":%d", port);
  out->append(number);
}
