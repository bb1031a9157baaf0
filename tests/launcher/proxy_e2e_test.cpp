// Whole-program tests of the launcher behind a proxy: tinyproxy from Debian
// between the launcher and nginx, named by the settings a player's system
// gives every program (http_proxy, https_proxy, no_proxy). Plain HTTP goes
// to the proxy as whole addresses; HTTPS goes through a tunnel (CONNECT)
// to nginx with TLS, whose certificate the launcher checks as on a direct
// connection; an address no_proxy names goes past the proxy. Servers and
// the proxy may be IPv6 addresses.

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tinyproxy_server.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;

class ProxyLauncherTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    // Trusts the test authority, as the HTTPS case needs.
    set_launcher_program("tests/tessel_launcher_test_ca");
    ASSERT_TRUE(proxy_.start());
  }

  quen_test::TinyproxyServer proxy_;
};

TEST_F(ProxyLauncherTest, UpdatesThroughTheProxyOverHttpAndHttpsUnlessNoProxyNamesTheServer) {
  quen_test::TestCertificates trusted;
  ASSERT_TRUE(trusted.adopt_authority(quen_test::built_path("tests/update_ca/ca.pem"),
                                      quen_test::built_path("tests/update_ca/ca.key")));
  ASSERT_TRUE(trusted.add_server("localhost", "DNS:localhost,IP:127.0.0.1"));
  ASSERT_TRUE(trusted.add_server("ipv6", "IP:::1"));
  quen_test::TinyproxyServer ipv6_proxy;
  ipv6_proxy.listen_on("::1");
  ASSERT_TRUE(ipv6_proxy.start());
  publish({"tessel_client_1.096", "tessel_client_1.097"});
  struct Case {
    const char* what;
    bool tls;
    const char* proxy_setting;
    const char* no_proxy;
    bool through_proxy;
    bool ipv6 = false;  // server and proxy on ::1
  };
  const Case cases[] = {
      {"plain HTTP", false, "http_proxy", "", true},
      {"HTTPS through a tunnel", true, "https_proxy", "", true},
      {"plain HTTP, the server named by no_proxy", false, "http_proxy", "example.org, 127.0.0.1", false},
      {"HTTPS, the server named by no_proxy", true, "HTTPS_PROXY", "localhost", false},
      {"plain HTTP over IPv6", false, "http_proxy", "", true, true},
      {"HTTPS over IPv6 through a tunnel", true, "https_proxy", "", true, true},
      {"plain HTTP over IPv6, the server's network named by no_proxy", false, "http_proxy", "fd00::/8, ::1/128",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case_home({"tessel_client_1.096"});
    const quen_test::TinyproxyServer& proxy = c.ipv6 ? ipv6_proxy : proxy_;
    serve_on(c.ipv6 ? "::1" : "127.0.0.1");
    const std::string host = c.ipv6 ? "[::1]" : c.tls ? "localhost" : "127.0.0.1";
    if (c.tls) {
      const std::string name = c.ipv6 ? "ipv6" : "localhost";
      serve_tls(trusted.cert_file(name), trusted.key_file(name), host);
    } else {
      serve();
    }
    set_launcher_env(c.proxy_setting, proxy.url());
    set_launcher_env("no_proxy", c.no_proxy);
    const std::string proxy_log_before = proxy.log();

    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    ASSERT_EQ(0, wait_exit(&launcher)) << log();
    EXPECT_EQ(read_file(published("tessel_client_1.097")), read_file(executable("tessel_client_1.097")));
    EXPECT_TRUE(client_booted(pid, "tessel_client_1.097")) << log();

    const std::string port = update_server().substr(update_server().rfind(':') + 1);
    const std::string seen = proxy.log().substr(proxy_log_before.size());
    const std::string asked = c.tls ? "CONNECT " + host + ":" + port
                                    : "GET http://" + host + ":" + port + quen_test::kUpdateRootPath + "/" +
                                          quen_test::kRemoteListName;
    EXPECT_EQ(c.through_proxy, contains(seen, asked)) << seen;
    if (!c.tls && c.through_proxy) {
      EXPECT_TRUE(contains(seen, "GET http://" + host + ":" + port + quen_test::kUpdateRootPath +
                                     "/tessel_client_1.097"))
          << seen;
    }
  }
}

}  // namespace
