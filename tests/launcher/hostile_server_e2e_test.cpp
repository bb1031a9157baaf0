// The real launcher against hostile update servers (tests/support/
// hostile_update_servers.h: silence, a stall, a drip, endless bytes, an
// entry flood), each with a good client installed: the update run ends by
// the launcher's default limits, the log names the failed fetch, and the
// installed client boots in the launcher's place within the limit and a
// generous margin.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/canned_http_server.h"
#include "tests/support/eventually.h"
#include "tests/support/hostile_update_servers.h"
#include "tests/support/launcher_harness.h"

namespace {

using quen_test::CannedHttpServer;
using quen_test::ChildProcess;
using quen_test::HostileUpdateServer;

// Time beyond a row's limit for the start, the boot and a busy machine.
const int kMarginSeconds = 60;

class HostileServerTest : public quen_test::LauncherHarness,
                          public testing::WithParamInterface<HostileUpdateServer> {};

TEST_P(HostileServerTest, InstalledClientBootsWithinTheLimit) {
  const HostileUpdateServer& row = GetParam();
  CannedHttpServer server;
  server.set_script(std::string(quen_test::kUpdateRootPath) + "/" + quen_test::kRemoteListName, row.steps, row.end);
  set_update_server("127.0.0.1:" + std::to_string(server.port()));
  install({"tessel_client_1.095", "tessel_client_1.096"});

  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  EXPECT_TRUE(quen_test::eventually([&] { return !still_running(launcher); },
                                    (row.limit_seconds + kMarginSeconds) * 1000))
      << "the run did not end within " << row.limit_seconds + kMarginSeconds << " s";
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_TRUE(client_booted(pid, "tessel_client_1.096"));
  EXPECT_NE(std::string::npos, log().find(std::string("Error fetching update file '") + quen_test::kRemoteListName +
                                          "' from remote server, aborting update.\n"))
      << log();
  EXPECT_EQ(1u, server.requests().size()) << "one request, for the manifest";
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileServerTest, testing::ValuesIn(quen_test::hostile_update_servers()),
                         [](const testing::TestParamInfo<HostileUpdateServer>& info) { return info.param.name; });

}  // namespace
