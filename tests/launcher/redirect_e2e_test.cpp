// Whole-program test of the launcher against an update server that sends
// the manifest and a client on to a second server, nginx on another port
// serving the same published tree.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::ChildProcess;
using quen_test::read_file;

class RedirectLauncherTest : public quen_test::LauncherHarness {};

// True when part occurs anywhere in text; an empty part always counts as found.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(RedirectLauncherTest, ManifestAndClientComeFromTheServerRedirectedTo) {
  // Only 1.096 is installed, so the launcher has to fetch 1.097 and its manifest.
  publish({"tessel_client_1.096", "tessel_client_1.097"});
  install({"tessel_client_1.096"});
  quen_test::NginxServer mirror;
  ASSERT_TRUE(mirror.start(dir().file("www")));
  const std::string list = std::string(quen_test::kUpdateRootPath) + "/" + quen_test::kRemoteListName;
  const std::string client = std::string(quen_test::kUpdateRootPath) + "/tessel_client_1.097";
  // Exact-match locations on the update server: the manifest gets a 301 and the client a 302, so
  // both redirect statuses are checked against the mirror serving the same tree.
  serve("location = " + list + " { return 301 " + mirror.url(list) + "; }\n" +
        "    location = " + client + " { return 302 " + mirror.url(client) + "; }");

  ChildProcess launcher;
  start(&launcher);
  // Read before waiting: the client runs in place of the launcher, so client_booted compares the
  // recorded process id with this one.
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher));

  // Equal bytes show the launcher saved the mirror's file, not the redirect's body.
  EXPECT_EQ(read_file(published("tessel_client_1.097")), read_file(executable("tessel_client_1.097")));
  EXPECT_TRUE(client_booted(pid, "tessel_client_1.097"));
  const std::string origin = "http://" + update_server();
  EXPECT_TRUE(contains(log(), "Redirected from '" + origin + list + "' to '" + mirror.url(list) + "' (301).\n"))
      << log();
  EXPECT_TRUE(contains(log(), "Redirected from '" + origin + client + "' to '" + mirror.url(client) + "' (302).\n"))
      << log();
}

}  // namespace
