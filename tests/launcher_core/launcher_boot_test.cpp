#include "launcher_core/launcher_boot.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_early_check.h"
#include "launcher_core/launcher_state.h"
#include "quen_core/quen_string.h"
#include "tests/support/eventually.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/stand_in_program.h"
#include "tests/support/temp_dir.h"

// The boot works on process-wide state and ends the process, so every case
// runs in a forked child. The child prints one line per exec call to its
// standard output: the path, the arguments, and what the crash-detect file
// held at that moment.

namespace {

using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::run_in_child;
using quen_test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

// When this variable names a file, the test program is a stand-in client
// booted by a test: it writes its pid and arguments there and ends before
// any test runs.
const char kClientRecordVariable[] = "LAUNCHER_BOOT_TEST_CLIENT_RECORD";

struct StandInClient {
  StandInClient() {
    quen_test::stand_in_program_if_asked(kClientRecordVariable, std::to_string(getpid()) + "\n");
  }
} stand_in_client;

const char kVersion[] = "1.096.03-mac-rc6";

// A stand-in client: a script that runs.
const char kScript[] = "#!/bin/sh\nexit 0\n";

// A configuration directory with an executables folder holding the
// manifest and the listed files.
class BootDir {
 public:
  // Lists names in the manifest, in this order, and creates the files of
  // those in present (each a kScript, listed with its digest).
  BootDir(const std::vector<std::string>& listed, const std::vector<std::string>& present) : listed_(listed) {
    for (const std::string& name : present) dir_.write("executables/" + name, kScript);
    write_manifest();
  }

  // Replaces the file of name with bytes and lists their digest.
  void put(const std::string& name, const std::string& bytes) {
    dir_.write("executables/" + name, bytes);
    write_manifest();
  }

  // Lists hash for name in the manifest, whatever the file holds.
  void list_hash(const std::string& name, const std::string& hash) {
    hashes_[name] = hash;
    write_manifest();
  }

  std::string path(const std::string& relative) const { return dir_.file(relative); }
  std::string executable(const std::string& name) const { return path("executables/" + name); }
  std::string crash_detect_path() const { return path("bootname.txt"); }

  // Runs the boot in a child with the given beta mode and crash-detect
  // path, recording its exec calls (each fails) in *calls. Returns the
  // child's status: the boot's result + 10.
  int boot(int beta, const std::string& crash_detect, std::string* calls) const {
    return run_in_child(
        [&] {
          fill_paths(crash_detect);
          config_set_beta_test_enable(beta);
          return launcher_boot_sequence(record_exec, nullptr) + 10;
        },
        calls);
  }

  // Sets the launcher's paths as start-up does.
  void fill_paths(const std::string& crash_detect) const {
    manifest_file_name.append(path("executables/update_manifest.lst").c_str());
    executable_dest_dir.append(path("executables").c_str());
    crash_detect_filename.append(crash_detect.c_str());
    withdrawn_record_filename.append(path("withdrawn_releases.txt").c_str());
  }

  // What record_exec prints for the boot of name while the crash-detect
  // file holds crash_detect.
  std::string exec_line(const std::string& name, const std::string& crash_detect) const {
    return executable(name) + "|" + name + "|-l|" + kVersion + "|" + crash_detect + "\n";
  }

  // The exec lines of names booted in this order, each recorded first.
  std::string exec_lines(const std::vector<std::string>& names) const {
    std::string lines;
    for (const std::string& name : names) lines += exec_line(name, name + "\n");
    return lines;
  }

  // Prints "path|argv...|crash-detect file contents" and returns, as a
  // failed exec does.
  static void record_exec(void*, int, const char* path, char* const argv[]) {
    printf("%s", path);
    for (int i = 0; argv[i] != nullptr; ++i) printf("|%s", argv[i]);
    printf("|%s\n", read_file(crash_detect_filename.text).c_str());
    fflush(stdout);
  }

 private:
  // Writes the manifest: each listed name with the digest of its file's
  // bytes (or the hash set by list_hash).
  void write_manifest() {
    std::string manifest = "# managed files\n\n";
    for (const std::string& name : listed_) {
      auto set = hashes_.find(name);
      std::string hash = set != hashes_.end() ? set->second : quen_test::sha256_hex(read_file(executable(name)));
      manifest += hash + " 100 " + name + "\n";
    }
    dir_.write("executables/update_manifest.lst", manifest);
  }

  TempDir dir_;
  std::vector<std::string> listed_;
  std::map<std::string, std::string> hashes_;
};

const char kEveryBootFailed[] =
    "Sorry, no valid executables found - cannot start game.\n"
    "If this message continues to occur, please notify the game admin.\n";

TEST(LauncherBootTest, TriesTheNamesNewestFirstInByteOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> listed, present;
    int beta;
    std::vector<std::string> order;
  } cases[] = {
      {"byte order, not numbers", {"game_1.2", "game_1.10", "game_1.3"}, {"game_1.2", "game_1.10", "game_1.3"}, 0,
       {"game_1.3", "game_1.2", "game_1.10"}},
      {"beta off", {"game_beta_7", "game_6"}, {"game_beta_7", "game_6"}, 0, {"game_6"}},
      {"beta on", {"game_6", "game_beta_7"}, {"game_6", "game_beta_7"}, 1, {"game_beta_7", "game_6"}},
      {"deleted file left out", {"game_3", "game_2", "game_1"}, {"game_2", "game_1"}, 0, {"game_2", "game_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootDir dir(c.listed, c.present);
    LogCapture log(3);
    std::string calls;
    EXPECT_EQ(-1 + 10, dir.boot(c.beta, dir.crash_detect_path(), &calls));
    EXPECT_EQ(dir.exec_lines(c.order), calls);
    std::string expected_log = "Loaded " + std::to_string(c.order.size()) + " entries from current manifest file '" +
                               dir.path("executables/update_manifest.lst") + "'.\n";
    for (const std::string& name : c.order) expected_log += "Got executable filename '" + name + "'.\n";
    for (const std::string& name : c.order) {
      expected_log += "Trying executable '" + dir.executable(name) + "'.\n" + "Boot exec for filename '" +
                      dir.executable(name) + "' failed.\nTrying next in line.\n";
    }
    EXPECT_THAT(log.text(), HasSubstr(expected_log + kEveryBootFailed));
    EXPECT_EQ(c.order.back() + "\n", read_file(dir.crash_detect_path()));
  }
}

TEST(LauncherBootTest, NothingToBootLeavesTheCrashDetectFileAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> listed, present;
    bool manifest_present;
  } cases[] = {
      {"no manifest", {}, {"game_1"}, false},
      {"empty manifest", {}, {"game_1"}, true},
      {"every file deleted", {"game_2", "game_1"}, {}, true},
      {"only beta builds", {"game_beta_2"}, {"game_beta_2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootDir dir(c.listed, c.present);
    if (!c.manifest_present) unlink(dir.path("executables/update_manifest.lst").c_str());
    quen_test::write_file(dir.crash_detect_path(), "game_1\n");
    LogCapture log(1);
    std::string calls;
    EXPECT_EQ(0 + 10, dir.boot(0, dir.crash_detect_path(), &calls));
    EXPECT_EQ("", calls);
    EXPECT_THAT(log.text(), HasSubstr("\nSorry, no executables found - cannot start game.\n"
                                      "This launcher will attempt to download one if you restart it.\n"
                                      "If this message continues to occur, please notify the game admin.\n\n"));
    EXPECT_EQ("game_1\n", read_file(dir.crash_detect_path()));
  }
}

TEST(LauncherBootTest, TheImageThatFailedLastIsSkippedUnlessItIsTheOnlyOne) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string previous;
    std::vector<std::string> booted;
    std::string log;
  } cases[] = {
      {"newest of three", {"game_1", "game_2", "game_3"}, "game_3\n", {"game_2", "game_1"},
       "Previous boot of image 'game_3' failed.\nSkipping, will try older images.\n"},
      {"only image", {"game_1"}, "game_1\n", {"game_1"},
       "Previous boot of image 'game_1' failed.\nNo other images, retrying.\n"},
      {"line end of another system", {"game_1", "game_2"}, "game_2\r\n", {"game_1"},
       "Previous boot of image 'game_2' failed.\nSkipping, will try older images.\n"},
      {"unknown name", {"game_1", "game_2"}, "game_9\n", {"game_2", "game_1"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootDir dir(c.names, c.names);
    quen_test::write_file(dir.crash_detect_path(), c.previous);
    LogCapture log(1);
    std::string calls;
    EXPECT_EQ(-1 + 10, dir.boot(0, dir.crash_detect_path(), &calls));
    EXPECT_EQ(dir.exec_lines(c.booted), calls);
    EXPECT_THAT(log.text(), HasSubstr(c.log));
  }
}

TEST(LauncherBootTest, AnUnwritableCrashDetectFileDoesNotStopTheBoot) {
  BootDir dir({"game_1"}, {"game_1"});
  std::string unwritable = dir.path("no_such_directory/bootname.txt");
  LogCapture log(1);
  std::string calls;
  EXPECT_EQ(-1 + 10, dir.boot(0, unwritable, &calls));
  EXPECT_EQ(dir.exec_line("game_1", ""), calls);
  EXPECT_THAT(log.text(), HasSubstr("write_crash_detect_file(), unable to open file '" + unwritable +
                                    "' for writing.\n"));
}

// A symbolic link planted at the crash-detect file's name is replaced by
// the file, and the file it pointed to is never written.
TEST(LauncherBootTest, TheCrashDetectFileIsNeverWrittenThroughALink) {
  BootDir dir({"game_1"}, {"game_1"});
  std::string victim = dir.path("victim");
  quen_test::write_file(victim, "precious");
  ASSERT_EQ(0, symlink(victim.c_str(), dir.crash_detect_path().c_str()));
  LogCapture log(1);
  std::string calls;
  EXPECT_EQ(-1 + 10, dir.boot(0, dir.crash_detect_path(), &calls));
  EXPECT_EQ(dir.exec_lines({"game_1"}), calls);
  EXPECT_EQ("precious", read_file(victim));
  struct stat info;
  ASSERT_EQ(0, lstat(dir.crash_detect_path().c_str(), &info));
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A file that fails its check is logged, dropped from the local manifest
// file and skipped like a missing one: the next older client boots.
TEST(LauncherBootTest, AFileThatFailsItsCheckIsDroppedAndTheNextOlderBoots) {
  struct Case {
    const char* what;
    std::function<void(BootDir&)> spoil;
    const char* why;
  } cases[] = {
      {"bytes changed after the save", [](BootDir& d) { quen_test::write_file(d.executable("game_2"), "#!/bin/sh\n"); },
       "its bytes do not match the SHA-256 digest of its manifest entry"},
      {"no digest", [](BootDir& d) { d.list_hash("game_2", "0123456789abcdef0123"); },
       "its manifest entry has no SHA-256 digest"},
      {"others may write it", [](BootDir& d) { chmod(d.executable("game_2").c_str(), 0666); },
       "its file may be written by other users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootDir dir({"game_2", "game_1"}, {"game_2", "game_1"});
    c.spoil(dir);
    LogCapture log(1);
    std::string calls;
    EXPECT_EQ(-1 + 10, dir.boot(0, dir.crash_detect_path(), &calls));
    EXPECT_EQ(dir.exec_lines({"game_1"}), calls);
    EXPECT_THAT(log.text(), HasSubstr(std::string("Not booting 'game_2': ") + c.why +
                                      "; it is dropped from the local manifest and will be fetched again.\n"));
    std::string manifest = read_file(dir.path("executables/update_manifest.lst"));
    EXPECT_EQ(std::string::npos, manifest.find("game_2")) << manifest;
    EXPECT_NE(std::string::npos, manifest.find(" game_1\n")) << manifest;
  }
}

// In an untrusted folder the local manifest is not believed: a file boots
// only when the manifest this run accepted lists its bytes, once the run
// is over; without such a manifest nothing boots.
TEST(LauncherBootTest, AnUntrustedFolderBootsOnlyWhatTheRunVerified) {
  struct Case {
    const char* what;
    bool run_over, filled;
    std::vector<std::string> booted;
  } cases[] = {
      {"verified by the run", true, true, {"game_1"}},
      {"run not over", false, true, {}},
      {"no manifest accepted", true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootDir dir({"game_9", "game_1"}, {"game_1"});
    dir.put("game_9", "#!/bin/sh\necho planted\n");
    std::string verified = quen_test::sha256_hex(kScript);
    LogCapture log(1);
    std::string calls;
    int status = run_in_child(
        [&] {
          dir.fill_paths(dir.crash_detect_path());
          executables_untrusted = true;
          downloader_finished = c.run_over ? 1 : 0;
          run_verified_manifest_filled = c.filled;
          for (const char* name : {"game_9", "game_1"}) {
            mzu_file_manifest_entry entry;
            entry.name = quen_string_dup(name);
            entry.update_hash(verified.c_str());
            if (c.filled) run_verified_manifest.update_entry(&entry);
          }
          return launcher_boot_sequence(BootDir::record_exec, nullptr) + 10;
        },
        &calls);
    EXPECT_EQ(dir.exec_lines(c.booted), calls);
    if (c.booted.empty()) {
      EXPECT_EQ(0 + 10, status);
      EXPECT_THAT(log.text(), HasSubstr("no manifest was fetched and accepted in this run to check its files "
                                        "against: nothing is booted.\n"));
    } else {
      EXPECT_EQ(-1 + 10, status);
      EXPECT_THAT(log.text(), HasSubstr("Not booting 'game_9': its bytes do not match"));
    }
  }
}

// The boot of a client checked during the wait (the check started on the
// boot's own paths) executes that check's descriptor without a second one
// and says so; the next in line, which nobody checked early, is checked by
// the boot itself.
TEST(LauncherBootTest, AClientCheckedDuringTheWaitBootsWithoutASecondCheck) {
  BootDir dir({"game_2", "game_1"}, {"game_2", "game_1"});
  LogCapture log(3);
  std::string calls;
  int status = run_in_child(
      [&] {
        dir.fill_paths(dir.crash_detect_path());
        launcher_early_check early;
        if (!launcher_start_early_check(&early) || !quen_test::eventually([&] { return early.settled(); })) return 1;
        return launcher_boot_sequence(BootDir::record_exec, nullptr, &early) + 10;
      },
      &calls);
  EXPECT_EQ(-1 + 10, status);
  EXPECT_EQ(dir.exec_lines({"game_2", "game_1"}), calls);
  EXPECT_THAT(log.text(), HasSubstr("The bytes of 'game_2' were checked during the wait.\n"
                                    "Trying executable '" + dir.executable("game_2") + "'.\n"));
  EXPECT_THAT(log.text(), Not(HasSubstr("The bytes of 'game_1'")));
}

// A client the operators withdrew never boots: the next older one does,
// and without one nothing boots and the log says why; in an untrusted
// folder too, where nothing is removed.
TEST(LauncherBootTest, AWithdrawnClientNeverBoots) {
  const struct {
    const char* what;
    std::vector<std::string> installed;
    bool untrusted;
    std::vector<std::string> booted;
    std::string log;
  } cases[] = {
      {"the newest withdrawn", {"game_2", "game_1"}, false, {"game_1"},
       "Release 'game_2' was withdrawn by the operators: it is removed and not booted.\n"},
      {"the only one withdrawn", {"game_2"}, false, {},
       "Nothing is booted: the operators withdrew the installed client, and no other one is installed."},
      {"an untrusted folder", {"game_2", "game_1"}, true, {"game_1"},
       "Not booting 'game_2': the operators withdrew this release.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BootDir dir(c.installed, c.installed);
    quen_test::write_file(dir.path("withdrawn_releases.txt"), "#withdrawn game_2\n");
    quen_test::write_file(dir.crash_detect_path(), "game_2\n");
    LogCapture log(1);
    std::string calls;
    const int status = run_in_child(
        [&] {
          dir.fill_paths(dir.crash_detect_path());
          executables_untrusted = c.untrusted;
          downloader_finished = 1;
          run_verified_manifest_filled = true;
          for (const std::string& name : c.installed) {
            mzu_file_manifest_entry entry;
            entry.name = quen_string_dup(name.c_str());
            entry.update_hash(quen_test::sha256_hex(kScript).c_str());
            run_verified_manifest.update_entry(&entry);
          }
          return launcher_boot_sequence(BootDir::record_exec, nullptr) + 10;
        },
        &calls);
    EXPECT_EQ((c.booted.empty() ? 0 : -1) + 10, status);
    EXPECT_EQ(dir.exec_lines(c.booted), calls);
    EXPECT_THAT(log.text(), HasSubstr(c.log));
    struct stat info;
    EXPECT_EQ(c.untrusted, stat(dir.executable("game_2").c_str(), &info) == 0);
  }
}

// A real exec: the newest image is not a program, so its exec fails and the
// next one, a copy of this test program, replaces the child and reports
// its pid and arguments.
TEST(LauncherBootTest, BootsTheClientInPlaceWithNameOptionAndVersion) {
  BootDir dir({"game_3", "game_2"}, {"game_3"});
  dir.put("game_2", read_file("/proc/self/exe"));
  dir.put("game_3", "not a program\n");
  std::string record = dir.path("client_record");
  LogCapture log(1);
  std::string output;
  int status = run_in_child(
      [&] {
        printf("%d\n", static_cast<int>(getpid()));
        fflush(stdout);
        dir.fill_paths(dir.crash_detect_path());
        setenv(kClientRecordVariable, record.c_str(), 1);
        launcher_boot_sequence();
        return 7;
      },
      &output);
  ASSERT_EQ(0, status) << log.text();
  std::string expected_arguments = std::string("game_2") + '\0' + "-l" + '\0' + kVersion + '\0';
  EXPECT_EQ(output + expected_arguments, read_file(record));
  EXPECT_EQ("game_2\n", read_file(dir.crash_detect_path()));
  EXPECT_THAT(log.text(), HasSubstr("Error in quen_boot_exec_opened(), exec failed.  Return code -1, error code 8. "
                                    "Filename: " + dir.executable("game_3") + "\n"
                                    "Boot exec for filename '" + dir.executable("game_3") +
                                    "' failed.\nTrying next in line.\n"));
}

}  // namespace
