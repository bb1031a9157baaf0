// Proxy settings read as curl reads them, proxy addresses taken apart, and
// the exception list matched against hosts and ports.

#include "quen_socket/quen_http_proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

quen_http_proxy_lookup lookup_in(const std::map<std::string, std::string>& settings) {
  return [settings](const char* name) {
    auto found = settings.find(name);
    return found == settings.end() ? std::string() : found->second;
  };
}

struct AddressCase {
  const char* text;
  quen_http_proxy_parse parse;
  const char* host;
  int port;
  const char* authorization;
  const char* shown;
};

TEST(HttpProxyAddress, TakenApartWithCredentialsKeptOutOfItsText) {
  const AddressCase cases[] = {
      {"http://proxy.example:3128", quen_http_proxy_parse::usable, "proxy.example", 3128, "",
       "http://proxy.example:3128"},
      {"  proxy.example/ ", quen_http_proxy_parse::usable, "proxy.example", 1080, "", "http://proxy.example:1080"},
      {"HTTP://10.0.0.1:8080/path?q", quen_http_proxy_parse::usable, "10.0.0.1", 8080, "", "http://10.0.0.1:8080"},
      // "Aladdin:open sesame", percent-decoded; an '@' in the password.
      {"http://Aladdin:open%20sesame@proxy:1", quen_http_proxy_parse::usable, "proxy", 1,
       "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "http://proxy:1"},
      {"http://u:p@ss@proxy:2", quen_http_proxy_parse::usable, "proxy", 2, "Basic dTpwQHNz", "http://proxy:2"},
      {"user@proxy:3", quen_http_proxy_parse::usable, "proxy", 3, "Basic dXNlcjo=", "http://proxy:3"},
      {"http://[2001:db8::3]:3128", quen_http_proxy_parse::usable, "2001:db8::3", 3128, "",
       "http://[2001:db8::3]:3128"},
      {"u@[::1]/", quen_http_proxy_parse::usable, "::1", 1080, "Basic dTo=", "http://[::1]:1080"},
      {"socks5://user:secret@proxy:1080", quen_http_proxy_parse::unsupported_scheme, "", 0, "",
       "a socks5:// proxy (only http:// proxies are supported)"},
      {"https://proxy:443", quen_http_proxy_parse::unsupported_scheme, "", 0, "",
       "a https:// proxy (only http:// proxies are supported)"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.text);
    quen_http_proxy_address a;
    EXPECT_EQ(quen_http_parse_proxy(c.text, &a), c.parse);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.authorization, c.authorization);
    EXPECT_EQ(a.shown, c.shown);
  }
  for (const char* bad : {"", "http://", "http://proxy:0", "http://proxy:65536", "http://proxy:80a",
                          "http://proxy:", "http://::1:3128", "http://[::1", "http://pro xy:1", "http://secret:word@:1", "sch eme://h:1"}) {
    SCOPED_TRACE(bad);
    quen_http_proxy_address a;
    EXPECT_EQ(quen_http_parse_proxy(bad, &a), quen_http_proxy_parse::malformed);
    EXPECT_EQ(a.shown.find("secret"), std::string::npos);
  }
}

struct NoProxyCase {
  const char* list;
  const char* host;
  int port;
  bool matches;
};

TEST(HttpNoProxy, NamesSuffixesAddressesNetworksAndPorts) {
  const NoProxyCase cases[] = {
      {"*", "anything.example", 443, true},
      {"example.com", "example.com", 80, true},
      {"example.com", "www.example.com", 80, true},
      {".example.com", "example.com", 80, true},
      {"EXAMPLE.com.", "Www.Example.COM", 80, true},
      {"example.com", "notexample.com", 80, false},
      {"example.com", "example.com.org", 80, false},
      {"www.example.com", "example.com", 80, false},
      {"other, example.com ,more", "example.com", 80, true},
      {"a,,b,", "example.com", 80, false},
      {"*.example.com", "www.example.com", 80, false},
      {"127.0.0.1", "127.0.0.1", 8080, true},
      {"127.0.0.1", "127.0.0.2", 8080, false},
      {"127.0.0.0/8", "127.4.5.6", 8080, true},
      {"10.0.0.0/8", "127.4.5.6", 8080, false},
      {"0.0.0.0/0", "192.0.2.1", 1, true},
      {"127.0.0.0/33", "127.0.0.1", 1, false},
      {"0.0.1", "127.0.0.1", 1, false},
      {"::1", "127.0.0.1", 1, false},
      {"127.0.0.1", "::1", 1, false},
      {"::1", "::1", 8080, true},
      {"[::1]", "::1", 8080, true},
      {"[::1]:8080", "::1", 8080, true},
      {"[::1]:8080", "::1", 8081, false},
      {"::1:8080", "::1", 8080, false},
      {"fd00::/8", "fd12:3456::1", 443, true},
      {"[fd00::]/8", "fd12:3456::1", 443, true},
      {"[fd00::/8]:443", "fd12:3456::1", 443, true},
      {"fd00::/8", "fe80::1", 443, false},
      {"2001:db8::/32", "2001:db8:ffff::1", 1, true},
      {"2001:db8::/33", "2001:db8:ffff::1", 1, false},
      {"2001:db8::/129", "2001:db8::", 1, false},
      {"::/0", "2001:db8::1", 1, true},
      {"::/0", "192.0.2.1", 1, false},
      {"0.0.0.0/0", "::1", 1, false},
      {"[::1", "::1", 1, false},
      {"example.com:8443", "example.com", 8443, true},
      {"example.com:8443", "example.com", 443, false},
      {"127.0.0.1:80", "127.0.0.1", 81, false},
      {"", "example.com", 80, false},
  };
  for (const NoProxyCase& c : cases) {
    EXPECT_EQ(quen_http_no_proxy_matches(c.list, c.host, c.port), c.matches ? 1 : 0)
        << "'" << c.list << "' against " << c.host << ":" << c.port;
  }
}

struct RouteCase {
  std::map<std::string, std::string> settings;
  int use_tls;
  quen_http_proxy_route route;
  const char* shown;  // of the proxy handed out; null for direct
};

TEST(HttpProxySettings, ChooseTheVariableCurlWouldForEachScheme) {
  const RouteCase cases[] = {
      {{}, 1, quen_http_proxy_route::direct, nullptr},
      {{{"https_proxy", "a:1"}}, 1, quen_http_proxy_route::proxy, "http://a:1"},
      {{{"https_proxy", "a:1"}}, 0, quen_http_proxy_route::direct, nullptr},
      {{{"HTTPS_PROXY", "b:2"}}, 1, quen_http_proxy_route::proxy, "http://b:2"},
      {{{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:2"}}, 1, quen_http_proxy_route::proxy, "http://a:1"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "b:2"}}, 1, quen_http_proxy_route::proxy, "http://b:2"},
      {{{"http_proxy", "c:3"}}, 0, quen_http_proxy_route::proxy, "http://c:3"},
      // Upper-case HTTP_PROXY may come from a request's header: never read.
      {{{"HTTP_PROXY", "d:4"}}, 0, quen_http_proxy_route::direct, nullptr},
      {{{"all_proxy", "e:5"}}, 0, quen_http_proxy_route::proxy, "http://e:5"},
      {{{"ALL_PROXY", "f:6"}}, 1, quen_http_proxy_route::proxy, "http://f:6"},
      {{{"all_proxy", "e:5"}, {"https_proxy", "a:1"}}, 1, quen_http_proxy_route::proxy, "http://a:1"},
      {{{"https_proxy", "a:1"}, {"no_proxy", "server.example"}}, 1, quen_http_proxy_route::direct, nullptr},
      {{{"https_proxy", "a:1"}, {"NO_PROXY", "*"}}, 1, quen_http_proxy_route::direct, nullptr},
      {{{"https_proxy", "a:1"}, {"no_proxy", "other"}, {"NO_PROXY", "*"}}, 1, quen_http_proxy_route::proxy,
       "http://a:1"},
      {{{"https_proxy", "socks5://a:1"}}, 1, quen_http_proxy_route::unusable,
       "a socks5:// proxy (only http:// proxies are supported)"},
  };
  for (const RouteCase& c : cases) {
    std::string described;
    for (const auto& setting : c.settings) described += setting.first + "=" + setting.second + " ";
    SCOPED_TRACE(described + (c.use_tls ? "https" : "http"));
    quen_http_proxy_settings settings;
    settings.read(lookup_in(c.settings));
    const quen_http_proxy_address* proxy = nullptr;
    EXPECT_EQ(settings.decide(c.use_tls, "server.example", 443, &proxy), c.route);
    if (c.shown) {
      ASSERT_NE(proxy, nullptr);
      EXPECT_EQ(proxy->shown, c.shown);
    } else {
      EXPECT_EQ(proxy, nullptr);
    }
  }
}

}  // namespace
