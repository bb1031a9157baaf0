// Whole-program tests of the launcher against an HTTPS update server.
//
// The launcher under test is tessel_launcher_test_ca: the real launcher
// built to trust, beside the system's authorities, the test authority the
// build made (tests/update_ca), as an operator's build trusts a private
// authority through UPDATE_CA_FILE. nginx serves the published tree over
// TLS with certificates the test signs with that authority, or with one
// from an authority of its own that the launcher does not trust; a
// loopback listener that never answers the greeting plays a server that
// holds the connection. A certificate names its server by its subject
// alternative names only (an address by an IP entry); the subject's common
// name never counts. Whatever the server does, the run ends and a client
// boots.

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_certificates.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::ChildProcess;
using quen_test::read_file;

class HttpsLauncherTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_program("tests/tessel_launcher_test_ca");
  }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HttpsLauncherTest, DownloadsOverHttpsOnlyFromTheServerItCanTrust) {
  quen_test::TestCertificates trusted;
  ASSERT_TRUE(trusted.adopt_authority(quen_test::built_path("tests/update_ca/ca.pem"),
                                      quen_test::built_path("tests/update_ca/ca.key")));
  ASSERT_TRUE(trusted.add_server("localhost", "DNS:localhost,IP:127.0.0.1"));
  ASSERT_TRUE(trusted.add_server("other_name", "DNS:updates.example"));
  ASSERT_TRUE(trusted.add_server("ipv6", "IP:::1"));
  ASSERT_TRUE(trusted.add_server("common_name_only", "", "localhost"));
  quen_test::TestCertificates stranger;
  ASSERT_TRUE(stranger.make("DNS:localhost,IP:127.0.0.1"));
  quen_test::LoopbackListener silent;
  publish({"tessel_client_1.096", "tessel_client_1.097"});

  enum Server { kNginx, kSilent };
  struct Case {
    const char* what;
    Server server;
    std::string cert;
    std::string key;
    const char* why;  // the refusal in the log; null: 1.097 is fetched and boots
    const char* ip = "127.0.0.1";  // where nginx listens
    const char* host = "localhost";  // the host of the setting
  };
  const Case cases[] = {
      {"certificate of the test authority for localhost", kNginx, trusted.cert_file("localhost"),
       trusted.key_file("localhost"), nullptr},
      {"certificate for another host name", kNginx, trusted.cert_file("other_name"), trusted.key_file("other_name"),
       "the server's certificate is issued for another host name (secure connection refused)"},
      {"certificate from an authority the launcher does not trust", kNginx, stranger.cert_file(),
       stranger.key_file(),
       "the server's certificate is not signed by an authority this program trusts (secure connection refused)"},
      {"listener that never completes the handshake", kSilent, "", "",
       "the secure connection was not set up in time (the TLS handshake timed out)"},
      {"certificate for the IPv6 address the setting names", kNginx, trusted.cert_file("ipv6"),
       trusted.key_file("ipv6"), nullptr, "::1", "[::1]"},
      {"certificate with localhost as its common name only", kNginx, trusted.cert_file("common_name_only"),
       trusted.key_file("common_name_only"),
       "the server's certificate is issued for another host name (secure connection refused)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case_home({"tessel_client_1.096"});
    if (c.server == kNginx) {
      serve_on(c.ip);
      serve_tls(c.cert, c.key, c.host);
    } else {
      set_update_server("https://localhost:" + std::to_string(silent.port()));
    }

    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    ASSERT_EQ(0, wait_exit(&launcher));

    const std::string port = update_server().substr(update_server().rfind(':') + 1);
    if (c.why == nullptr) {
      EXPECT_EQ(read_file(published("tessel_client_1.097")), read_file(executable("tessel_client_1.097")));
      EXPECT_TRUE(client_booted(pid, "tessel_client_1.097"));
      EXPECT_FALSE(contains(log(), "Cannot reach the server")) << log();
      continue;
    }
    EXPECT_TRUE(contains(log(), "Cannot reach the server 'localhost' at port " + port + ": " + c.why + ".\n"))
        << log();
    EXPECT_FALSE(quen_test::path_exists(executable("tessel_client_1.097")));
    EXPECT_TRUE(client_booted(pid, "tessel_client_1.096"));
  }
}

}  // namespace
