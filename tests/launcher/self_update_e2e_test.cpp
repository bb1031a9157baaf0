// Whole-program tests of the launcher updating itself: real launcher builds
// of two versions made by this build (tessel_launcher_v1_096, trusting the
// first test key, as the player installed it; tessel_launcher_v1_097,
// trusting the first and the second), published with the real
// tessel_publish --launchers beside a signed client and served by nginx.
// The installed build fetches the newer one, the next start hands over to
// it and it boots the client; a newer build that crashes at start is set
// aside after two tries; launcher manifests signed with another key,
// altered or replayed are refused; the key is changed through the new
// build; a full disk during its download leaves the installed build
// running.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_trial_record.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "tests/support/child_process.h"
#include "tests/support/gzip_text.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;

const char kClient[] = "tessel_client_1.096";
const char kNextClient[] = "tessel_client_1.097";
const char kInstalled[] = "tests/tessel_launcher_v1_096";
const char kNewBuild[] = "tessel_launcher_1.097";
const char kNewVersion[] = "1.097";

// A launcher build that crashes as soon as it starts.
const char kCrashingBuild[] = "#!/bin/sh\nkill -SEGV $$\n";

class SelfUpdateTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_program(kInstalled);
    out_ = dir().file("www") + quen_test::kUpdateRootPath;
    ASSERT_TRUE(quen_test::make_dirs(out_));
    publish_signed(false, {{kClient, client_program()}}, "first.pem");
  }

  static std::string build_bytes(const char* target) { return read_file(quen_test::built_path(target)); }

  // The launcher's folder of the downloaded build name, and the build.
  std::string build_folder(const std::string& name) const {
    return launcher_build_folder(config("").c_str(), name);
  }
  std::string build_file(const std::string& name) const {
    return launcher_build_file(config("").c_str(), name, name.c_str());
  }

  // The trial record of the build name; a test failure when it cannot be read.
  launcher_trial_record trial(const std::string& name) const {
    launcher_trial_record record;
    EXPECT_EQ(launcher_trial_read_result::ok,
              launcher_trial_record_read(launcher_build_file(config("").c_str(), name, launcher_trial_record_name).c_str(),
                                         &record));
    return record;
  }

  // One start of the launcher to its end; returns its exit status. The
  // client that booted before came back well (it would clear the
  // crash-detect file).
  int start_once(pid_t* pid) {
    unlink(config("bootname.txt").c_str());
    ChildProcess launcher;
    start(&launcher);
    *pid = launcher.pid();
    return wait_exit(&launcher);
  }

  // Whether the recording client ran as name in place of process pid,
  // started by the launcher of version.
  testing::AssertionResult booted_by(pid_t pid, const std::string& name, const std::string& version) const {
    const quen_test::ClientRecord record = client_record();
    const std::vector<std::string> argv = {name, "-l", version};
    if (record.pid == pid && record.argv == argv) return testing::AssertionSuccess();
    std::string got;
    for (const std::string& arg : record.argv) got += " " + arg;
    return testing::AssertionFailure() << "client record: pid " << record.pid << " (launcher " << pid << "), argv"
                                       << got;
  }

  std::string out_;
};

// The installed build fetches the newer one and boots the client; the next
// start hands over to the newer build, which opens its window, runs its
// update and boots the client with its own version, and is trusted.
TEST_F(SelfUpdateTest, TheOldLauncherFetchesTheNewOneWhichRunsAtTheNextStart) {
  publish_signed(true, {{kNewBuild, build_bytes("tests/tessel_launcher_v1_097")}}, "first.pem");
  serve();
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(contains(log(), "Newer launcher tessel_launcher_1.097 downloaded: it runs at the next start.")) << log();
  EXPECT_EQ(build_bytes("tests/tessel_launcher_v1_097"), read_file(build_file(kNewBuild)));
  struct stat info;
  ASSERT_EQ(0, lstat(build_folder(kNewBuild).c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);

  const size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, kNewVersion));
  const std::string second = log().substr(before);
  EXPECT_TRUE(contains(second, "Handing over to launcher 'tessel_launcher_1.097'.")) << second;
  const launcher_trial_record record = trial(kNewBuild);
  EXPECT_TRUE(record.trusted);
  EXPECT_EQ(1, record.tries);
}

// A newer build that crashes at start is tried twice, then set aside: the
// installed build runs and boots the client, and says why in its log.
TEST_F(SelfUpdateTest, ANewLauncherThatCrashesIsSetAsideAfterTwoTries) {
  publish_signed(true, {{kNewBuild, kCrashingBuild}}, "first.pem");
  serve();
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  ASSERT_EQ(kCrashingBuild, read_file(build_file(kNewBuild)));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    unlink(record_path().c_str());
    unlink(config("bootname.txt").c_str());
    ChildProcess launcher;
    start(&launcher);
    EXPECT_EQ(128 + SIGSEGV, wait_exit(&launcher));
    EXPECT_EQ(0, client_record().pid);
    EXPECT_EQ(attempt, trial(kNewBuild).tries);
  }
  const size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  const std::string fourth = log().substr(before);
  EXPECT_FALSE(contains(fourth, "Handing over")) << fourth;
  EXPECT_TRUE(contains(fourth, "'tessel_launcher_1.097'")) << fourth;
  EXPECT_TRUE(contains(fourth, "set aside")) << fourth;
  EXPECT_FALSE(trial(kNewBuild).trusted);
}

// Launcher manifests the installed build must not believe: nothing is
// downloaded and the client boots all the same. The cases follow one
// another in one HOME: serial 2 is accepted (it lists nothing newer), then
// the older serial 1, which lists the new build, is replayed.
TEST_F(SelfUpdateTest, ForgedOrReplayedLauncherManifestsAreRefused) {
  std::string output;
  const std::string other_key = dir().file("other.pem");
  ASSERT_EQ(0, quen_test::run_command({"openssl", "genpkey", "-algorithm", "ed25519", "-out", other_key}, &output, true))
      << output;
  const std::string manifest = out_ + "/" + update_launcher_manifest_name;
  const std::string new_build = build_bytes("tests/tessel_launcher_v1_097");
  serve();

  // Signed with a key the installed build does not trust.
  publish_signed(true, {{kNewBuild, new_build}}, other_key);
  pid_t pid = 0;
  size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(contains(log().substr(before), manifest_signature_sentence(MANIFEST_SIGNATURE_UNKNOWN_KEY))) << log().substr(before);
  EXPECT_FALSE(quen_test::path_exists(build_folder(kNewBuild)));

  // Signed with the trusted key, then altered: the entry points at other bytes.
  publish_signed(true, {{kNewBuild, new_build}}, "first.pem");
  const std::string genuine = read_file(manifest);
  std::string altered;
  ASSERT_EQ(0, quen_test::run_command({"gzip", "-dc", manifest}, &altered));
  const size_t at = altered.rfind(kNewBuild);
  ASSERT_NE(std::string::npos, at);
  altered.replace(at, std::string(kNewBuild).size(), "tessel_launcher_1.099");
  dir().write("altered.gz", quen_test::compress_text(altered));
  ASSERT_EQ(0, rename(dir().file("altered.gz").c_str(), manifest.c_str()));
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(contains(log().substr(before), manifest_signature_sentence(MANIFEST_SIGNATURE_BAD_SIGNATURE))) << log().substr(before);
  EXPECT_FALSE(quen_test::path_exists(build_folder(kNewBuild)));

  // A newer publication (nothing newer than the installed build) is taken,
  // then the older one that lists the new build is replayed.
  publish_signed(true, {{"tessel_launcher_1.096", build_bytes(kInstalled)}}, "first.pem");
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(contains(log().substr(before), "Manifest signature verified")) << log().substr(before);
  dir().write("replayed.gz", genuine);
  ASSERT_EQ(0, rename(dir().file("replayed.gz").c_str(), manifest.c_str()));
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(contains(log().substr(before), manifest_signature_sentence(MANIFEST_SIGNATURE_ROLLED_BACK))) << log().substr(before);
  EXPECT_FALSE(quen_test::path_exists(build_folder(kNewBuild)));
}

// Keys change without a manual download: the installed build trusts only
// the first key; the build it fetches trusts both; once that build is
// trusted, the operator signs with the second key and the client it
// publishes then reaches the player.
TEST_F(SelfUpdateTest, TheKeyChangesThroughTheNewLauncher) {
  publish_signed(true, {{kNewBuild, build_bytes("tests/tessel_launcher_v1_097")}}, "first.pem");
  serve();
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, kNewVersion));
  ASSERT_TRUE(trial(kNewBuild).trusted);

  publish_signed(false, {{kNextClient, client_program()}}, "second.pem");
  publish_signed(true, {{kNewBuild, build_bytes("tests/tessel_launcher_v1_097")}}, "second.pem");
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kNextClient, kNewVersion));
}

// A disk too small for the new build: its download fails, nothing of it
// is left to hand over to, and the installed build runs at the next start.
TEST_F(SelfUpdateTest, AFullDiskDuringTheDownloadLeavesTheCurrentLauncherRunning) {
  publish_signed(true, {{kNewBuild, build_bytes("tests/tessel_launcher_v1_097")}}, "first.pem");
  serve();
  ASSERT_TRUE(quen_test::make_dirs(launcher_builds_folder(config("").c_str())));
  quen_test::SmallDisk disk(launcher_builds_folder(config("").c_str()), 1024);
  if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root";
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_FALSE(quen_test::path_exists(build_file(kNewBuild)));
  EXPECT_TRUE(contains(log(), "The newer launcher tessel_launcher_1.097 could not be saved")) << log();
  const size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_FALSE(contains(log().substr(before), "Handing over")) << log().substr(before);
}

}  // namespace
