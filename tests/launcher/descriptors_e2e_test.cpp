// Whole-program tests of what the launcher passes on to the programs it
// becomes: a client it boots and a launcher build it hands over to get
// standard input, output and error and nothing else of the launcher's (its
// log, its lock, sockets, the window toolkit's connections, the files it
// checked), except that a script gets the one read-only descriptor of its
// own file that its interpreter reads it through. The recording client
// lists the descriptors it was started with (TESSEL_CLIENT_DESCRIPTORS).

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_build_paths.h"
#include "quen_manifest/update_protocol.h"
#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::ChildProcess;
using quen_test::read_file;

const char kClient[] = "tessel_client_1.096";
// Newer than the launcher that hands over (tessel_launcher_1.096).
const char kNewerBuild[] = "tessel_launcher_1.097";

// One descriptor a program was started with.
struct Descriptor {
  int fd;
  std::string access;  // r, w or rw
  std::string target;  // what /proc/self/fd/N names
};

class DescriptorsTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_env("TESSEL_CLIENT_DESCRIPTORS", listing_path());
  }

  std::string listing_path() const { return dir().file("descriptors.txt"); }

  // The descriptors the recording client listed.
  std::vector<Descriptor> received() const {
    std::vector<Descriptor> held;
    std::istringstream lines(read_file(listing_path()));
    Descriptor d;
    while (lines >> d.fd >> d.access && std::getline(lines, d.target)) {
      d.target.erase(0, 1);
      held.push_back(d);
    }
    return held;
  }

  // What the recording client listed, for failure messages, and the
  // numbers of the descriptors it received.
  std::string listing() const { return read_file(listing_path()); }
  std::vector<int> numbers() const {
    std::vector<int> fds;
    for (const Descriptor& d : received()) fds.push_back(d.fd);
    return fds;
  }
};

const std::vector<int> kStandardThree = {0, 1, 2};

// A compiled client boots after an update run (which failed to reach its
// server) with the window shown: it gets the standard three alone.
TEST_F(DescriptorsTest, ACompiledClientReceivesOnlyTheStandardThree) {
  install({kClient});
  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher)) << log();
  ASSERT_TRUE(client_booted(pid, kClient)) << log();
  EXPECT_EQ(kStandardThree, numbers()) << listing();
}

// A script runs through /dev/fd/N: it gets that one read-only descriptor
// of its own file besides the standard three (what its interpreter passes
// on, seen by the recording client it becomes).
TEST_F(DescriptorsTest, AScriptClientReceivesItsOwnFileReadOnlyBesides) {
  const std::string script = "#!/bin/sh\nexec '" + quen_test::built_path("tests/recording_client") + "' \"$@\"\n";
  install_program(script, {kClient});
  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher)) << log();
  // The script passes its arguments on; its own name is the interpreter's.
  const quen_test::ClientRecord record = client_record();
  ASSERT_EQ(pid, record.pid) << log();
  ASSERT_EQ(3u, record.argv.size());
  EXPECT_EQ("-l", record.argv[1]);
  const std::vector<Descriptor> held = received();
  ASSERT_EQ(4u, held.size()) << listing();
  for (size_t i = 0; i < kStandardThree.size(); ++i) EXPECT_EQ(kStandardThree[i], held[i].fd) << listing();
  EXPECT_EQ("r", held[3].access) << listing();
  EXPECT_EQ(executable(kClient), held[3].target) << listing();
}

// The hand-over at start: a downloaded launcher build (here the recording
// client under a build's name) gets the standard three alone, although the
// launcher's log is open by then. Only a launcher built with keys hands
// over: the one of version 1.096 trusting the first test key.
TEST_F(DescriptorsTest, AHandedOverBuildReceivesOnlyTheStandardThree) {
  set_launcher_program("tests/tessel_launcher_v1_096");
  const std::string program = client_program();
  const std::string config_dir = config("");
  ASSERT_TRUE(quen_test::make_dirs(launcher_build_folder(config_dir.c_str(), kNewerBuild)));
  for (const std::string& folder : {launcher_builds_folder(config_dir.c_str()),
                                    launcher_build_folder(config_dir.c_str(), kNewerBuild)}) {
    ASSERT_EQ(0, chmod(folder.c_str(), 0700));
  }
  ASSERT_TRUE(quen_test::write_file(launcher_build_file(config_dir.c_str(), kNewerBuild, kNewerBuild), program));
  ASSERT_TRUE(quen_test::write_file(
      launcher_build_file(config_dir.c_str(), kNewerBuild, update_local_manifest_name),
      quen_test::sha256_hex(program) + " " + std::to_string(program.size()) + " " + kNewerBuild + "\n"));
  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher)) << log();
  ASSERT_EQ(pid, client_record().pid) << log();
  EXPECT_TRUE(quen_test::contains(log(), "Handing over to launcher 'tessel_launcher_1.097'.")) << log();
  EXPECT_EQ(kStandardThree, numbers()) << listing();
}

}  // namespace
