// Whole-program tests of the launcher reaching its update server over IPv6
// and through every address of a name.
//
// nginx listens on ::1 alone and the launcher reaches it through the
// address ("[::1]:PORT", "http://[::1]:PORT") and through a name whose
// first address is ::1. Or nginx listens on the second address of a name
// alone, and its first address (::1 before 127.0.0.1, or 127.0.0.1 before
// 127.0.0.2), at the same port, refuses the connection or never answers
// at all (a port whose full queue makes the kernel drop every connect,
// tests/support/dropping_port.h: a black hole of the test's own that
// changes nothing outside it): the launcher is served through the second
// address, and its log names the first and why it was left.
//
// Names are looked up in a hosts file of the test's own, which the harness
// mounts over /etc/hosts in a mount namespace of the launcher's alone
// (root only; the cases with names are skipped without it).

#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/dropping_port.h"
#include "tests/support/free_port.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;

const char kOld[] = "tessel_client_1.096";
const char kNew[] = "tessel_client_1.097";

class IpAddressesTest : public quen_test::LauncherHarness {
 protected:
  // Runs the launcher with kOld installed and expects it to fetch kNew
  // from the update server set and boot it.
  void expect_update_and_boot() {
    next_case_home({kOld});
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    ASSERT_EQ(0, wait_exit(&launcher)) << log();
    EXPECT_EQ(read_file(published(kNew)), read_file(executable(kNew))) << log();
    EXPECT_TRUE(client_booted(pid, kNew)) << log();
  }
};

TEST_F(IpAddressesTest, ReachesAServerOnIpv6AloneThroughItsAddressAndThroughAName) {
  publish({kOld, kNew});
  serve_on("::1");
  serve();
  const std::string port = std::to_string(served_port());
  struct Case {
    const char* what;
    std::string setting;
    bool name;
  };
  const Case cases[] = {
      {"the address", "[::1]:" + port, false},
      {"the address after the scheme", "http://[::1]:" + port, false},
      {"a name whose first address is ::1", "dual.test:" + port, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.name && !can_use_hosts_file()) {
      printf("skipped: %s (a hosts file of the test's own needs root)\n", c.what);
      continue;
    }
    if (c.name) use_hosts_file("::1 dual.test\n127.0.0.1 dual.test\n");
    set_update_server(c.setting);
    expect_update_and_boot();
    // ::1 answered at once: no other address was tried.
    EXPECT_FALSE(contains(log(), "Tried address")) << log();
  }
}

TEST_F(IpAddressesTest, IsServedThroughTheSecondAddressWhenTheFirstRefusesOrNeverAnswers) {
  if (!can_use_hosts_file()) GTEST_SKIP() << "a hosts file of the test's own needs root";
  publish({kOld, kNew});
  enum First { kRefuses, kNeverAnswers };
  struct Case {
    const char* what;
    const char* first;   // the name's first address, which does not serve
    const char* second;  // where nginx listens, alone
    First how;
    const char* why;  // the first address left, in the log
  };
  const Case cases[] = {
      {"::1 refuses", "::1", "127.0.0.1", kRefuses, "the connection was refused (no server listens on that port)"},
      {"::1 never answers", "::1", "127.0.0.1", kNeverAnswers,
       "no answer before address 127.0.0.1 connected, so it was closed"},
      {"127.0.0.1 refuses", "127.0.0.1", "127.0.0.2", kRefuses,
       "the connection was refused (no server listens on that port)"},
      {"127.0.0.1 never answers", "127.0.0.1", "127.0.0.2", kNeverAnswers,
       "no answer before address 127.0.0.2 connected, so it was closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    serve_on(c.second);
    serve();
    const int port = served_port();
    // The name service puts ::1 before 127.0.0.1, and 127.0.0.1 before
    // 127.0.0.2 (RFC 6724: precedence, then the longest matching prefix).
    use_hosts_file(std::string(c.first) + " second.test\n" + c.second + " second.test\n");
    set_update_server("second.test:" + std::to_string(port));
    int refusing = -1;
    std::unique_ptr<quen_test::DroppingPort> dropping;
    if (c.how == kRefuses) {
      refusing = quen_test::bind_refusing_port_at(c.first, port);
      ASSERT_LE(0, refusing) << "port " << port << " is taken on " << c.first;
    } else {
      dropping.reset(new quen_test::DroppingPort(c.first, port));
      ASSERT_EQ(port, dropping->port());
    }
    expect_update_and_boot();
    const std::string subject = "'second.test' at port " + std::to_string(port);
    EXPECT_TRUE(quen_test::in_order(log(), {"Tried address " + std::string(c.first) + " of " + subject + ": " + c.why +
                                                ".\n",
                                            "Connected to " + subject + " through address " + c.second + ".\n"}));
    EXPECT_FALSE(contains(log(), "Cannot reach the server")) << log();
    if (refusing >= 0) close(refusing);
  }
}

}  // namespace
