// The check made during the window's wait, on real files with its real
// worker thread: what it foresees, that the boot takes only the very bytes
// it checked, that it checks again when asked, that the boot waits for a
// hashing of its file, and that a stop abandons the work at once. A gate
// in the worker's steps holds it at a known point where a case needs one.

#include "launcher_core/launcher_early_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/change_time.h"
#include "tests/support/eventually.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/step_gate.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::eventually;
using quen_test::TempDir;

// Beta mode as the worker reads it.
std::atomic<int> beta{0};
int beta_mode() { return beta.load(); }

using StepGate = quen_test::StepGate<launcher_early_step>;

// An executables folder with its local manifest and crash-detect file.
class ClientDir {
 public:
  // Installs each of names with bytes of its own.
  explicit ClientDir(const std::vector<std::string>& names) {
    for (const std::string& name : names) install(name, bytes_of(name));
  }

  static std::string bytes_of(const std::string& name) { return "#!/bin/sh\necho " + name + "\n"; }

  // Puts a new file (another inode) with bytes at name and lists their
  // digest, holding install_mutex as the installer does.
  void install(const std::string& name, const std::string& bytes) {
    quen_mutex_lock installing(install_mutex);
    replace(name, bytes);
    hashes_[name] = quen_test::sha256_hex(bytes);
    replace("update_manifest.lst", manifest());
  }
  // Puts bytes at name without listing them, as someone else might.
  void swap(const std::string& name, const std::string& bytes) { replace(name, bytes); }

  std::string path(const std::string& name) const { return dir_.file(name); }
  const std::string& hash(const std::string& name) { return hashes_[name]; }
  void set_previous_boot(const std::string& name) { replace("bootname.txt", name + "\n"); }
  void withdraw(const std::string& name) { replace("withdrawn_releases.txt", "#withdrawn " + name + "\n"); }

  // The settings of the launcher for this folder, its steps through gate.
  launcher_early_check_settings settings(StepGate* gate, bool trusted = true) {
    launcher_early_check_settings settings;
    if (trusted) settings.manifest_path = path("update_manifest.lst");
    settings.directory = dir_.path();
    settings.crash_detect_path = path("bootname.txt");
    settings.withdrawn_record_path = path("withdrawn_releases.txt");
    settings.install_mutex = &install_mutex;
    settings.beta_mode = beta_mode;
    settings.before_step = StepGate::pass_through;
    settings.step_user_data = gate;
    return settings;
  }

  // The manifest listing the names of entries with their digests.
  void list(const std::vector<std::string>& entries, mzu_file_manifest* manifest) {
    for (const std::string& name : entries) {
      mzu_file_manifest_entry entry;
      entry.name = quen_string_dup(name.c_str());
      entry.update_hash(hashes_[name].c_str());
      manifest->update_entry(&entry);
    }
  }

  quen_mutex install_mutex;

 private:
  // A file written whole at another name and renamed over name.
  void replace(const std::string& name, const std::string& bytes) {
    const std::string fresh = path(name + ".fresh");
    ASSERT_TRUE(quen_test::write_file(fresh, bytes));
    ASSERT_EQ(0, chmod(fresh.c_str(), 0700));
    ASSERT_EQ(0, rename(fresh.c_str(), path(name).c_str()));
  }
  std::string manifest() {
    std::string text = "# managed files\n\n";
    for (const auto& entry : hashes_) text += entry.second + " 100 " + entry.first + "\n";
    return text;
  }

  TempDir dir_;
  std::map<std::string, std::string> hashes_;
};

// What the boot of name gets from check: the candidate and, when it
// passed, the bytes of its descriptor (closed).
struct Taken {
  launcher_boot_candidate candidate;
  std::string bytes;
};

Taken take(launcher_early_check& check, ClientDir& dir, const std::string& name, const std::string& hash) {
  Taken taken;
  taken.candidate = check.take_checked(name.c_str(), dir.path(name).c_str(), hash.c_str());
  if (taken.candidate.fd < 0) return taken;
  char block[4096];
  ssize_t got;
  while ((got = pread(taken.candidate.fd, block, sizeof(block), static_cast<off_t>(taken.bytes.size()))) > 0) {
    taken.bytes.append(block, static_cast<size_t>(got));
  }
  close(taken.candidate.fd);
  return taken;
}

bool settle(launcher_early_check& check) {
  return eventually([&] { return check.settled(); });
}

int open_descriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  while (fds != nullptr && readdir(fds) != nullptr) ++count;
  if (fds != nullptr) closedir(fds);
  return count;
}

class LauncherEarlyCheckTest : public testing::Test {
 protected:
  void SetUp() override { beta = 0; }
  StepGate gate;
};

// The worker foresees the boot's first choice, and the boot of that client
// executes the descriptor it checked.
TEST_F(LauncherEarlyCheckTest, ChecksTheClientTheBootTriesFirst) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int beta;
    std::function<void(ClientDir&)> prepare;
    std::string chosen;
  } cases[] = {
      {"newest by name", {"game_1.2", "game_1.10", "game_1.3"}, 0, nullptr, "game_1.3"},
      {"beta mode off", {"game_6", "game_beta_7"}, 0, nullptr, "game_6"},
      {"beta mode on", {"game_6", "game_beta_7"}, 1, nullptr, "game_beta_7"},
      {"the boot that failed last passed over", {"game_1", "game_2"}, 0,
       [](ClientDir& d) { d.set_previous_boot("game_2"); }, "game_1"},
      {"a file others may write passed over", {"game_1", "game_2"}, 0,
       [](ClientDir& d) { chmod(d.path("game_2").c_str(), 0666); }, "game_1"},
      {"a withdrawn release passed over", {"game_1", "game_2"}, 0, [](ClientDir& d) { d.withdraw("game_2"); },
       "game_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beta = c.beta;
    ClientDir dir(c.names);
    if (c.prepare) c.prepare(dir);
    launcher_early_check check;
    ASSERT_TRUE(check.start(dir.settings(&gate)));
    ASSERT_TRUE(settle(check));
    Taken taken = take(check, dir, c.chosen, dir.hash(c.chosen));
    EXPECT_EQ(launcher_boot_check::ok, taken.candidate.check);
    EXPECT_TRUE(taken.candidate.early);
    EXPECT_EQ(ClientDir::bytes_of(c.chosen), taken.bytes);
  }
}

// Whatever happens to the file after its check, the boot gets either the
// very bytes checked or a check of its own: never bytes nobody checked.
TEST_F(LauncherEarlyCheckTest, ABootNeverTakesBytesThatChangedAfterTheirCheck) {
  const std::string other = "#!/bin/sh\necho planted\n";
  struct Case {
    const char* what;
    std::function<void(ClientDir&)> change;
    launcher_boot_check check;
    std::string bytes;  // those executed, when the check passes
  } cases[] = {
      {"another file renamed over it", [&](ClientDir& d) { d.swap("game_2", other); },
       launcher_boot_check::mismatch, ""},
      {"rewritten in place",
       [&](ClientDir& d) {
         struct stat before;
         ASSERT_EQ(0, stat(d.path("game_2").c_str(), &before));
         quen_test::wait_past_change_time(before.st_ctim);
         const int fd = open(d.path("game_2").c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(1, pwrite(fd, "X", 1, 0));
         close(fd);
       },
       launcher_boot_check::mismatch, ""},
      {"a new install under its name", [&](ClientDir& d) { d.install("game_2", other); }, launcher_boot_check::ok,
       other},
      {"the same bytes installed again", [&](ClientDir& d) { d.install("game_2", ClientDir::bytes_of("game_2")); },
       launcher_boot_check::ok, ClientDir::bytes_of("game_2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientDir dir({"game_1", "game_2"});
    launcher_early_check check;
    ASSERT_TRUE(check.start(dir.settings(&gate)));
    ASSERT_TRUE(settle(check));
    c.change(dir);
    Taken taken = take(check, dir, "game_2", dir.hash("game_2"));
    EXPECT_EQ(c.check, taken.candidate.check);
    EXPECT_FALSE(taken.candidate.early);
    EXPECT_EQ(c.bytes, taken.bytes);
  }
}

// Asked again after the choice may have changed, the worker checks the new
// choice; the same file unchanged keeps its verdict without a second
// hashing.
TEST_F(LauncherEarlyCheckTest, AskedAgainItChecksTheNewChoiceAndKeepsAnUnchangedOne) {
  const std::string other = "#!/bin/sh\necho newer bytes\n";
  struct Case {
    const char* what;
    std::function<void(ClientDir&, launcher_early_check&)> change;
    std::string chosen, bytes;
    bool hashed_again;
  } cases[] = {
      {"beta mode toggled",
       [](ClientDir&, launcher_early_check& check) {
         beta = 1;
         check.refresh();
       },
       "game_beta_7", ClientDir::bytes_of("game_beta_7"), true},
      {"a newer client installed by the run",
       [](ClientDir& d, launcher_early_check& check) {
         d.install("game_8", ClientDir::bytes_of("game_8"));
         check.refresh_after_run(nullptr);
       },
       "game_8", ClientDir::bytes_of("game_8"), true},
      {"a new file under the name installed by the run",
       [&](ClientDir& d, launcher_early_check& check) {
         d.install("game_6", other);
         check.refresh_after_run(nullptr);
       },
       "game_6", other, true},
      {"nothing changed",
       [](ClientDir&, launcher_early_check& check) { check.refresh_after_run(nullptr); }, "game_6",
       ClientDir::bytes_of("game_6"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beta = 0;
    StepGate steps;
    ClientDir dir({"game_6", "game_beta_7"});
    launcher_early_check check;
    ASSERT_TRUE(check.start(dir.settings(&steps)));
    ASSERT_TRUE(settle(check));
    const int hashed = steps.count(launcher_early_step::hash);
    c.change(dir, check);
    ASSERT_TRUE(settle(check));
    EXPECT_EQ(2, steps.count(launcher_early_step::foresee));
    EXPECT_EQ(c.hashed_again, steps.count(launcher_early_step::hash) > hashed);
    Taken taken = take(check, dir, c.chosen, dir.hash(c.chosen));
    EXPECT_TRUE(taken.candidate.early);
    EXPECT_EQ(c.bytes, taken.bytes);
  }
}

// Without the local manifest (an untrusted folder) nothing is foreseen
// until the run's end brings the entries the boot believes.
TEST_F(LauncherEarlyCheckTest, AnUntrustedFolderIsCheckedAgainstTheEntriesOfTheRunAlone) {
  for (bool run_ended : {false, true}) {
    SCOPED_TRACE(run_ended ? "the run's entries given" : "no entries yet");
    ClientDir dir({"game_1", "game_2"});
    launcher_early_check check;
    ASSERT_TRUE(check.start(dir.settings(&gate, false)));
    ASSERT_TRUE(settle(check));
    if (run_ended) {
      mzu_file_manifest verified;
      dir.list({"game_1"}, &verified);
      check.refresh_after_run(&verified);
      ASSERT_TRUE(settle(check));
    }
    Taken taken = take(check, dir, "game_1", dir.hash("game_1"));
    EXPECT_EQ(launcher_boot_check::ok, taken.candidate.check);
    EXPECT_EQ(run_ended, taken.candidate.early);
  }
}

// A boot that comes while its file is being hashed waits for that hashing
// and takes its verdict.
TEST_F(LauncherEarlyCheckTest, TheBootWaitsForTheHashingOfItsFile) {
  ClientDir dir({"game_1"});
  gate.hold_at(launcher_early_step::hash, 1);
  launcher_early_check check;
  ASSERT_TRUE(check.start(dir.settings(&gate)));
  gate.wait_held();
  EXPECT_FALSE(check.settled());
  Taken taken;
  std::thread boot([&] { taken = take(check, dir, "game_1", dir.hash("game_1")); });
  gate.open();
  boot.join();
  EXPECT_TRUE(taken.candidate.early);
  EXPECT_EQ(ClientDir::bytes_of("game_1"), taken.bytes);
}

// A stop abandons the hashing after the block under way, gives up waiting
// for an install, and leaves no descriptor open; the boot then checks by
// itself.
TEST_F(LauncherEarlyCheckTest, AStopAbandonsTheWorkAtOnce) {
  ClientDir dir({"game_1"});
  dir.install("game_1", std::string(8 << 20, 'x'));
  const int descriptors = open_descriptors();
  {
    SCOPED_TRACE("while hashing");
    StepGate steps;
    steps.hold_at(launcher_early_step::hash, 2);
    launcher_early_check check;
    ASSERT_TRUE(check.start(dir.settings(&steps)));
    steps.wait_held();
    std::thread stopping([&] { check.stop(); });
    // A stopped check is settled at once; the worker ends after its block.
    ASSERT_TRUE(settle(check));
    steps.open();
    stopping.join();
    EXPECT_EQ(2, steps.count(launcher_early_step::hash));
    EXPECT_EQ(descriptors, open_descriptors());
    EXPECT_FALSE(take(check, dir, "game_1", dir.hash("game_1")).candidate.early);
  }
  {
    SCOPED_TRACE("while an install holds the mutex");
    launcher_early_check check;
    quen_mutex_lock installing(dir.install_mutex);
    ASSERT_TRUE(check.start(dir.settings(&gate)));
    EXPECT_FALSE(check.settled());
    check.stop();
    EXPECT_TRUE(check.settled());
    EXPECT_EQ(descriptors, open_descriptors());
  }
}

}  // namespace
