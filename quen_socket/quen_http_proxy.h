// Which proxy, if any, a request goes through.
//
// The proxy settings are read the way curl reads them, by name, from a
// lookup the owner passes in (the process's is quen_http_proxy_process_
// setting: the environment, then the platform's own settings):
//   https://...  https_proxy, else HTTPS_PROXY;
//   http://...   http_proxy only (lower case: a web server may set
//                HTTP_PROXY for the programs it runs from a request's
//                "Proxy:" header);
//   either       when that is not set: all_proxy, else ALL_PROXY;
//   exceptions   no_proxy, else NO_PROXY.
// An empty value counts as not set; the lower-case name wins when both are.
//
// A proxy address is "[http://][user[:password]@]host[:port][/]", the host
// and port by the rules of every address (quen_http_location.h; an IPv6
// proxy in brackets, "http://[2001:db8::3]:3128"): the port is 1080 when
// not given (as in curl), user and password are percent-
// decoded and sent as "Proxy-Authorization: Basic". Only HTTP proxies are
// spoken to: an address with another scheme (https://, socks5://, ...) or
// one that cannot be taken apart makes the requests it covers unusable
// rather than sent past the proxy the player asked for.
//
// The exceptions are a comma-separated list of entries, blanks around them
// ignored: "*" alone matches every host; a name matches that host and every
// host below it ("example.com" and ".example.com" both match example.com
// and www.example.com, not notexample.com), ignoring case and a trailing
// dot; an IP address matches that address, and with "/bits" (CIDR) the
// addresses of its network, IPv4 ("10.0.0.0/8") or IPv6 ("::1",
// "fd00::/8", or in brackets: "[::1]", "[fd00::]/8"), never those of the
// other family. An entry may end in ":port" (an IPv6 one only in brackets:
// "[::1]:8080"): it then matches that port only (without one, every port).
//
// Credentials never leave this module except inside the authorization
// header value: the text shown in the log is "http://host:port".
//
// Thread safety: settings are read once and then only read; decide may be
// called from any number of threads at once.

#ifndef QUEN_SOCKET_QUEN_HTTP_PROXY_H
#define QUEN_SOCKET_QUEN_HTTP_PROXY_H

#include <functional>
#include <string>

// The value of the setting name, empty when it is not set.
typedef std::function<std::string(const char* name)> quen_http_proxy_lookup;

// The process's settings: the environment variable name when it is set and
// not empty, else the platform's setting of that name
// (quen_platform_get_proxy_setting), else "".
std::string quen_http_proxy_process_setting(const char* name);

// One proxy, taken apart.
struct quen_http_proxy_address {
  std::string host;           // name or IP address as written (IPv6 without brackets)
  int port = 0;               // host order
  std::string authorization;  // "Basic <base64>", or empty without credentials
  std::string shown;          // for the log: "http://host:port" ("http://[::1]:port"), never credentials
};

// How to take an address text.
enum class quen_http_proxy_parse {
  usable,              // an HTTP proxy; *out filled
  unsupported_scheme,  // another scheme; out->shown names it
  malformed,           // not an address; out->shown says so
};

// Takes text apart into *out (see above). Never null arguments.
[[nodiscard]] quen_http_proxy_parse quen_http_parse_proxy(const char* text, quen_http_proxy_address* out);

// 1 when the exception list (null: none) matches host at port, else 0.
int quen_http_no_proxy_matches(const char* list, const char* host, int port);

// Where a request goes.
enum class quen_http_proxy_route {
  direct,    // straight to the server
  proxy,     // through the proxy decide hands out
  unusable,  // the setting that covers it names no usable proxy: not sent
};

class quen_http_proxy_settings {
 public:
  // No proxy for anything.
  quen_http_proxy_settings() = default;

  // Reads the settings through lookup (see above), replacing earlier ones.
  void read(const quen_http_proxy_lookup& lookup);

  // The route of a request to host at port, over TLS when use_tls. For
  // proxy and unusable, *proxy points at the proxy (its shown text says
  // what is wrong with an unusable one) until the settings are read again
  // or destroyed; for direct it is left alone.
  [[nodiscard]] quen_http_proxy_route decide(int use_tls, const char* host, int port,
                                             const quen_http_proxy_address** proxy) const;

 private:
  struct choice {
    bool set = false;
    quen_http_proxy_parse parse = quen_http_proxy_parse::malformed;
    quen_http_proxy_address address;
  };
  static choice read_choice(const quen_http_proxy_lookup& lookup, const char* const* names, int count);

  choice https_;
  choice http_;
  std::string no_proxy_;
};

#endif  // QUEN_SOCKET_QUEN_HTTP_PROXY_H
