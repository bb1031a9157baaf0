/*
 * Tests how the VELDMARCH_UPDATE_SERVER setting is split into host and port, what is used when the
 * variable is unset or empty, and the Host header form of a host and port. Each case sets the
 * variable for its own scope and captures the log, so a refused setting is judged by its return
 * value, its reset outputs and the text of its error line, and an accepted one must log nothing at
 * all.
 */
#include "launcher/update_server_setting.h"

#include <string>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using quen_test::LogCapture;
using quen_test::ScopedEnv;

TEST(UpdateServerSettingTest, SplitsTheEnvironmentSettingIntoHostAndPort) {
  struct Case {
    const char* setting;
    int result;
    const char* host;
    int port;
    // Null marks an accepted setting, for which the log must stay empty; a refused setting expects
    // result 0, an empty host and port 0.
    const char* logged;  // part of the error message, for refused settings
  } cases[] = {
      {"updates.example.org", 1, "updates.example.org", 80, nullptr},
      {"127.0.0.1:8080", 1, "127.0.0.1", 8080, nullptr},
      {"host:80", 1, "host", 80, nullptr},
      {"host:1", 1, "host", 1, nullptr},
      {"host:65535", 1, "host", 65535, nullptr},
      {"host:0080", 1, "host", 80, nullptr},
      {"host:0", 0, "", 0, "has a bad port"},
      {"host:65536", 0, "", 0, "has a bad port"},
      {"host:99999999999", 0, "", 0, "has a bad port"},
      {"host:", 0, "", 0, "has a bad port"},
      {"host:http", 0, "", 0, "has a bad port"},
      {"host:80x", 0, "", 0, "has a bad port"},
      {"host:80 ", 0, "", 0, "has a bad port"},
      {"host:+80", 0, "", 0, "has a bad port"},
      {"host:-1", 0, "", 0, "has a bad port"},
      {"host:80:81", 0, "", 0, "has a bad port"},
      {":8080", 0, "", 0, "has no host"},
      {"http://updates.example.org", 0, "", 0, "has a scheme, which the setting does not accept yet"},
      {"HTTPS://updates.example.org:443", 0, "", 0, "has a scheme, which the setting does not accept yet"},
      {"ftp://updates.example.org", 0, "", 0, "has a scheme, which the setting does not accept (give"},
      {"updates.example.org/downloads", 0, "", 0, "has a path, which the setting does not accept"},
      {"127.0.0.1:8080/", 0, "", 0, "has a path, which the setting does not accept"},
      {"bad host:8080", 0, "", 0, "has a blank or a control character"},
      {"host\r\nX-Injected: 1", 0, "", 0, "has a blank or a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", c.setting);
    LogCapture log;
    // The host starts as "stale" and the port as -1, so a refusal must reset both outputs to ""
    // and 0 rather than leave them as they were.
    Buffer host;
    host.append("stale");
    int port = -1;
    // The result is 1 for an accepted setting and 0 for a refused one.
    EXPECT_EQ(c.result, get_update_server_address(&host, &port));
    EXPECT_STREQ(c.host, host.text);
    EXPECT_EQ(c.port, port);
    if (c.logged) {
      // The line must hold the function's name, the setting in quotes, the variable's name and
      // then the case's fragment; find() lets other log text come before or after it.
      EXPECT_NE(std::string::npos, log.text().find("Error in get_update_server_address(), update server setting '" +
                                                   std::string(c.setting) + "' (VELDMARCH_UPDATE_SERVER) " +
                                                   c.logged))
          << log.text();
    } else {
      // An accepted setting, even one with a leading-zero port such as "0080", must write nothing
      // to the log.
      EXPECT_EQ("", log.text());
    }
  }
}

TEST(UpdateServerSettingTest, HostLengthIsLimitedToThatOfAHostName) {
  // 255 characters is the longest host that is accepted; 256 is refused.
  std::string longest(255, 'h');
  std::string too_long(256, 'h');
  Buffer host;
  int port = 0;
  {
    // The port suffix is not counted in the limit: 255 h's plus ":81" is accepted and the host
    // holds exactly the 255 h's.
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", (longest + ":81").c_str());
    EXPECT_EQ(1, get_update_server_address(&host, &port));
    EXPECT_EQ(longest, host.text);
  }
  {
    // A 256-character host with no port at all is refused, so the limit applies to the host
    // itself.
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", too_long.c_str());
    LogCapture log;
    EXPECT_EQ(0, get_update_server_address(&host, &port));
    EXPECT_NE(std::string::npos, log.text().find("longer than 255 characters")) << log.text();
  }
}

// An unset and an empty variable alike leave the build's default in force.
TEST(UpdateServerSettingTest, WithoutTheEnvironmentVariableTheBuildDefaultIsUsedAndValid) {
  // nullptr leaves the variable unset and "" sets it empty; both cases must behave alike.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(value ? "empty" : "unset");
    ScopedEnv env("VELDMARCH_UPDATE_SERVER", value);
    LogCapture log;
    Buffer host;
    int port = 0;
    ASSERT_EQ(1, get_update_server_address(&host, &port)) << log.text();
    EXPECT_EQ("", log.text());
    Buffer expected;
    update_server_host_header(host.text, port, &expected);
    // The default round-trips through the Host header form, which is how
    // "host" and "host:port" are written.
    std::string setting = update_server_default_setting;
    // Port 80 is left out of the header, so a default written with an explicit ":80" is accepted
    // as well.
    EXPECT_TRUE(setting == expected.text || setting == std::string(host.text) + ":80") << setting;
  }
}

TEST(UpdateServerSettingTest, HostHeaderNamesThePortUnlessItIs80) {
  struct Case {
    const char* host;
    int port;
    const char* header;
  } cases[] = {
      {"updates.example.org", 80, "updates.example.org"},
      {"127.0.0.1", 8080, "127.0.0.1:8080"},
      {"h", 443, "h:443"},
      {"h", 65535, "h:65535"},
  };
  for (const Case& c : cases) {
    Buffer out;
    // Starting from "stale" shows the header replaces what the buffer held rather than adding to
    // it.
    out.append("stale");
    update_server_host_header(c.host, c.port, &out);
    EXPECT_STREQ(c.header, out.text);
  }
}

}  // namespace
