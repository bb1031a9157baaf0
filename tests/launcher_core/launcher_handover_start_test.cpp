#include "launcher_core/launcher_handover_start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "launcher_core/launcher_handover.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

// The hand-over runs in a forked child: it changes the environment and
// replaces the process. The builds are small scripts that write what they
// were started with into ran.txt of the configuration directory.

namespace {

using quen_test::LogCapture;
using quen_test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// When this variable names a file, the test program is a stand-in launcher
// build a test handed over to: it writes the marker and its arguments
// there and ends before any test runs.
const char kStandInRecordVariable[] = "LAUNCHER_HANDOVER_TEST_RECORD";

struct StandInBuild {
  StandInBuild() {
    const char* marker = getenv(launcher_handover_marker);
    quen_test::stand_in_program_if_asked(kStandInRecordVariable,
                                         std::string("marker=") + (marker ? marker : "(none)") + "\n");
  }
} stand_in_build;

const char kOwn[] = "tessel_launcher_1.096";

// What a start ended with: the exit status of the child (0 when a build
// ran, else kRanSelf or kHandedOver) and what ran.txt holds.
const int kRanSelf = 10;
const int kHandedOver = 11;

enum class kind { on_trial, tried_once, set_aside, trusted, damaged, mismatch };

class HandoverDir {
 public:
  std::string config() const { return dir_.path(); }
  std::string launchers() const { return dir_.file("launchers"); }
  std::string folder(const std::string& name) const { return launchers() + "/" + name; }
  std::string record(const std::string& name) const {
    return quen_test::read_file(folder(name) + "/launcher_trial.txt");
  }
  std::string ran() const { return quen_test::read_file(dir_.file("ran.txt")); }

  // A build name of the given kind: a script that records its arguments.
  void add(const std::string& name, kind k) {
    const std::string script = "#!/bin/sh\nprintf '%s\\n' " + name + " \"$" + launcher_handover_marker +
                               "\" \"$@\" > '" + dir_.file("ran.txt") + "'\n";
    put(name, script, k == kind::mismatch ? "other bytes" : script);
    const char* records[] = {nullptr, "tries=1 trusted=0\n", "tries=2 trusted=0\n", "tries=1 trusted=1\n", "tries=x\n",
                             nullptr};
    if (const char* text = records[static_cast<int>(k)]) dir_.write("launchers/" + name + "/launcher_trial.txt", text);
  }

  // A build name holding bytes, listed with the digest of listed_bytes.
  void put(const std::string& name, const std::string& bytes, const std::string& listed_bytes) {
    dir_.write("launchers/" + name + "/" + name, bytes);
    dir_.write("launchers/" + name + "/update_manifest.lst", "# local manifest\n\n" +
                                                                 quen_test::sha256_hex(listed_bytes) + " " +
                                                                 std::to_string(bytes.size()) + " " + name + "\n");
  }

  // Runs the hand-over in a child for the launcher own with the marker
  // (null: unset) and arguments; *handed_to gets the build a handed-over
  // launcher runs as. Returns the child's status.
  int start(const char* marker, std::vector<std::string> args = {"tessel_launcher", "-x"},
            std::string* handed_to = nullptr, bool updates_itself = true) const {
    std::string output;
    const int status = quen_test::run_in_child(
        [&] {
          std::vector<char*> argv;
          for (std::string& arg : args) argv.push_back(&arg[0]);
          argv.push_back(nullptr);
          const launcher_handover_start start =
              launcher_handover_at_start(config().c_str(), kOwn, updates_itself, marker, argv.data());
          CHILD_CHECK(getenv(launcher_handover_marker) == nullptr || marker != nullptr);
          printf("%s", start.build.c_str());
          return start.result == launcher_handover_start_result::handed_over ? kHandedOver : kRanSelf;
        },
        &output);
    if (handed_to) *handed_to = output;
    return status;
  }

 private:
  TempDir dir_;
};

// What a build's script writes: its name, the marker, the arguments.
std::string ran_line(const std::string& name) { return name + "\n" + name + "\n-x\n"; }

TEST(LauncherHandoverStartTest, HandsOverToTheNewestBuildThatMayRun) {
  struct Build {
    const char* name;
    kind k;
  };
  struct Case {
    const char* what;
    std::vector<Build> builds;
    const char* runs;  // null: this launcher
    const char* record_after;
    const char* log;
  } cases[] = {
      {"newest of two",
       {{"tessel_launcher_1.097", kind::on_trial}, {"tessel_launcher_1.098", kind::on_trial}},
       "tessel_launcher_1.098",
       "tries=1 trusted=0\n",
       "Handing over to launcher 'tessel_launcher_1.098'.\n"},
      {"second try",
       {{"tessel_launcher_1.097", kind::tried_once}},
       "tessel_launcher_1.097",
       "tries=2 trusted=0\n",
       "Handing over to launcher 'tessel_launcher_1.097'.\n"},
      {"trusted stays trusted",
       {{"tessel_launcher_1.097", kind::trusted}},
       "tessel_launcher_1.097",
       "tries=2 trusted=1\n",
       "Handing over"},
      {"bytes that do not match",
       {{"tessel_launcher_1.097", kind::on_trial}, {"tessel_launcher_1.098", kind::mismatch}},
       "tessel_launcher_1.097",
       "tries=1 trusted=0\n",
       "Launcher 'tessel_launcher_1.098' is not run: its bytes do not match the SHA-256 digest of its manifest "
       "entry.\n"},
      {"set aside",
       {{"tessel_launcher_1.097", kind::on_trial}, {"tessel_launcher_1.098", kind::set_aside}},
       "tessel_launcher_1.097",
       "tries=1 trusted=0\n",
       "Launcher 'tessel_launcher_1.098' did not start properly twice and is set aside until a newer one is "
       "published; launcher 'tessel_launcher_1.097' runs instead.\n"},
      {"damaged record",
       {{"tessel_launcher_1.098", kind::damaged}},
       nullptr,
       nullptr,
       "Launcher 'tessel_launcher_1.098' has a damaged trial record and is set aside until a newer one is "
       "published; launcher 'tessel_launcher_1.096' runs instead.\n"},
      {"only a mismatch", {{"tessel_launcher_1.098", kind::mismatch}}, nullptr, nullptr, "is not run"},
      {"no folder", {}, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandoverDir dir;
    for (const Build& build : c.builds) dir.add(build.name, build.k);
    LogCapture log;
    if (c.runs) {
      EXPECT_EQ(0, dir.start(nullptr));
      EXPECT_EQ(ran_line(c.runs), dir.ran());
      EXPECT_EQ(c.record_after, dir.record(c.runs));
    } else {
      EXPECT_EQ(kRanSelf, dir.start(nullptr));
      EXPECT_EQ("", dir.ran());
    }
    EXPECT_THAT(log.text(), HasSubstr(c.log));
  }
}

// A newer build still on its way (its folder holds the kept bytes of a
// download and no local manifest yet) is no build to run or to mention.
TEST(LauncherHandoverStartTest, ABuildStillDownloadingIsPassedOverQuietly) {
  HandoverDir dir;
  dir.add("tessel_launcher_1.097", kind::on_trial);
  ASSERT_TRUE(quen_test::make_dirs(dir.folder("tessel_launcher_1.098")));
  ASSERT_TRUE(quen_test::write_file(dir.folder("tessel_launcher_1.098") + "/download.partial", "some bytes"));
  LogCapture log;
  EXPECT_EQ(0, dir.start(nullptr));
  EXPECT_EQ(ran_line("tessel_launcher_1.097"), dir.ran());
  EXPECT_EQ("Handing over to launcher 'tessel_launcher_1.097'.\n", log.text());
}

TEST(LauncherHandoverStartTest, TheBuildGetsItsPathAsArgumentZeroAndTheOtherArgumentsAsTheyCame) {
  HandoverDir dir;
  const std::string name = "tessel_launcher_1.097";
  const std::string program = quen_test::read_file("/proc/self/exe");
  ASSERT_FALSE(program.empty());
  dir.put(name, program, program);
  const std::string record = dir.config() + "/stand_in.txt";
  setenv(kStandInRecordVariable, record.c_str(), 1);
  EXPECT_EQ(0, dir.start(nullptr, {"tessel_launcher", "-v", "an argument with blanks"}));
  unsetenv(kStandInRecordVariable);
  const std::string nul(1, '\0');
  EXPECT_EQ(
      "marker=" + name + "\n" + dir.folder(name) + "/" + name + nul + "-v" + nul + "an argument with blanks" + nul,
      quen_test::read_file(record));
}

// Only a marker that names this launcher says it was handed over to; any
// other is ignored, and the start hands over as without it.
TEST(LauncherHandoverStartTest, ALauncherThatWasHandedOverToRunsItself) {
  HandoverDir dir;
  dir.add("tessel_launcher_1.098", kind::trusted);
  std::string handed_to;
  EXPECT_EQ(kHandedOver, dir.start(kOwn, {"x"}, &handed_to));
  EXPECT_EQ(kOwn, handed_to);
  EXPECT_EQ("", dir.ran());
  EXPECT_EQ("tries=1 trusted=1\n", dir.record("tessel_launcher_1.098"));
  for (const char* stray : {"tessel_launcher_1.098", "", "../elsewhere"}) {
    SCOPED_TRACE(stray);
    unlink((dir.config() + "/ran.txt").c_str());
    LogCapture log;
    EXPECT_EQ(0, dir.start(stray));
    EXPECT_EQ(ran_line("tessel_launcher_1.098"), dir.ran());
    EXPECT_THAT(log.text(), HasSubstr("The hand-over marker VELDMARCH_LAUNCHER_HANDED_OVER_TO does not name this "
                                      "launcher (tessel_launcher_1.096): it is ignored.\n"));
  }
}

// A launcher built without update keys never updates itself: it runs no
// downloaded build and removes none.
TEST(LauncherHandoverStartTest, ALauncherWithoutKeysNeitherHandsOverNorRemoves) {
  HandoverDir dir;
  dir.add("tessel_launcher_1.095", kind::trusted);
  dir.add("tessel_launcher_1.097", kind::on_trial);
  LogCapture log;
  EXPECT_EQ(kRanSelf, dir.start(nullptr, {"x"}, nullptr, false));
  EXPECT_EQ("", dir.ran());
  EXPECT_EQ("", dir.record("tessel_launcher_1.097"));
  EXPECT_EQ(std::vector<std::string>({"tessel_launcher_1.095", "tessel_launcher_1.097"}),
            quen_test::directory_names(dir.launchers()));
  EXPECT_THAT(log.text(), HasSubstr("This launcher was built without update keys, so it runs no launcher downloaded "
                                    "in '" + dir.launchers() + "'.\n"));
}

TEST(LauncherHandoverStartTest, NoHandOverWithoutARecordedTry) {
  HandoverDir dir;
  dir.add("tessel_launcher_1.097", kind::tried_once);
  // A folder at the temporary name keeps the record from being replaced.
  ASSERT_TRUE(quen_test::make_dirs(dir.folder("tessel_launcher_1.097") + "/launcher_trial.txt.tmp/x"));
  LogCapture log;
  EXPECT_EQ(kRanSelf, dir.start(nullptr));
  EXPECT_EQ("", dir.ran());
  EXPECT_EQ("tries=1 trusted=0\n", dir.record("tessel_launcher_1.097"));
  EXPECT_THAT(log.text(), HasSubstr("Launcher 'tessel_launcher_1.097' is not run: its try could not be recorded"));
  EXPECT_THAT(log.text(), Not(HasSubstr("Handing over")));
}

TEST(LauncherHandoverStartTest, AFailedExecLeavesThisLauncherRunningWithoutTheMarker) {
  HandoverDir dir;
  dir.put("tessel_launcher_1.097", "no program\n", "no program\n");
  LogCapture log;
  // The child checks that the marker is gone again.
  EXPECT_EQ(kRanSelf, dir.start(nullptr));
  EXPECT_EQ("tries=1 trusted=0\n", dir.record("tessel_launcher_1.097"));
  EXPECT_THAT(log.text(), HasSubstr("Launcher 'tessel_launcher_1.097' could not be started; this launcher runs "
                                    "instead.\n"));
}

// A launchers folder of the player's that others may write is repaired and
// then believed (launcher_build_check.h says why that is safe); one that
// is not the player's is never believed nor changed.
TEST(LauncherHandoverStartTest, AnOpenLaunchersFolderIsRepairedAForeignOneIsNotBelieved) {
  HandoverDir dir;
  dir.add("tessel_launcher_1.097", kind::on_trial);
  ASSERT_EQ(0, chmod(dir.launchers().c_str(), 0777));
  {
    LogCapture log;
    EXPECT_EQ(0, dir.start(nullptr));
    EXPECT_EQ(ran_line("tessel_launcher_1.097"), dir.ran());
    EXPECT_THAT(log.text(), HasSubstr("'" + dir.launchers() + "' was writable by other users; its mode is now 0700."));
  }
  struct stat info;
  ASSERT_EQ(0, stat(dir.launchers().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777);

  HandoverDir linked;
  ASSERT_EQ(0, symlink(dir.launchers().c_str(), linked.launchers().c_str()));
  LogCapture log;
  EXPECT_EQ(kRanSelf, linked.start(nullptr));
  EXPECT_EQ("tries=1 trusted=0\n", dir.record("tessel_launcher_1.097"));
  EXPECT_THAT(log.text(), HasSubstr("The launchers folder '" + linked.launchers() +
                                    "' is not a folder of this user's: no launcher downloaded there is run.\n"));
}

TEST(LauncherHandoverStartTest, RemovesWhatIsNoLongerNeededAndLeavesLinksAndStrangeNamesAlone) {
  HandoverDir dir;
  dir.add("tessel_launcher_1.095", kind::trusted);    // not newer than this launcher
  dir.add("tessel_launcher_1.0965", kind::trusted);   // older than the newest trusted one
  dir.add("tessel_launcher_1.097", kind::trusted);    // the newest trusted one
  dir.add("tessel_launcher_1.098", kind::set_aside);  // newer: kept
  // A complete build elsewhere, linked in under a newer name.
  HandoverDir outside;
  outside.add("tessel_launcher_1.099", kind::on_trial);
  ASSERT_EQ(0, symlink(outside.folder("tessel_launcher_1.099").c_str(), dir.folder("tessel_launcher_1.099").c_str()));
  ASSERT_EQ(0, symlink(outside.launchers().c_str(), dir.folder("tessel_launcher_1.0").c_str()));
  ASSERT_TRUE(quen_test::make_dirs(dir.folder("update_manifest.lst")));
  // A newer build in a folder others may write, and one of another user's
  // when the test may give it away.
  dir.add("tessel_launcher_1.100", kind::on_trial);
  ASSERT_EQ(0, chmod(dir.folder("tessel_launcher_1.100").c_str(), 0777));
  dir.add("tessel_launcher_1.101", kind::on_trial);
  const bool given_away = quen_test::unprivileged_uid() >= 0 &&
                          chown(dir.folder("tessel_launcher_1.101").c_str(), quen_test::unprivileged_uid(), -1) == 0;
  if (!given_away) quen_test::remove_tree(dir.folder("tessel_launcher_1.101"));
  LogCapture log;
  EXPECT_EQ(0, dir.start(nullptr));
  EXPECT_EQ(ran_line("tessel_launcher_1.097"), dir.ran());
  std::vector<std::string> kept = {"tessel_launcher_1.0",   "tessel_launcher_1.097", "tessel_launcher_1.098",
                                   "tessel_launcher_1.099", "tessel_launcher_1.100", "update_manifest.lst"};
  if (given_away) kept.insert(kept.end() - 1, "tessel_launcher_1.101");
  EXPECT_EQ(kept, quen_test::directory_names(dir.launchers()));
  for (const char* skipped : {"tessel_launcher_1.099", "tessel_launcher_1.0", "tessel_launcher_1.101"}) {
    if (std::string(skipped) == "tessel_launcher_1.101" && !given_away) continue;
    EXPECT_THAT(log.text(), HasSubstr("The launcher folder '" + dir.folder(skipped) +
                                      "' is not a folder of this user's: it is skipped.\n"));
  }
  EXPECT_THAT(log.text(), HasSubstr("The launcher folder '" + dir.folder("tessel_launcher_1.100") +
                                    "' could be written by other users: it is skipped.\n"));
  EXPECT_EQ(std::vector<std::string>({"tessel_launcher_1.099"}), quen_test::directory_names(outside.launchers()));
  EXPECT_EQ("", outside.ran());
  EXPECT_EQ("", outside.record("tessel_launcher_1.099"));
  EXPECT_THAT(log.text(), HasSubstr("Removed launcher 'tessel_launcher_1.095': it is not newer than this launcher.\n"));
  EXPECT_THAT(log.text(), HasSubstr("Removed launcher 'tessel_launcher_1.0965': a newer launcher has shown that it "
                                    "works.\n"));
}

}  // namespace
