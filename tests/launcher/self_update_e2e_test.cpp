// Whole-program tests of the launcher updating itself: real launcher builds
// of three versions made by this build (tessel_launcher_v1_096, trusting
// the first test key, as the player installed it; tessel_launcher_v1_097,
// trusting the first and the second; tessel_launcher_v1_098, trusting the
// second and retiring the first), published with the real tessel_publish
// --launchers beside a signed client and served by nginx. The installed
// build fetches the newer one, the next start hands over to it and it
// boots the client; a newer build that crashes or hangs at start is set
// aside after two tries, while refused runs and a quit do not count
// against one; launcher manifests signed with another key, altered or
// replayed are refused; the key is changed through the new build, and a
// retired key is never accepted again, whatever happens to that build;
// launchers that must not hand over do not; a full disk during the
// download leaves the installed build running.
// The newer build comes in a process of the launcher's own in the
// background: the client boots while a big build still downloads slowly,
// nothing of the launcher's process reaches that background process, a
// download it could not finish goes on at the next start, and a server
// without launcher builds is one line of the log.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_trial_record.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/manifest_signature_verifier.h"
#include "quen_trust/manifest_trusted_keys.h"
#include "quen_updater/update_run_result.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/gzip_text.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"
#include "tests/support/unprivileged.h"
#include "tests/support/update_test_keys.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;

const char kClient[] = "tessel_client_1.096";
const char kNextClient[] = "tessel_client_1.097";
const char kInstalled[] = "tests/tessel_launcher_v1_096";
const char kNewBuild[] = "tessel_launcher_1.097";
const char kNewVersion[] = "1.097";
const char kRetiringBuild[] = "tessel_launcher_1.098";
// A client whose download outlasts any test (the server sends it slowly).
const char kStalledClient[] = "tessel_client_1.099";
const char kStallOneClient[] = "location ~ tessel_client_1\\.099$ { limit_rate 4k; }";

// The size of a big launcher build, and how fast the server sends each
// file when a test wants it slow: the big build then takes some 100 s.
const size_t kBigBuildSize = 10 << 20;
const char kSlowLine[] = "limit_rate 100k;";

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

  // One start of the launcher until the client it booted has ended;
  // returns its exit status. The client that booted before came back well
  // (it would clear the crash-detect file).
  int boot_once(pid_t* pid) {
    unlink(config("bootname.txt").c_str());
    ChildProcess launcher;
    start(&launcher);
    *pid = launcher.pid();
    return wait_exit(&launcher);
  }

  // The same, and then until the launcher's update in the background has
  // ended too.
  int start_once(pid_t* pid) {
    const int status = boot_once(pid);
    wait_for_background_updates();
    return status;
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

  // A key pair no launcher here trusts; its private key file.
  std::string untrusted_key() {
    const std::string key = dir().file("other.pem");
    std::string output;
    if (!quen_test::path_exists(key)) {
      EXPECT_EQ(0, quen_test::run_command({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key}, &output, true))
          << output;
    }
    return key;
  }

  // The served list of clients.
  std::string clients_list() const { return out_ + "/" + update_manifest_name; }

  // Publishes the build of version 1.097 followed by zeros up to
  // kBigBuildSize (a build as big as a real one, which runs all the same),
  // serves it on the slow line and returns its bytes.
  std::string serve_big_build() {
    std::string bytes = build_bytes("tests/tessel_launcher_v1_097");
    bytes.resize(kBigBuildSize, '\0');
    publish_signed(true, {{kNewBuild, bytes}}, "first.pem");
    serve(kSlowLine);
    return bytes;
  }

  std::string out_;
};

// The id of the test key of the public key file name.
std::string key_id(const std::string& name) {
  manifest_public_key key;
  EXPECT_EQ(1, manifest_trusted_keys_parse(read_file(quen_test::update_test_key(name)).c_str(), &key, 1));
  return key.id;
}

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
  // The download in the background ran nothing and recorded no try.
  EXPECT_FALSE(quen_test::path_exists(launcher_build_file(config("").c_str(), kNewBuild, launcher_trial_record_name)));

  // A marker that names another launcher does not stop the hand-over.
  set_launcher_env("VELDMARCH_LAUNCHER_HANDED_OVER_TO", "tessel_launcher_1.099");
  const size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, kNewVersion));
  const std::string second = log().substr(before);
  EXPECT_TRUE(contains(second, "does not name this launcher (tessel_launcher_1.096): it is ignored.")) << second;
  EXPECT_TRUE(contains(second, "Handing over to launcher 'tessel_launcher_1.097'.")) << second;
  const launcher_trial_record record = trial(kNewBuild);
  EXPECT_TRUE(record.trusted);
  EXPECT_EQ(1, record.tries);
}

// A newer build that fails on its own is tried twice, then set aside: the
// installed build runs and boots the client, and says why in its log. It
// crashes at start; or it hangs and is killed; or it runs no update because
// a newer launcher's record retired a key it trusts (a build published
// with keys the operators gave up before).
TEST_F(SelfUpdateTest, ANewLauncherThatFailsOnItsOwnIsSetAsideAfterTwoTries) {
  enum class failure { crashes, hangs, is_superseded };
  const struct {
    const char* what;
    failure how;
    std::string build;
  } cases[] = {
      {"crashes", failure::crashes, "#!/bin/sh\nkill -SEGV $$\n"},
      {"hangs", failure::hangs, "#!/bin/sh\n: > \"$HOME/hanging\"\nexec sleep 600\n"},
      {"is superseded", failure::is_superseded, build_bytes("tests/tessel_launcher_v1_097")},
  };
  serve();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_home(c.what);
    publish_signed(true, {{kNewBuild, c.build}}, "first.pem");
    pid_t pid = 0;
    ASSERT_EQ(0, start_once(&pid)) << log();
    EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
    ASSERT_EQ(c.build, read_file(build_file(kNewBuild)));
    if (c.how == failure::is_superseded) {
      ASSERT_TRUE(quen_test::write_file(config("update_serial_key.txt"), key_id("first.pub") + " retired\n"));
    }
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE(attempt);
      unlink(record_path().c_str());
      unlink(config("bootname.txt").c_str());
      ChildProcess launcher;
      start(&launcher);
      switch (c.how) {
        case failure::crashes:
          EXPECT_EQ(128 + SIGSEGV, wait_exit(&launcher));
          EXPECT_EQ(0, client_record().pid);
          break;
        case failure::hangs: {
          const std::string started = home() + "/hanging";
          ASSERT_TRUE(quen_test::eventually([&] { return quen_test::path_exists(started); }));
          unlink(started.c_str());
          EXPECT_TRUE(still_running(launcher));
          launcher.stop();
          EXPECT_EQ(0, client_record().pid);
          break;
        }
        case failure::is_superseded: {
          const pid_t started = launcher.pid();
          EXPECT_EQ(0, wait_exit(&launcher));
          EXPECT_TRUE(booted_by(started, kClient, kNewVersion));
          break;
        }
      }
      EXPECT_EQ(attempt, trial(kNewBuild).tries);
    }
    const size_t before = log().size();
    ASSERT_EQ(0, start_once(&pid)) << log();
    EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
    const std::string fourth = log().substr(before);
    EXPECT_FALSE(contains(fourth, "Handing over")) << fourth;
    EXPECT_TRUE(contains(fourth, "Launcher 'tessel_launcher_1.097' did not start properly twice and is set aside"))
        << fourth;
    EXPECT_FALSE(trial(kNewBuild).trusted);
  }
}

// What the world does to a build on trial does not count against it: two
// runs whose list of clients is refused (signed with a key it does not
// trust) and a quit during a download leave it on trial without a try
// counted, and the next clean run makes it trusted.
TEST_F(SelfUpdateTest, RefusedRunsAndAQuitDoNotSetAWorkingBuildAside) {
  publish_signed(true, {{kNewBuild, build_bytes("tests/tessel_launcher_v1_097")}}, "first.pem");
  serve(kStallOneClient);
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  ASSERT_TRUE(quen_test::path_exists(build_file(kNewBuild)));

  publish_signed(false, {{kClient, client_program()}}, untrusted_key());
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const size_t before = log().size();
    ASSERT_EQ(0, start_once(&pid)) << log();
    EXPECT_TRUE(booted_by(pid, kClient, kNewVersion));
    EXPECT_TRUE(contains(log().substr(before), "this start does not count as a try")) << log().substr(before);
    EXPECT_EQ(0, trial(kNewBuild).tries);
  }

  // Without a patch from the installed client, which would come fast.
  publish_signed(false, {{kStalledClient, client_program() + std::string(quen_test::kStalledPadding, '\0')}},
                 "first.pem", {"--patches", "0"});
  ChildProcess launcher;
  const std::string window = start_shown(&launcher);
  ASSERT_FALSE(window.empty());
  wait_for_download_start();
  press(window, "q");
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_EQ(0, trial(kNewBuild).tries);
  EXPECT_FALSE(trial(kNewBuild).trusted);

  publish_signed(false, {{kClient, client_program()}}, "first.pem");
  const size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, kNewVersion));
  EXPECT_TRUE(contains(log().substr(before), "Handing over to launcher 'tessel_launcher_1.097'."));
  EXPECT_TRUE(trial(kNewBuild).trusted);
}

// Launcher manifests the installed build must not believe: nothing is
// downloaded and the client boots all the same. The cases follow one
// another in one HOME: serial 2 is accepted (it lists nothing newer), then
// the older serial 1, which lists the new build, is replayed.
TEST_F(SelfUpdateTest, ForgedOrReplayedLauncherManifestsAreRefused) {
  const std::string other_key = untrusted_key();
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

// A retired key is never used against the player again. The installed
// 1.096 trusts the first key; 1.098 trusts the second and retires the
// first. As after a leak, 1.098 is published signed with the first key and
// the clients at once with the second: 1.096 refuses the clients' list but
// fetches 1.098, which takes that list at the next start and is trusted.
// From then on someone holding the first key serves lists signed with it
// (a huge serial, an evil client, an evil launcher build): no launcher
// that runs accepts them, after refused runs, with the launchers folder
// made writable by others, with 1.098's bytes changed, with the folder
// removed. The installed launcher, superseded, asks the server for
// nothing and boots the installed client; a replay of the second key's
// older list, refused before, stays refused after it ran.
TEST_F(SelfUpdateTest, ARetiredKeyIsNeverAcceptedOnceABuildWithoutItIsTrusted) {
  const std::string retiring = build_bytes("tests/tessel_launcher_v1_098");
  serve();
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  publish_signed(true, {{kRetiringBuild, retiring}}, "first.pem");
  publish_signed(false, {{kNextClient, client_program()}}, "second.pem");
  const std::string older_list = read_file(clients_list());
  size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(contains(log().substr(before), manifest_signature_sentence(MANIFEST_SIGNATURE_UNKNOWN_KEY)))
      << log().substr(before);
  ASSERT_EQ(retiring, read_file(build_file(kRetiringBuild)));
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kNextClient, "1.098"));
  EXPECT_TRUE(contains(log().substr(before), "The update serials accepted with key " + key_id("first.pub") +
                                                 " (up to 1) no longer count"))
      << log().substr(before);
  ASSERT_TRUE(trial(kRetiringBuild).trusted);

  // The operators publish again, both lists with the second key.
  publish_signed(false, {{kNextClient, client_program()}}, "second.pem");
  publish_signed(true, {{kRetiringBuild, retiring}}, "second.pem");
  ASSERT_EQ(0, start_once(&pid)) << log();
  const std::string record = read_file(config("update_serial_key.txt"));
  EXPECT_TRUE(contains(record, key_id("first.pub") + " retired\n")) << record;
  EXPECT_TRUE(contains(record, key_id("second.pub") + " 3\n")) << record;
  EXPECT_EQ("3\n", read_file(config("update_serial.txt")));
  const std::string replay_refused = manifest_signature_sentence(MANIFEST_SIGNATURE_ROLLED_BACK);
  const std::string current_list = read_file(clients_list());
  ASSERT_TRUE(quen_test::write_file(clients_list(), older_list));
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(contains(log().substr(before), replay_refused)) << log().substr(before);
  ASSERT_TRUE(quen_test::write_file(clients_list(), current_list));

  // Someone holding the first key serves what they like.
  const std::string evil_launcher = "#!/bin/sh\n: > \"$HOME/evil\"\n";
  publish_signed(false, {{"tessel_client_9.999", client_program()}}, "first.pem", {"--serial", "1000000"});
  publish_signed(true, {{"tessel_launcher_9.999", evil_launcher}}, "first.pem", {"--serial", "1000000"});
  const std::string first_refused = manifest_signature_sentence(MANIFEST_SIGNATURE_UNKNOWN_KEY);
  // The first entry of the record in key order decides which key it names.
  const std::string superseded = "The record of accepted updates '" + config("update_serial_key.txt") + "' ";
  const std::string kept = dir().file("launchers_kept");
  const struct {
    const char* what;
    std::function<void()> damage;
    const char* version;  // of the launcher that runs
    std::string line;
  } cases[] = {
      {"a refused run", [] {}, "1.098", first_refused},
      {"another refused run", [] {}, "1.098", first_refused},
      {"the launchers folder writable by others",
       [&] { ASSERT_EQ(0, chmod(launcher_builds_folder(config("").c_str()).c_str(), 0777)); }, "1.098",
       "was writable by other users; its mode is now 0700."},
      {"1.098's bytes changed",
       [&] { ASSERT_TRUE(quen_test::write_file(build_file(kRetiringBuild), retiring + "x")); }, "1.096", superseded},
      {"the launchers folder removed",
       [&] {
         ASSERT_TRUE(quen_test::write_file(build_file(kRetiringBuild), retiring));
         ASSERT_EQ(0, rename(launcher_builds_folder(config("").c_str()).c_str(), kept.c_str()));
       },
       "1.096", superseded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const size_t requests = served_requests().size();
    before = log().size();
    ASSERT_EQ(0, start_once(&pid)) << log();
    EXPECT_TRUE(booted_by(pid, kNextClient, c.version));
    const std::string run = log().substr(before);
    EXPECT_TRUE(contains(run, c.line)) << run;
    EXPECT_FALSE(contains(run, "Manifest signature verified: key " + key_id("first.pub"))) << run;
    if (std::string(c.version) == "1.096") {
      EXPECT_TRUE(contains(run, "this launcher runs no update. Start the newest launcher you have, or install the "
                                "current one from the game's site."))
          << run;
      EXPECT_EQ(requests, served_requests().size()) << served_requests().substr(requests);
      EXPECT_TRUE(contains(run, update_run_result_sentence(update_run_result::keys_superseded))) << run;
    }
    EXPECT_FALSE(quen_test::path_exists(build_folder("tessel_launcher_9.999")));
    EXPECT_FALSE(quen_test::path_exists(home() + "/evil"));
  }
  struct stat info;
  ASSERT_EQ(0, lstat(kept.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777);
  EXPECT_EQ(record, read_file(config("update_serial_key.txt")));

  // 1.098 back: the replay it refused before is refused still.
  ASSERT_EQ(0, rename(kept.c_str(), launcher_builds_folder(config("").c_str()).c_str()));
  ASSERT_TRUE(quen_test::write_file(clients_list(), older_list));
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kNextClient, "1.098"));
  EXPECT_TRUE(contains(log().substr(before), replay_refused)) << log().substr(before);
}

// Launchers that must not hand over to the build 1.096 downloaded: one
// built without update keys (which, as a launcher that knows no key, also
// runs no update where a keyed launcher has), and any launcher when the
// build's folder belongs to another user.
TEST_F(SelfUpdateTest, LaunchersThatMustNotRunTheDownloadedBuildDoNot) {
  publish_signed(true, {{kNewBuild, build_bytes("tests/tessel_launcher_v1_097")}}, "first.pem");
  serve();
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  ASSERT_TRUE(quen_test::path_exists(build_file(kNewBuild)));

  set_launcher_program("launcher/tessel_launcher");
  size_t requests = served_requests().size();
  size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, quen_test::kLauncherVersion));
  std::string run = log().substr(before);
  EXPECT_TRUE(contains(run, "This launcher was built without update keys, so it runs no launcher downloaded in '" +
                                config("launchers") + "'."))
      << run;
  EXPECT_TRUE(contains(run, "holds serials of key " + key_id("first.pub"))) << run;
  EXPECT_FALSE(contains(run, "Handing over")) << run;
  EXPECT_EQ(requests, served_requests().size());
  EXPECT_TRUE(quen_test::path_exists(build_file(kNewBuild)));

  set_launcher_program(kInstalled);
  if (quen_test::unprivileged_uid() < 0 ||
      chown(build_folder(kNewBuild).c_str(), quen_test::unprivileged_uid(), -1) != 0) {
    GTEST_SKIP() << "giving a folder to another user needs root";
  }
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  run = log().substr(before);
  EXPECT_TRUE(contains(run, "The launcher folder '" + config("launchers/") + kNewBuild +
                                "' is not a folder of this user's: it is skipped."))
      << run;
  EXPECT_FALSE(contains(run, "Handing over")) << run;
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

// The bound on waiting for the big build.
const int kBigBuildMs = 600000;


// The lines of /proc/PID/fd of a process, one "N -> TARGET" each.
std::vector<std::string> descriptors(pid_t pid) {
  std::vector<std::string> lines;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& fd : quen_test::directory_names(folder)) {
    char target[4096];
    const ssize_t length = readlink((folder + "/" + fd).c_str(), target, sizeof target);
    lines.push_back(fd + " -> " + std::string(target, length > 0 ? static_cast<size_t>(length) : 0));
  }
  return lines;
}

// The inodes of the local (AF_UNIX) sockets of the system, as
// descriptors() names sockets ("socket:[INODE]").
std::vector<std::string> local_sockets() {
  std::vector<std::string> inodes;
  std::istringstream table(read_file("/proc/net/unix"));
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 7 && fields >> field; ++i) {
    }
    inodes.push_back("socket:[" + field + "]");
  }
  return inodes;
}

// What of the launcher's process reached the background process pid, from
// outside: standard streams other than /dev/null, a second descriptor of
// the log (the launcher's own, which is not closed on exec), the clients'
// lock, pipes and event descriptors of the toolkit, a local socket (the
// display's connection); and whether it leads a session of its own. Empty
// when nothing did.
std::string inherited(pid_t pid, const std::string& log_path, const std::string& clients_lock) {
  std::string found;
  int logs = 0;
  const std::vector<std::string> unix_sockets = local_sockets();
  for (const std::string& line : descriptors(pid)) {
    const std::string fd = line.substr(0, line.find(' '));
    const std::string target = line.substr(line.find(" -> ") + 4);
    if (fd == "0" || fd == "1" || fd == "2") {
      if (target != "/dev/null") found += line + "\n";
      continue;
    }
    logs += target == log_path;
    if (target == clients_lock || target.compare(0, 5, "pipe:") == 0 || target.compare(0, 11, "anon_inode:") == 0 ||
        std::find(unix_sockets.begin(), unix_sockets.end(), target) != unix_sockets.end()) {
      found += line + "\n";
    }
  }
  if (logs > 1) found += "the log is open " + std::to_string(logs) + " times\n";
  std::istringstream stat(read_file("/proc/" + std::to_string(pid) + "/stat"));
  std::string field;
  // The session is the sixth field; the second (the name) holds no blank here.
  for (int i = 0; i < 6 && stat >> field; ++i) {
  }
  if (field != std::to_string(pid)) found += "session " + field + "\n";
  return found;
}

// The client boots as soon as the clients' run has ended, while the big
// build still comes in the background; a second start meanwhile boots too
// and leaves the download to the first background process; once it has
// ended, the next start hands over to the big build, which runs.
TEST_F(SelfUpdateTest, TheClientBootsWhileTheNewLauncherDownloadsInTheBackground) {
  const std::string big = serve_big_build();
  pid_t pid = 0;
  ASSERT_EQ(0, boot_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  const std::vector<pid_t> background = background_updates();
  ASSERT_EQ(1u, background.size()) << log();
  EXPECT_FALSE(quen_test::path_exists(build_file(kNewBuild)));
  EXPECT_TRUE(contains(log(), "Looking for a newer launcher in the background (process " +
                                  std::to_string(background[0]) + ")."))
      << log();
  // The background process runs the program of the launcher that started it.
  char exe[4096];
  const ssize_t length = readlink(("/proc/" + std::to_string(background[0]) + "/exe").c_str(), exe, sizeof exe);
  EXPECT_EQ(quen_test::built_path(kInstalled), std::string(exe, length > 0 ? static_cast<size_t>(length) : 0));
  EXPECT_EQ("", inherited(background[0], config("tessel_launcher_log.txt"), config("executables/lock.tmp")));

  size_t before = log().size();
  ASSERT_EQ(0, boot_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(quen_test::eventually([&] {
    return contains(log().substr(before),
                    "Another launcher is looking for a newer launcher at the moment, so this one does not.");
  })) << log().substr(before);
  // The build on its way is nothing to run, nor to mention.
  EXPECT_FALSE(contains(log().substr(before), "tessel_launcher_1.097'")) << log().substr(before);

  wait_for_background_updates(kBigBuildMs);
  EXPECT_TRUE(read_file(build_file(kNewBuild)) == big);
  before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, kNewVersion));
  EXPECT_TRUE(contains(log().substr(before), "Handing over to launcher 'tessel_launcher_1.097'.")) << log().substr(before);
}

// A server that goes away in the middle of the big build: the background
// process ends by itself within the limits of its waits and keeps what it
// got; the next start's background process asks only for the rest.
TEST_F(SelfUpdateTest, ABackgroundDownloadThatCouldNotFinishGoesOnAtTheNextStart) {
  const std::string big = serve_big_build();
  pid_t pid = 0;
  ASSERT_EQ(0, boot_once(&pid)) << log();
  const std::string partial = launcher_build_file(config("").c_str(), kNewBuild, update_partial_download_name);
  ASSERT_TRUE(quen_test::eventually([&] { return read_file(partial).size() > 0; })) << log();
  stop_serving();
  wait_for_background_updates();
  const size_t kept = read_file(partial).size();
  EXPECT_LT(0u, kept);
  EXPECT_GT(big.size(), kept);

  serve();
  const size_t before = log().size();
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  EXPECT_TRUE(contains(log().substr(before), "Resuming download of 'tessel_launcher_1.097' at ")) << log().substr(before);
  EXPECT_TRUE(read_file(build_file(kNewBuild)) == big);
}

// The demo's tree and every operator's before launcher builds existed:
// the clients' manifest alone. The launcher says so in one line.
TEST_F(SelfUpdateTest, AServerWithoutLauncherBuildsIsOneLineOfTheLog) {
  serve();
  pid_t pid = 0;
  ASSERT_EQ(0, start_once(&pid)) << log();
  EXPECT_TRUE(booted_by(pid, kClient, "1.096"));
  const std::string text = log();
  const std::string line = "No launcher builds are published on http://" + update_server() + ".\n";
  const size_t at = text.find(line);
  EXPECT_NE(std::string::npos, at) << text;
  EXPECT_EQ(std::string::npos, text.find(line, at + 1)) << text;
  for (const char* noise : {"HTTP status 404", update_launcher_manifest_name, "list of launchers"}) {
    EXPECT_FALSE(contains(text, noise)) << noise << "\n" << text;
  }
}

}  // namespace
