#include "launcher_core/update_server_setting.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using quen_test::LogCapture;
using quen_test::ScopedEnv;

TEST(UpdateServerSettingTest, SplitsTheEnvironmentSettingIntoHostPortAndScheme) {
  struct Case {
    const char* setting;
    // 1 means accepted and 0 means refused; host, port and use_tls are checked only for accepted
    // cases.
    int result;
    const char* host;
    int port;
    int use_tls;
    const char* logged;  // part of the error message, for refused settings
  } cases[] = {
      {"updates.example.org", 1, "updates.example.org", 80, 0, nullptr},
      {"127.0.0.1:8080", 1, "127.0.0.1", 8080, 0, nullptr},
      {"host:80", 1, "host", 80, 0, nullptr},
      {"host:1", 1, "host", 1, 0, nullptr},
      {"host:65535", 1, "host", 65535, 0, nullptr},
      {"host:0080", 1, "host", 80, 0, nullptr},
      {"my_host-2.example", 1, "my_host-2.example", 80, 0, nullptr},
      {"http://updates.example.org", 1, "updates.example.org", 80, 0, nullptr},
      {"http://updates.example.org:8080", 1, "updates.example.org", 8080, 0, nullptr},
      {"https://updates.example.org", 1, "updates.example.org", 443, 1, nullptr},
      {"https://127.0.0.1:8443", 1, "127.0.0.1", 8443, 1, nullptr},
      {"HTTPS://updates.example.org:443", 1, "updates.example.org", 443, 1, nullptr},
      {"Http://h:80", 1, "h", 80, 0, nullptr},
      {"host:0", 0, "", 0, 0, "has a bad port"},
      {"host:65536", 0, "", 0, 0, "has a bad port"},
      {"host:99999999999", 0, "", 0, 0, "has a bad port"},
      {"host:", 0, "", 0, 0, "has a bad port"},
      {"host:http", 0, "", 0, 0, "has a bad port"},
      {"host:80x", 0, "", 0, 0, "has a bad port"},
      {"host:80 ", 0, "", 0, 0, "has a bad port"},
      {"host:+80", 0, "", 0, 0, "has a bad port"},
      {"host:-1", 0, "", 0, 0, "has a bad port"},
      {"host:80:81", 0, "", 0, 0, "has a bad port"},
      {"https://h:0", 0, "", 0, 0, "has a bad port"},
      {":8080", 0, "", 0, 0, "has no host"},
      {"https://", 0, "", 0, 0, "has no host"},
      {"https://:443", 0, "", 0, 0, "has no host"},
      {"ftp://updates.example.org", 0, "", 0, 0, "has a scheme other than http:// or https://"},
      {"https://http://h", 0, "", 0, 0, "has a scheme other than http:// or https://"},
      {"https:/h", 0, "", 0, 0, "has a path, which the setting does not accept"},
      {"updates.example.org/downloads", 0, "", 0, 0, "has a path, which the setting does not accept"},
      {"127.0.0.1:8080/", 0, "", 0, 0, "has a path, which the setting does not accept"},
      {"https://updates.example.org/", 1, "updates.example.org", 443, 1, nullptr},
      {"http://[::1]:8080/", 1, "::1", 8080, 0, nullptr},
      {"https://updates.example.org//", 0, "", 0, 0, "has a path, which the setting does not accept"},
      {"https://updates.example.org/downloads/", 0, "", 0, 0, "has a path, which the setting does not accept"},
      {"bad host:8080", 0, "", 0, 0, "has a blank or a control character"},
      {"host\r\nX-Injected: 1", 0, "", 0, 0, "has a blank or a control character"},
      {"https://user@h", 0, "", 0, 0, "has a character in its host that a host name cannot hold"},
      {"[::1]:8080", 1, "::1", 8080, 0, nullptr},
      {"https://[2001:db8::1]", 1, "2001:db8::1", 443, 1, nullptr},
      {"[fe80::1%25eth0]:8080", 0, "", 0, 0,
       "has a zone index (the part from '%') in its IPv6 address, which the setting does not accept"},
      {"[127.0.0.1]:8080", 0, "", 0, 0, "has brackets around something other than an IPv6 address"},
      {"::1", 0, "", 0, 0, "has an IPv6 address without brackets (write it as [2001:db8::1]"},
      {"h\xc3\xa9te", 0, "", 0, 0, "has a character in its host that a host name cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", c.setting);
    LogCapture log;
    // The vector starts with one "stale" entry, so the size check proves the call replaces its
    // contents rather than appending, and empties it on refusal.
    std::vector<update_server_address> servers(1);
    servers[0].host = "stale";
    EXPECT_EQ(c.result, get_update_server_addresses(&servers));
    // ASSERT rather than EXPECT, so servers[0] is never read when the size is wrong.
    ASSERT_EQ(c.result ? 1u : 0u, servers.size());
    if (c.result) {
      EXPECT_EQ(c.host, servers[0].host);
      EXPECT_EQ(c.port, servers[0].port);
      EXPECT_EQ(c.use_tls, servers[0].use_tls);
    }
    if (c.logged) {
      // The message names the function, the quoted setting and the variable, then the reason. find
      // is used so that text after the reason, such as the rest of the IPv6 hint, need not match.
      EXPECT_NE(std::string::npos, log.text().find("Error in get_update_server_addresses(), update server setting '" +
                                                   std::string(c.setting) + "' (VELDMARCH_UPDATE_SERVER) " +
                                                   c.logged))
          << log.text();
    } else {
      // An accepted setting must log nothing at all.
      EXPECT_EQ("", log.text());
    }
  }
}

// Mirrors: every address by the rules above, in the order given; one bad
// address refuses the whole setting.
TEST(UpdateServerSettingTest, ListsMirrorsInOrderSeparatedByCommas) {
  struct Case {
    const char* setting;
    const char* servers;  // their canonical texts, blank-separated; null: refused
    const char* logged;
  } cases[] = {
      {"a.example.org,b.example.org:8080", "a.example.org b.example.org:8080", nullptr},
      {"a, https://b:8443,  HTTP://c:80", "a https://b:8443 c", nullptr},
      {"https://a,https://a", "https://a https://a", nullptr},
      {"[::1]:8080, https://[2001:db8::1]:443", "[::1]:8080 https://[2001:db8::1]", nullptr},
      {"a,,b", nullptr, "has an empty address"},
      {"a,", nullptr, "has an empty address"},
      {",a", nullptr, "has an empty address"},
      {"a ,b", nullptr, "has a blank or a control character"},
      {"a b", nullptr, "has a blank or a control character"},
      {"a,b:0", nullptr, "has a bad port"},
      {"a,ftp://b", nullptr, "has a scheme other than http:// or https://"},
      {"a,b/path", nullptr, "has a path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", c.setting);
    LogCapture log;
    std::vector<update_server_address> servers;
    // The vector starts empty; 1 comes back only when every comma-separated address passes.
    EXPECT_EQ(c.servers ? 1 : 0, get_update_server_addresses(&servers));
    std::string texts;
    for (const update_server_address& server : servers) {
      Buffer text;
      update_server_text(server.host.c_str(), server.port, server.use_tls, &text);
      texts += (texts.empty() ? "" : " ") + std::string(text.text);
    }
    // A refused setting must leave no addresses, not even those parsed before the bad one.
    EXPECT_EQ(c.servers ? c.servers : "", texts);
    if (c.logged) {
      EXPECT_NE(std::string::npos, log.text().find(c.logged)) << log.text();
    }
  }
}

// 255 characters is the limit: a 255-character host with a port is kept whole, and a 256-character
// host is refused with a length message.
TEST(UpdateServerSettingTest, HostLengthIsLimitedToThatOfAHostName) {
  std::string longest(255, 'h');
  std::string too_long(256, 'h');
  std::vector<update_server_address> servers;
  {
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", (longest + ":81").c_str());
    EXPECT_EQ(1, get_update_server_addresses(&servers));
    ASSERT_EQ(1u, servers.size());
    EXPECT_EQ(longest, servers[0].host);
  }
  {
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", too_long.c_str());
    LogCapture log;
    EXPECT_EQ(0, get_update_server_addresses(&servers));
    EXPECT_NE(std::string::npos, log.text().find("longer than 255 characters")) << log.text();
  }
}

// An unset and an empty variable alike leave the build's default in force.
TEST(UpdateServerSettingTest, WithoutTheEnvironmentVariableTheBuildDefaultIsUsedAndValid) {
  // A null value stands for an unset variable and "" for an empty one; both must yield exactly one
  // valid address and no log text.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", value);
    LogCapture log;
    std::vector<update_server_address> servers;
    // ASSERT, so the default is compared only against an address that actually parsed.
    ASSERT_EQ(1, get_update_server_addresses(&servers)) << log.text();
    EXPECT_EQ("", log.text());
    ASSERT_EQ(1u, servers.size());
    Buffer expected;
    update_server_text(servers[0].host.c_str(), servers[0].port, servers[0].use_tls, &expected);
    // The default round-trips through the canonical text, up to a default
    // port written out and a scheme that names plain HTTP.
    std::string setting = update_server_default_setting;
    std::string canonical = expected.text;
    EXPECT_TRUE(setting == canonical || setting == canonical + (servers[0].use_tls ? ":443" : ":80") ||
                setting == "http://" + canonical)
        << setting;
  }
}

TEST(UpdateServerSettingTest, TextNamesTheSchemeAndAPortOtherThanItsDefault) {
  struct Case {
    const char* host;
    int port;
    int use_tls;
    const char* text;
  } cases[] = {
      {"updates.example.org", 80, 0, "updates.example.org"},
      {"127.0.0.1", 8080, 0, "127.0.0.1:8080"},
      {"h", 443, 0, "h:443"},
      {"h", 443, 1, "https://h"},
      {"h", 80, 1, "https://h:80"},
      {"h", 65535, 1, "https://h:65535"},
  };
  for (const Case& c : cases) {
    Buffer out;
    // The buffer already holds "stale", so the exact match shows that update_server_text replaces
    // the buffer's content instead of appending to it.
    out.append("stale");
    update_server_text(c.host, c.port, c.use_tls, &out);
    EXPECT_STREQ(c.text, out.text);
  }
}

}  // namespace
