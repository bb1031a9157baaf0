/*
 * Tests the directory helpers: recursive creation of the directories before a path's last
 * separator, and creation and write-checking of private directories. It also covers repair or
 * refusal of whatever already exists at such a path, and the check that no other user can change a
 * directory above a path. Failures append the offending path to the caller's Buffer, while null
 * paths go to the notify log that NotifyCapture records.
 */
#include "quen_core/quen_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/forked_child.h"
#include "tests/support/notify_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using quen_test::NotifyCapture;
using quen_test::ScopedWorkingDirectory;
using quen_test::TempDir;

// True only for an existing directory; stat follows symbolic links.
bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat, so a symbolic link counts as present even when its target is missing.
bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Each case runs in a fresh temporary directory that is also the working
// directory, so relative paths stay inside it.
class DirectoryTest : public ::testing::Test {
 protected:
  // Declared before cwd_, so it is constructed first and destroyed last, and the working directory
  // switches into a directory that already exists.
  TempDir dir_;
  ScopedWorkingDirectory cwd_{dir_.path()};
};

TEST_F(DirectoryTest, RecursiveMkdirCreatesEveryDirectoryBeforeTheLastSeparator) {
  struct Case {
    std::string path;
    std::vector<std::string> created;
    std::vector<std::string> absent;
  } cases[] = {
      {"a/b/file.txt", {"a", "a/b"}, {"a/b/file.txt"}},
      {"x//y/", {"x", "x/y"}, {}},
      {"p\\q\\r", {"p", "p/q"}, {"p\\q", "p/q/r"}},
      {"", {}, {}},
      {"plain", {}, {"plain"}},
      {dir_.file("abs/one/two"), {"abs", "abs/one"}, {"abs/one/two"}},
  };
  for (const Case& c : cases) {
    Buffer errors;
    EXPECT_EQ(1, quen_recursive_mkdir(c.path.c_str(), 0700, &errors)) << c.path;
    EXPECT_STREQ("", errors.text) << c.path;
    for (const std::string& d : c.created) EXPECT_TRUE(is_directory(d)) << c.path << ": " << d;
    for (const std::string& d : c.absent) EXPECT_FALSE(exists(d)) << c.path << ": " << d;
  }
}

// Even the leading root is written as a backslash, yet the path still resolves as absolute and
// back/slash is made inside the temporary directory.
TEST_F(DirectoryTest, RecursiveMkdirTurnsBackslashesIntoSlashesAndKeepsTheRoot) {
  std::string path = dir_.file("back/slash/");
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(1, quen_recursive_mkdir(path.c_str(), 0700, nullptr));
  EXPECT_TRUE(is_directory(dir_.file("back/slash")));
}

TEST_F(DirectoryTest, RecursiveMkdirUsesTheGivenMode) {
  // Clears the umask so the resulting mode shows exactly what was requested; it is restored right
  // after.
  mode_t old_mask = umask(0);
  EXPECT_EQ(1, quen_recursive_mkdir("m/n/", 0750, nullptr));
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(0, stat("m/n", &info));
  EXPECT_EQ(0750u, info.st_mode & 0777);
}

// Creation fails at f/x, the first component that cannot be made under the regular file f, and
// that prefix is appended after the Buffer's existing text; a null Buffer is accepted on failure
// as well.
TEST_F(DirectoryTest, RecursiveMkdirStopsBelowARegularFileAndAppendsThePath) {
  dir_.write("f", "");
  Buffer errors;
  errors.append("before;");
  EXPECT_EQ(0, quen_recursive_mkdir("f/x/y/", 0700, &errors));
  EXPECT_STREQ("before;f/x", errors.text);
  EXPECT_EQ(0, quen_recursive_mkdir("f/x/y/", 0700, nullptr));
}

// Each entry point returns 0 for a null path and leaves the Buffer empty, writing one notify line
// per call instead.
TEST_F(DirectoryTest, NullPathsAreReported) {
  NotifyCapture log;
  Buffer errors;
  EXPECT_EQ(0, quen_recursive_mkdir(nullptr, 0700, &errors));
  EXPECT_EQ(0, quen_create_private_directory(nullptr, &errors));
  EXPECT_EQ(0, quen_create_and_check_writeable_directory(nullptr, 0700, &errors));
  EXPECT_STREQ("", errors.text);
  EXPECT_EQ(
      "Error in quen_recursive_mkdir(), NULL path.\n"
      "Error in quen_create_private_directory(), NULL path.\n"
      "Error in quen_create_and_check_writeable_directory(), NULL path.\n",
      log.text());
}

TEST_F(DirectoryTest, WriteableCheckCreatesPrivateDirectoriesAndLeavesNoTestFile) {
  // A test file left behind by a crash is removed as well.
  dir_.write("old/xx-rw-test.qqq", "stale");
  // Each path must end as a directory with no xx-rw-test.qqq left in it; an empty path stands for
  // the working directory.
  for (const char* path : {"new/deeper", "old", "trailing/", ""}) {
    Buffer errors;
    EXPECT_EQ(1, quen_create_and_check_writeable_directory(path, 0755, &errors)) << path;
    EXPECT_STREQ("", errors.text) << path;
    std::string directory = path[0] != '\0' ? path : ".";
    EXPECT_TRUE(is_directory(directory)) << path;
    EXPECT_FALSE(exists(directory + "/xx-rw-test.qqq")) << path;
  }
  struct stat info;
  ASSERT_EQ(0, stat("new/deeper", &info));
  EXPECT_EQ(0u, info.st_mode & 077) << "created with 0700 whatever mode is passed";
}

// The Buffer receives the path that could not be made, here the whole requested path.
TEST_F(DirectoryTest, WriteableCheckFailsWhereADirectoryCannotBeMade) {
  dir_.write("f", "");
  Buffer errors;
  EXPECT_EQ(0, quen_create_and_check_writeable_directory("f/sub", 0700, &errors));
  EXPECT_STREQ("f/sub", errors.text);
}

TEST_F(DirectoryTest, WriteableCheckFailsOnAnExistingReadOnlyDirectory) {
  // Search permission on the temporary directory lets the unprivileged child reach ro.
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
  ASSERT_TRUE(quen_test::make_dirs(dir_.file("ro")));
  ASSERT_EQ(0, chmod(dir_.file("ro").c_str(), 0555));
  std::string ro = dir_.file("ro");
  // The directory belongs to the user the check runs as, so that it is
  // refused for lack of write permission, not for its owner.
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(ro.c_str(), static_cast<uid_t>(quen_test::unprivileged_uid()), static_cast<gid_t>(-1)));
  }
  // Runs in an unprivileged child because root may write into a 0555 directory; the failure names
  // the test file that could not be created.
  int status = quen_test::run_unprivileged([&ro]() {
    Buffer errors;
    CHILD_CHECK(quen_create_and_check_writeable_directory(ro.c_str(), 0700, &errors) == 0);
    CHILD_CHECK(ro + "/xx-rw-test.qqq" == errors.text);
    return 0;
  });
  EXPECT_EQ(0, status);
  chmod(ro.c_str(), 0755);
}

// Returns the permission bits of the entry itself, not of a link's target, or 0 when nothing
// exists there.
mode_t mode_of(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Both entry points that create a directory of ours: the private directory
// itself and the writable check built on it.
const std::function<int(const char*, Buffer*)> kPrivateDirectoryMakers[] = {
    [](const char* path, Buffer* errors) { return quen_create_private_directory(path, errors); },
    [](const char* path, Buffer* errors) { return quen_create_and_check_writeable_directory(path, 0700, errors); },
};

// Each setup runs once with each maker. A directory that group or others may write, sticky or not,
// is set to 0700 and a warning is logged, while 0755 is left alone. A symbolic link, even one to
// our own directory, a regular file and a directory owned by another user are all refused: the
// name goes to the Buffer and the mode stays as it was.
TEST_F(DirectoryTest, PrivateDirectoryIsCreatedOrRepairedAndAnythingElseIsRefused) {
  enum Setup { kMissing, kMode, kSymlinkToOwn, kFile, kForeign };
  struct Case {
    Setup setup;
    mode_t mode;      // kMode: the directory's mode; kForeign: its mode
    int result;
    mode_t expected;  // the mode afterwards
    bool repaired;    // the repair is logged
  } cases[] = {
      {kMissing, 0, 1, 0700, false},
      {kMode, 0777, 1, 0700, true},
      {kMode, 0770, 1, 0700, true},
      {kMode, 0702, 1, 0700, true},
      {kMode, 01777, 1, 0700, true},
      {kMode, 0755, 1, 0755, false},
      {kSymlinkToOwn, 0777, 0, 0777, false},
      {kFile, 0666, 0, 0666, false},
      {kForeign, 0777, 0, 0777, false},
  };
  // Gives every pass a distinct entry name, since both makers run for each case.
  int row = 0;
  for (const Case& c : cases) {
    for (const auto& make : kPrivateDirectoryMakers) {
      std::string name = "case" + std::to_string(row++);
      std::string checked = name;  // what is looked at afterwards
      // The umask is fixed only while the entries are arranged and is restored before the code
      // under test runs.
      mode_t old_mask = umask(022);
      bool placed = true;
      switch (c.setup) {
        case kMissing:
          name += "/deeper/";
          // The requested path ends in a slash, while the created directory is looked at without
          // it.
          checked = name.substr(0, name.size() - 1);
          break;
        case kMode:
        case kForeign:
          placed = mkdir(name.c_str(), 0700) == 0 && chmod(name.c_str(), c.mode) == 0;
          if (c.setup == kForeign) {
            // Giving the directory another owner needs root; without root the case cannot be
            // arranged.
            placed = placed && geteuid() == 0 &&
                     chown(name.c_str(), static_cast<uid_t>(quen_test::unprivileged_uid()), 0) == 0;
          }
          break;
        case kSymlinkToOwn:
          checked = name + "-target";
          placed = mkdir(checked.c_str(), 0700) == 0 && chmod(checked.c_str(), c.mode) == 0 &&
                   symlink(checked.c_str(), name.c_str()) == 0;
          break;
        case kFile:
          placed = quen_test::write_file(name, "") && chmod(name.c_str(), c.mode) == 0;
          break;
      }
      umask(old_mask);
      // Only the foreign-owner setup may go unarranged; any other setup that fails is reported as
      // a test failure.
      if (!placed) {
        EXPECT_EQ(kForeign, c.setup) << name << " could not be arranged";
        continue;
      }
      NotifyCapture log;
      Buffer errors;
      EXPECT_EQ(c.result, make(name.c_str(), &errors)) << name;
      // On failure the Buffer holds exactly the name passed in; on success it stays empty.
      EXPECT_STREQ(c.result == 0 ? name.c_str() : "", errors.text) << name;
      EXPECT_EQ(c.expected, mode_of(checked)) << name;
      const std::string line = "Warning in quen_create_private_directory(), directory '" + name +
                               "' was writable by other users; its mode is now 0700.\n";
      EXPECT_EQ(c.repaired ? line : "", log.text()) << name;
      chmod(checked.c_str(), 0700);
    }
  }
}

// Whatever sits at the test file's path is removed rather than written through: a link to a user's
// file, a dangling link, a hard link or a stale file. The check succeeds, the entry is gone, the
// user's file keeps its text and the dangling target is never created.
TEST_F(DirectoryTest, WriteableCheckNeverWritesThroughAnEntryAtTheTestFileName) {
  const std::string user_file = dir_.write("outside/user.txt", "the user's words");
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> plant;  // puts an entry at the test file's path
  } cases[] = {
      {"symlink", [&](const std::string& at) { return symlink(user_file.c_str(), at.c_str()) == 0; }},
      {"dangling", [&](const std::string& at) { return symlink(dir_.file("outside/new").c_str(), at.c_str()) == 0; }},
      {"hardlink", [&](const std::string& at) { return link(user_file.c_str(), at.c_str()) == 0; }},
      {"stale", [&](const std::string& at) { return quen_test::write_file(at, "left by a crash"); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(quen_test::make_dirs(c.name));
    ASSERT_EQ(0, chmod(c.name, 0700));
    const std::string test_file = std::string(c.name) + "/xx-rw-test.qqq";
    ASSERT_TRUE(c.plant(test_file)) << c.name;
    EXPECT_EQ(1, quen_create_and_check_writeable_directory(c.name, 0700, nullptr)) << c.name;
    EXPECT_FALSE(exists(test_file)) << c.name;
    EXPECT_EQ("the user's words", quen_test::read_file(user_file)) << c.name;
    EXPECT_FALSE(exists(dir_.file("outside/new"))) << c.name;
  }
}

// Nobody else may change a directory above the path: sticky folders such
// as /tmp are fine, a folder others may write is not, wherever it is on
// the way (links resolved), and folders yet to be made are not looked at.
TEST_F(DirectoryTest, AncestorsArePrivateUnlessAnotherUserCouldChangeOne) {
  struct Case {
    const char* what;
    mode_t above_mode;
    const char* path;
    bool expected;
  } cases[] = {
      {"private", 0755, "above/home/Library/Veldmarch", true},
      {"yet to be made", 0755, "above/home/new/Library/Veldmarch", true},
      {"sticky and open", 01777, "above/home/Library/Veldmarch", true},
      {"open", 0777, "above/home/Library/Veldmarch", false},
      {"group may write", 0775, "above/home/Library/Veldmarch", false},
      {"open, reached through a link", 0777, "link/Library/Veldmarch", false},
      {"open, the direct parent", 0777, "above/Veldmarch", false},
  };
  // Each case builds above/home/Library, with above's mode varied and a link to above/home, then
  // asks by both a relative and an absolute path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.path());
    ASSERT_EQ(0, mkdir("above", 0700));
    ASSERT_EQ(0, mkdir("above/home", 0700));
    ASSERT_EQ(0, mkdir("above/home/Library", 0700));
    // The link's target is relative to the link's own directory, the working directory, so
    // link/Library resolves to above/home/Library.
    ASSERT_EQ(0, symlink("above/home", "link"));
    ASSERT_EQ(0, chmod("above", c.above_mode));
    EXPECT_EQ(c.expected, quen_directory_ancestors_private(c.path)) << "relative";
    EXPECT_EQ(c.expected, quen_directory_ancestors_private(dir.file(c.path).c_str())) << "absolute";
  }
}

}  // namespace
