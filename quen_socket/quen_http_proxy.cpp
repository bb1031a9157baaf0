/*
 * Turns the proxy settings into a route for each request. read looks each setting up by name
 * through the caller's lookup, keeps the first non-empty value of each list and parses it with
 * quen_http_parse_proxy. That function takes the authority apart with quen_http_parse_authority
 * and builds the Basic header and the log text. decide picks the HTTPS or HTTP choice and lets the
 * exception list (quen_http_no_proxy_matches, entry by entry through entry_matches) send a request
 * direct. Otherwise it hands out a pointer into the stored choice.
 */
#include "quen_socket/quen_http_proxy.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "quen_core/quen_base64.h"
#include "quen_core/quen_platform.h"
#include "quen_socket/quen_http_location.h"
#include "quen_socket/quen_ip_address.h"

namespace {

// Proxy port when the address names none, as curl has it.
const int kDefaultProxyPort = 1080;
// Longest user and password taken.
const size_t kMostCredentialBytes = 255;

// The value 0 to 15 of one hex digit in either case, or -1, which callers take as "not a hex
// digit".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// text with every "%XX" decoded; a '%' not followed by two hex digits stays.
std::string percent_decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the '%': in "ab%4" at i = 2, i + 2 is 4, not below the size 4, so
    // the '%' is copied as it is; "%41" becomes "A", "%zz" stays.
    int high = i + 2 < text.size() && text[i] == '%' ? hex_value(text[i + 1]) : -1;
    int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Parses 1 to 5 digits into a port 1..65535: the port, or 0.
int parse_port(const std::string& digits) {
  // 0 is the refusal, so "0", "65536" and six digits all give 0.
  if (digits.empty() || digits.size() > 5) return 0;
  for (char c : digits) {
    if (!isdigit(static_cast<unsigned char>(c))) return 0;
  }
  int port = atoi(digits.c_str());
  return port >= 1 && port <= 65535 ? port : 0;
}

// A refused address carries no host, port or credentials; shown holds only the explanation for the
// log.
quen_http_proxy_parse refuse(quen_http_proxy_parse why, const std::string& shown, quen_http_proxy_address* out) {
  out->host.clear();
  out->port = 0;
  out->authorization.clear();
  out->shown = shown;
  return why;
}

std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The network of "address[/bits]" (bits from 0 to the family's 32 or 128;
// none: the address alone): *network and *bits, or false.
bool parse_network(const std::string& text, quen_ip_address* network, int* bits) {
  const size_t slash = text.find('/');
  if (!quen_ip_address_parse(text.substr(0, slash).c_str(), network)) return false;
  const int most = network->byte_count() * 8;
  *bits = most;
  if (slash == std::string::npos) return true;
  const std::string digits = text.substr(slash + 1);
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *bits = atoi(digits.c_str());
  return *bits <= most;
}

// True when address lies in the network of its family with bits leading
// bits.
bool in_network(const quen_ip_address& address, const quen_ip_address& network, int bits) {
  if (address.family() != network.family()) return false;
  const unsigned char* a = address.bytes();
  const unsigned char* n = network.bytes();
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const unsigned char mask = bits >= 8 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - bits));
    if ((a[i] & mask) != (n[i] & mask)) return false;
  }
  return true;
}

std::string lower_without_trailing_dot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}

// One exception entry (without its port and brackets) against host.
bool entry_matches(const std::string& entry, const std::string& host) {
  quen_ip_address host_address;
  // An IP host can match only an entry that parses as an address or network; a name entry then
  // fails parse_network.
  if (quen_ip_address_parse(host.c_str(), &host_address)) {
    quen_ip_address network;
    int bits = 0;
    return parse_network(entry, &network, &bits) && in_network(host_address, network, bits);
  }
  std::string name = lower_without_trailing_dot(entry);
  // ".example.com" and "example.com" mean the same; "." alone becomes empty and matches nothing.
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  const std::string h = lower_without_trailing_dot(host);
  if (name.empty()) return false;
  if (h == name) return true;
  return h.size() > name.size() && h.compare(h.size() - name.size(), name.size(), name) == 0 &&
         h[h.size() - name.size() - 1] == '.';
}

}  // namespace

std::string quen_http_proxy_process_setting(const char* name) {
  const char* value = getenv(name);
  if (value && *value) return value;
  char system_value[2048];
  return quen_platform_get_proxy_setting(name, system_value, sizeof system_value) ? system_value : "";
}

quen_http_proxy_parse quen_http_parse_proxy(const char* text, quen_http_proxy_address* out) {
  std::string rest = trimmed(text);
  const char* kMalformed = "an address that is not of the form http://[user:password@]host[:port]";
  size_t scheme_end = rest.find("://");
  // Without "://" the whole text is the authority, so "proxy:3128" is taken as an HTTP proxy.
  if (scheme_end != std::string::npos) {
    std::string scheme = rest.substr(0, scheme_end);
    if (strcasecmp(scheme.c_str(), "http") != 0) {
      // The scheme is quoted in shown only when it looks like one; other text before "://" gets
      // the generic message and is not copied into the log.
      bool plain = !scheme.empty() && scheme.size() <= 16 &&
                   scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") ==
                       std::string::npos;
      if (!plain) return refuse(quen_http_proxy_parse::malformed, kMalformed, out);
      return refuse(quen_http_proxy_parse::unsupported_scheme,
                    "a " + scheme + ":// proxy (only http:// proxies are supported)", out);
    }
    rest.erase(0, scheme_end + 3);
  }
  // The authority ends at the path, if any; a path is ignored.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends the user information, so an unencoded '@' may stay in the password; the
  // first ':' splits user from password, so the password may hold ':'.
  size_t at = rest.rfind('@');
  std::string user;
  std::string password;
  if (at != std::string::npos) {
    std::string userinfo = rest.substr(0, at);
    size_t colon = userinfo.find(':');
    user = percent_decoded(userinfo.substr(0, colon));
    if (colon != std::string::npos) password = percent_decoded(userinfo.substr(colon + 1));
    rest.erase(0, at + 1);
  }
  // The host and port by the rules of every address (an IPv6 proxy in
  // brackets); the port is the proxy's default when none is written.
  quen_http_url url;
  url.use_tls = 0;
  // Only usable passes: "host:" (empty_port) is malformed here. With no port, parse_authority
  // fills in 80, so port_written decides between it and 1080.
  const bool usable = quen_http_parse_authority(rest.data(), rest.size(), &url) == quen_http_authority::usable;
  const size_t host_end = rest.empty() || rest[0] != '[' ? 0 : rest.find(']');
  // For "[::1]:3128" the search starts at ']' and finds the port's ':', giving 3128; "[::1]" and
  // "proxy" give 1080.
  const bool port_written = host_end != std::string::npos && rest.find(':', host_end) != std::string::npos;
  if (!usable || user.size() > kMostCredentialBytes || password.size() > kMostCredentialBytes) {
    return refuse(quen_http_proxy_parse::malformed, kMalformed, out);
  }
  out->host = url.host;
  out->port = port_written ? url.port : kDefaultProxyPort;
  out->authorization.clear();
  // Any '@' yields a header, even in "@proxy", whose credentials are then ":" alone.
  if (at != std::string::npos) {
    const std::string credentials = user + ":" + password;
    Buffer encoded;
    base64_encode(&encoded, reinterpret_cast<const unsigned char*>(credentials.data()),
                  static_cast<int>(credentials.size()));
    out->authorization = std::string("Basic ") + encoded.text;
  }
  Buffer shown;
  quen_http_append_host(url.host, &shown);
  // Built from host and port alone, always with the port, so no credentials reach it.
  out->shown = "http://" + std::string(shown.text) + ":" + std::to_string(out->port);
  return quen_http_proxy_parse::usable;
}

int quen_http_no_proxy_matches(const char* list, const char* host, int port) {
  if (!list || !host) return 0;
  const std::string text = list;
  size_t begin = 0;
  // <= turns a trailing comma or an empty list into one empty entry, skipped below; begin = end +
  // 1 then passes the size and ends the loop.
  while (begin <= text.size()) {
    size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    std::string entry = trimmed(text.substr(begin, end - begin));
    begin = end + 1;
    if (entry == "*") return 1;
    // The port follows the last colon: after the brackets of an IPv6
    // entry, or the one colon of another. A bare IPv6 entry (several
    // colons) has none.
    const bool bracketed = !entry.empty() && entry[0] == '[';
    const size_t close = bracketed ? entry.find(']') : 0;
    if (close == std::string::npos) continue;
    const size_t colon = entry.find(':', close);
    // Without brackets a port is taken only when there is exactly one ':'; "::1" has two and is
    // kept whole.
    if (colon != std::string::npos && (bracketed || entry.find(':', colon + 1) == std::string::npos)) {
      // A different or unreadable port skips the entry; "[::1]:8080" at port 8080 is cut to
      // "[::1]".
      if (parse_port(entry.substr(colon + 1)) != port) continue;
      entry.erase(colon);
    }
    // The brackets come off and what followed stays: "[fd00::]/8" becomes "fd00::/8".
    if (bracketed) entry = entry.substr(1, close - 1) + entry.substr(close + 1);
    if (!entry.empty() && entry_matches(entry, host)) return 1;
  }
  return 0;
}

quen_http_proxy_settings::choice quen_http_proxy_settings::read_choice(const quen_http_proxy_lookup& lookup,
                                                                      const char* const* names, int count) {
  choice result;
  // The first non-empty name decides even when it does not parse: a malformed https_proxy does not
  // fall back to all_proxy but makes HTTPS requests unusable.
  for (int i = 0; i < count && !result.set; ++i) {
    const std::string value = lookup(names[i]);
    if (value.empty()) continue;
    result.set = true;
    result.parse = quen_http_parse_proxy(value.c_str(), &result.address);
  }
  return result;
}

void quen_http_proxy_settings::read(const quen_http_proxy_lookup& lookup) {
  static const char* const kHttps[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  static const char* const kHttp[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
  https_ = read_choice(lookup, kHttps, 4);
  http_ = read_choice(lookup, kHttp, 3);
  no_proxy_ = lookup("no_proxy");
  if (no_proxy_.empty()) no_proxy_ = lookup("NO_PROXY");
}

quen_http_proxy_route quen_http_proxy_settings::decide(int use_tls, const char* host, int port,
                                                       const quen_http_proxy_address** proxy) const {
  const choice& c = use_tls ? https_ : http_;
  // Exceptions come before the parse result, so a listed host goes direct even under an unusable
  // setting; *proxy is not touched then.
  if (!c.set || !host || quen_http_no_proxy_matches(no_proxy_.c_str(), host, port)) {
    return quen_http_proxy_route::direct;
  }
  *proxy = &c.address;
  // A refused setting still hands out its address, whose shown text explains the refusal.
  return c.parse == quen_http_proxy_parse::usable ? quen_http_proxy_route::proxy : quen_http_proxy_route::unusable;
}
