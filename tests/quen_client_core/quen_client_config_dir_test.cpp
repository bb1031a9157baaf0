/*
 * Tests how the client picks, creates and enters its config directory from a base name. Candidates
 * are tried in this order: $HOME/Library/base, ./.base, /tmp/base and ./base. An existing entry is
 * refused when it is a file, a link, group- or world-writable, owned by another user or inside a
 * folder others can write. Set-up stores the first candidate that passes, logs a "Checking config
 * directory" line for each candidate tried, and exposes the stored path through
 * quen_client_get_config_directory_path. Further tests cover a missing HOME, null arguments, a
 * second set-up and the errors quen_client_cd_to_config_directory reports.
 */
#include "quen_client_core/quen_client_config_dir.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using quen_test::LogCapture;
using quen_test::ScopedEnv;
using quen_test::ScopedWorkingDirectory;
using quen_test::TempDir;

// The last line logged when all four candidates fail.
const char kGiveUp[] = "quen_client_set_up_config_directory() - Giving up.  Cannot create config directory.\n";

// Returns "(none)" when no path is stored, so before-and-after comparisons work even before any
// set-up.
std::string stored_path() {
  const char* path = quen_client_get_config_directory_path();
  return path != nullptr ? path : "(none)";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A base name of this process alone, since one candidate lies in /tmp.
std::string unique_base(const char* tag) { return std::string("quen-cfg-") + std::to_string(getpid()) + "-" + tag; }

// What a case puts under a candidate's name before the set-up.
// kBelowAnOpenFolder: nothing, in a folder that others may write.
enum class Occupant {
  kNothing,
  kOwnDirectory,
  kOpenDirectory,
  kGroupWritable,
  // A link to this user's own private directory; it is still refused, as the table below expects.
  kSymlinkToOwn,
  // Needs root, because the directory is handed to another user with chown.
  kForeignDirectory,
  kFile,
  kBelowAnOpenFolder
};

// The set-up with HOME pointing into a fresh home directory and the working
// directory in a fresh work directory; the log is captured at level 3.
class ConfigDirTest : public ::testing::Test {
 protected:
  // Puts occupant at path; false when this process cannot (another owner
  // needs root).
  bool place(Occupant occupant, const std::string& path) {
    // The parent is created for every occupant, so even kNothing leaves the folder in place; for
    // the home candidate that folder is HOME/Library.
    size_t slash = path.rfind('/');
    quen_test::make_dirs(path.substr(0, slash));
    switch (occupant) {
      case Occupant::kNothing:
        return true;
      case Occupant::kOwnDirectory:
        return mkdir(path.c_str(), 0750) == 0;
      case Occupant::kOpenDirectory:
        // The mode is set with chmod after mkdir because the umask can remove bits from mkdir's
        // mode but does not affect chmod.
        return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0777) == 0;
      case Occupant::kGroupWritable:
        return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), 0770) == 0;
      case Occupant::kSymlinkToOwn:
        // The target is a 0700 directory inside the temporary root, so only the link itself is
        // left for the set-up to reject.
        return quen_test::make_dirs(dir_.file("target")) && chmod(dir_.file("target").c_str(), 0700) == 0 &&
               symlink(dir_.file("target").c_str(), path.c_str()) == 0;
      case Occupant::kForeignDirectory:
        // Returns false without root, and the caller treats that as a row it cannot arrange.
        return geteuid() == 0 && mkdir(path.c_str(), 0700) == 0 &&
               chown(path.c_str(), static_cast<uid_t>(quen_test::unprivileged_uid()), 0) == 0;
      case Occupant::kFile:
        return quen_test::write_file(path, "");
      case Occupant::kBelowAnOpenFolder:
        // Opens the candidate's parent to everyone and puts nothing at the candidate itself.
        return chmod(path.substr(0, slash).c_str(), 0777) == 0;
    }
    return false;
  }

  // Members are built in declaration order: dir_ first, then the two folders, which are created
  // before HOME and the working directory are pointed at them.
  TempDir dir_;
  std::string home_ = dir_.file("home");
  std::string work_ = dir_.file("work");
  bool made_ = quen_test::make_dirs(home_) && quen_test::make_dirs(work_);
  ScopedEnv home_variable_{"HOME", home_.c_str()};
  ScopedWorkingDirectory cwd_{work_};
  LogCapture log_{3};
};

// Each row places occupants at the four candidates and names the first one expected to pass. For
// example, in the row {kFile, kSymlinkToOwn, kForeignDirectory, kN} the file, the link and the
// foreign directory are refused, and the bare base in the working directory is created, giving
// index 3.
TEST_F(ConfigDirTest, TakesTheFirstCandidateNobodyElseControls) {
  const Occupant kN = Occupant::kNothing, kFile = Occupant::kFile;
  struct Case {
    Occupant home, dot, tmp, bare;
    int chosen;  // index of the candidate taken, -1 for none
  } cases[] = {
      {kN, kN, kN, kN, 0},
      {Occupant::kOwnDirectory, kN, kN, kN, 0},
      {Occupant::kOpenDirectory, kN, kN, kN, 1},
      {Occupant::kGroupWritable, kN, kN, kN, 1},
      {Occupant::kSymlinkToOwn, kN, kN, kN, 1},
      {Occupant::kForeignDirectory, kN, kN, kN, 1},
      {kFile, kN, kN, kN, 1},
      {Occupant::kBelowAnOpenFolder, kN, kN, kN, 1},
      {kFile, Occupant::kOpenDirectory, kN, kN, 2},
      {kFile, Occupant::kSymlinkToOwn, Occupant::kForeignDirectory, kN, 3},
      {kFile, kFile, Occupant::kOpenDirectory, Occupant::kOwnDirectory, 3},
      {kFile, kFile, kFile, kFile, -1},
  };
  int row = 0;
  for (const Case& c : cases) {
    // A fresh base per row keeps rows from seeing each other's directories; the process id in it
    // avoids clashes in the shared /tmp.
    std::string base = unique_base(std::to_string(row++).c_str());
    const std::string places[] = {home_ + "/Library/" + base, work_ + "/." + base, "/tmp/" + base, work_ + "/" + base};
    const std::string names[] = {home_ + "/Library/" + base, "." + base, "/tmp/" + base, base};
    const Occupant occupants[] = {c.home, c.dot, c.tmp, c.bare};
    bool placed = true;
    // Placement stops at the first failure, and a row that could not be fully placed is not run.
    for (int i = 0; i < 4; ++i) placed = placed && place(occupants[i], places[i]);
    if (placed) {
      // Recorded before the call because a failed set-up must leave the stored path unchanged,
      // including a path stored by an earlier row.
      std::string before = stored_path();
      EXPECT_EQ(c.chosen >= 0 ? 1 : 0, quen_client_set_up_config_directory(base.c_str())) << "row " << row - 1;
      EXPECT_EQ(c.chosen >= 0 ? names[c.chosen] : before, stored_path()) << "row " << row - 1;
      std::string log = log_.text();
      // Every candidate before the chosen one, or all four when none is chosen, must be logged
      // with [FAIL].
      for (int i = 0; i < 4 && (c.chosen < 0 || i < c.chosen); ++i) {
        EXPECT_TRUE(contains(log, "Checking config directory: " + names[i] + " [FAIL]\n")) << log;
      }
      if (c.chosen >= 0) {
        EXPECT_TRUE(contains(log, "Checking config directory: " + names[c.chosen] + "\n")) << log;
        EXPECT_TRUE(contains(log, "got final config directory '" + names[c.chosen] + "'\n")) << log;
      } else {
        EXPECT_TRUE(contains(log, kGiveUp)) << log;
      }
    } else {
      // A row may go unarranged only when the test is not running as root.
      EXPECT_NE(0u, geteuid()) << "row " << row - 1 << " could not be arranged";
    }
    // /tmp lies outside the temporary root, so it needs its own cleanup. Library's mode is reset
    // because kBelowAnOpenFolder opened it and later rows reuse it.
    quen_test::remove_tree("/tmp/" + base);
    chmod((home_ + "/Library").c_str(), 0755);
  }
}

TEST_F(ConfigDirTest, CreatesAPrivateDirectoryWithIntermediatesForANestedBase) {
  ASSERT_EQ(1, quen_client_set_up_config_directory("outer/inner"));
  EXPECT_EQ(home_ + "/Library/outer/inner", stored_path());
  struct stat info;
  ASSERT_EQ(0, stat(stored_path().c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // No group or other permission bits may be set on the created directory.
  EXPECT_EQ(0u, info.st_mode & 077);
}

TEST_F(ConfigDirTest, WithoutHomeNothingIsTriedEvenThoughThePlatformKnowsTheHome) {
  ScopedEnv no_home("HOME", nullptr);
  std::string before = stored_path();
  // HOME alone decides: with it unset, set-up fails before checking any candidate and keeps the
  // stored path.
  EXPECT_EQ(0, quen_client_set_up_config_directory("Veldmarch"));
  EXPECT_EQ(before, stored_path());
  EXPECT_TRUE(contains(log_.text(),
                       "Error in quen_client_set_up_config_directory(), unable to fetch home directory - please set "
                       "HOME environment variable and restart.\n"));
  EXPECT_FALSE(contains(log_.text(), "Checking config directory"));
}

TEST_F(ConfigDirTest, ASecondSetUpIsReportedAndReplacesThePath) {
  ASSERT_EQ(1, quen_client_set_up_config_directory("First"));
  // The second set-up still succeeds and takes the new base; the change is only logged as an
  // error.
  ASSERT_EQ(1, quen_client_set_up_config_directory("Second"));
  EXPECT_EQ(home_ + "/Library/Second", stored_path());
  EXPECT_TRUE(contains(log_.text(),
                       "Error in quen_client_set_up_config_directory(), attempt to change config directory path after "
                       "initial configuration.\nOld path '" +
                           home_ + "/Library/First', new base name 'Second'\n"))
      << log_.text();
}

TEST_F(ConfigDirTest, NullArgumentsFail) {
  std::string before = stored_path();
  EXPECT_EQ(0, quen_client_set_up_config_directory(nullptr));
  EXPECT_EQ(before, stored_path());
  // Verifying a null path logs the null-path error, then a [FAIL] check line that prints the path
  // as "(null)".
  EXPECT_EQ(0, quen_client_verify_config_directory_path(nullptr));
  EXPECT_TRUE(contains(log_.text(),
                       "Error in quen_create_and_check_writeable_directory(), NULL path.\n"
                       "Checking config directory: (null) [FAIL]\n"));
}

TEST_F(ConfigDirTest, ChangesIntoTheStoredDirectory) {
  ASSERT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
  // Declared after set-up so the working directory is restored when the test ends, after the
  // change of directory below.
  ScopedWorkingDirectory restore(work_);
  EXPECT_EQ(1, quen_client_cd_to_config_directory());
  char here[PATH_MAX];
  char expected[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
  // getcwd returns a path with symbolic links resolved, so the stored path is resolved the same
  // way before comparing.
  ASSERT_NE(nullptr, realpath(stored_path().c_str(), expected));
  EXPECT_STREQ(expected, here);
}

// Three failures in turn: nothing at the path, a file at the path, and a directory the caller may
// not enter. Each logs its own reason, in that order.
TEST_F(ConfigDirTest, ReportsWhyTheDirectoryCannotBeEntered) {
  ASSERT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
  std::string path = stored_path();
  quen_test::remove_tree(path);
  EXPECT_EQ(0, quen_client_cd_to_config_directory());
  ASSERT_TRUE(quen_test::write_file(path, ""));
  EXPECT_EQ(0, quen_client_cd_to_config_directory());
  ASSERT_EQ(0, unlink(path.c_str()));
  ASSERT_EQ(0, mkdir(path.c_str(), 0700));
  // Without root the directory itself is closed; as nobody, root's temporary
  // directory already is.
  if (geteuid() != 0) {
    ASSERT_EQ(0, chmod(path.c_str(), 0));
  }
  EXPECT_EQ(0, quen_test::run_unprivileged([]() { return quen_client_cd_to_config_directory(); }));
  // Restores the mode so the temporary tree can be removed afterwards.
  chmod(path.c_str(), 0700);
  EXPECT_TRUE(contains(log_.text(),
                       "Error in quen_client_cd_to_config_directory(), target path does not exist.\n"
                       "Error in quen_client_cd_to_config_directory(), target path is not a directory.\n"
                       "Error in quen_client_cd_to_config_directory(), failed due to access permissions.\n"))
      << log_.text();
}

}  // namespace
