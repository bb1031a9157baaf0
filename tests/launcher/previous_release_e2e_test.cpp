// Whole-program tests of the launcher of the previous release, the one
// players already have (tests/support/previous_release.h), against what
// today's tessel_publish signs. That launcher reads only the version 1
// signature line, which names no manifest, and asks only for the clients'
// manifest: a server, or a network in the middle, that serves it another
// signed manifest under that name must not make it install that
// manifest's files as clients, nor raise its record of accepted serials.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_manifest/update_protocol.h"
#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/previous_release.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tool_program.h"
#include "tests/support/update_test_keys.h"

namespace {

using quen_test::contains;
using quen_test::read_file;

const char kInstalled[] = "tessel_client_1.095";
const char kClient[] = "tessel_client_1.096";
const char kLauncherBuild[] = "tessel_launcher_1.097";

class PreviousReleaseTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    const std::string launcher = quen_test::previous_release_launcher();
    if (launcher.empty()) GTEST_SKIP() << quen_test::kPreviousReleaseMissing;
    set_launcher_program(launcher);
    out_ = dir().file("www") + quen_test::kUpdateRootPath;
    ASSERT_TRUE(quen_test::make_dirs(out_));
  }

  // Publishes the file name (bytes) with the real tool, signed with the
  // first test key, with options before the directories.
  void publish_signed(std::vector<std::string> options, const std::string& name, const std::string& bytes) {
    const std::string source = "source_" + name;
    dir().write(source + "/" + name, bytes);
    options.insert(options.end(), {"--key", quen_test::update_test_key("first.pem"), dir().file(source), out_});
    const quen_test::ToolRun run = quen_test::run_tool("tessel_publish", options);
    ASSERT_EQ(0, run.status) << run.output;
  }

  // Serves the bytes of a manifest under the clients' manifest's name and
  // runs the launcher to its end; returns its process id. The client that
  // booted before came back well.
  pid_t run_with(const std::string& manifest) {
    EXPECT_TRUE(quen_test::write_file(out_ + "/" + update_manifest_name, manifest));
    unlink(config("bootname.txt").c_str());
    quen_test::ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher)) << log();
    return pid;
  }

  std::string serial_record() const { return read_file(config("update_serial.txt")); }

  std::string out_;
};

// Of the two manifests the tool signs, the launcher of the previous
// release takes only the clients' for the clients': the launchers' one
// (with a serial far above the clients') is refused, installs nothing and
// leaves its record of serials alone, before and after the clients' one is
// taken.
TEST_F(PreviousReleaseTest, TakesOnlyTheClientsManifestOfWhatTheToolSigns) {
  publish_signed({"--serial", "5"}, kClient, client_program());
  publish_signed({"--launchers", "--serial", "50"}, kLauncherBuild, "a launcher build");
  const std::string clients = read_file(out_ + "/" + update_manifest_name);
  const std::string launchers = read_file(out_ + "/" + update_launcher_manifest_name);
  install({kInstalled});
  serve();
  const char kRefused[] = "The update server's manifest has a malformed signature line.";

  size_t before = log().size();
  pid_t pid = run_with(launchers);
  EXPECT_TRUE(contains(log().substr(before), kRefused)) << log().substr(before);
  EXPECT_TRUE(client_booted(pid, kInstalled)) << log();
  EXPECT_FALSE(quen_test::path_exists(executable(kLauncherBuild)));
  EXPECT_FALSE(quen_test::path_exists(config("update_serial.txt")));

  before = log().size();
  pid = run_with(clients);
  EXPECT_TRUE(contains(log().substr(before), "Manifest signature verified")) << log().substr(before);
  EXPECT_TRUE(client_booted(pid, kClient)) << log();
  EXPECT_EQ("5\n", serial_record());

  before = log().size();
  pid = run_with(launchers);
  EXPECT_TRUE(contains(log().substr(before), kRefused)) << log().substr(before);
  EXPECT_TRUE(client_booted(pid, kClient)) << log();
  EXPECT_FALSE(quen_test::path_exists(executable(kLauncherBuild)));
  EXPECT_EQ("5\n", serial_record());
}

}  // namespace
