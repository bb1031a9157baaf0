#include "launcher_core/update_server_setting.h"

#include <string>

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
      {"https://updates.example.org/", 0, "", 0, 0, "has a path, which the setting does not accept"},
      {"bad host:8080", 0, "", 0, 0, "has a blank or a control character"},
      {"host\r\nX-Injected: 1", 0, "", 0, 0, "has a blank or a control character"},
      {"https://user@h", 0, "", 0, 0, "has a character in its host that a host name cannot hold"},
      {"[::1]:443", 0, "", 0, 0, "has a character in its host that a host name cannot hold"},
      {"h\xc3\xa9te", 0, "", 0, 0, "has a character in its host that a host name cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", c.setting);
    LogCapture log;
    Buffer host;
    host.append("stale");
    int port = -1;
    int use_tls = -1;
    EXPECT_EQ(c.result, get_update_server_address(&host, &port, &use_tls));
    EXPECT_STREQ(c.host, host.text);
    EXPECT_EQ(c.port, port);
    EXPECT_EQ(c.use_tls, use_tls);
    if (c.logged) {
      EXPECT_NE(std::string::npos, log.text().find("Error in get_update_server_address(), update server setting '" +
                                                   std::string(c.setting) + "' (VELDMARCH_UPDATE_SERVER) " +
                                                   c.logged))
          << log.text();
    } else {
      EXPECT_EQ("", log.text());
    }
  }
}

TEST(UpdateServerSettingTest, HostLengthIsLimitedToThatOfAHostName) {
  std::string longest(255, 'h');
  std::string too_long(256, 'h');
  Buffer host;
  int port = 0;
  int use_tls = 0;
  {
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", (longest + ":81").c_str());
    EXPECT_EQ(1, get_update_server_address(&host, &port, &use_tls));
    EXPECT_EQ(longest, host.text);
  }
  {
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", too_long.c_str());
    LogCapture log;
    EXPECT_EQ(0, get_update_server_address(&host, &port, &use_tls));
    EXPECT_NE(std::string::npos, log.text().find("longer than 255 characters")) << log.text();
  }
}

// An unset and an empty variable alike leave the build's default in force.
TEST(UpdateServerSettingTest, WithoutTheEnvironmentVariableTheBuildDefaultIsUsedAndValid) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", value);
    LogCapture log;
    Buffer host;
    int port = 0;
    int use_tls = 0;
    ASSERT_EQ(1, get_update_server_address(&host, &port, &use_tls)) << log.text();
    EXPECT_EQ("", log.text());
    Buffer expected;
    update_server_text(host.text, port, use_tls, &expected);
    // The default round-trips through the canonical text, up to a default
    // port written out and a scheme that names plain HTTP.
    std::string setting = update_server_default_setting;
    std::string canonical = expected.text;
    EXPECT_TRUE(setting == canonical || setting == canonical + (use_tls ? ":443" : ":80") ||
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
    out.append("stale");
    update_server_text(c.host, c.port, c.use_tls, &out);
    EXPECT_STREQ(c.text, out.text);
  }
}

}  // namespace
