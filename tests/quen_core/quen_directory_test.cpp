#include "quen_core/quen_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

using quen_test::LogCapture;
using quen_test::ScopedWorkingDirectory;
using quen_test::TempDir;

bool is_directory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Each case runs in a fresh temporary directory that is also the working
// directory, so relative paths stay inside it.
class DirectoryTest : public ::testing::Test {
 protected:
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

TEST_F(DirectoryTest, RecursiveMkdirTurnsBackslashesIntoSlashesAndKeepsTheRoot) {
  std::string path = dir_.file("back/slash/");
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(1, quen_recursive_mkdir(path.c_str(), 0700, nullptr));
  EXPECT_TRUE(is_directory(dir_.file("back/slash")));
}

TEST_F(DirectoryTest, RecursiveMkdirUsesTheGivenMode) {
  mode_t old_mask = umask(0);
  EXPECT_EQ(1, quen_recursive_mkdir("m/n/", 0750, nullptr));
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(0, stat("m/n", &info));
  EXPECT_EQ(0750u, info.st_mode & 0777);
}

TEST_F(DirectoryTest, RecursiveMkdirStopsBelowARegularFileAndAppendsThePath) {
  dir_.write("f", "");
  Buffer errors;
  errors.append("before;");
  EXPECT_EQ(0, quen_recursive_mkdir("f/x/y/", 0700, &errors));
  EXPECT_STREQ("before;f/x", errors.text);
  EXPECT_EQ(0, quen_recursive_mkdir("f/x/y/", 0700, nullptr));
}

TEST_F(DirectoryTest, NullPathsAreReported) {
  LogCapture log;
  Buffer errors;
  EXPECT_EQ(0, quen_recursive_mkdir(nullptr, 0700, &errors));
  EXPECT_EQ(0, quen_create_and_check_writeable_directory(nullptr, 0700, &errors));
  EXPECT_STREQ("", errors.text);
  EXPECT_EQ(
      "Error in quen_recursive_mkdir(), NULL path.\n"
      "Error in quen_create_and_check_writeable_directory(), NULL path.\n",
      log.text());
}

TEST_F(DirectoryTest, WriteableCheckCreatesPrivateDirectoriesAndLeavesNoTestFile) {
  // A test file left behind by a crash is overwritten and removed as well.
  dir_.write("old/xx-rw-test.qqq", "stale");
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

TEST_F(DirectoryTest, WriteableCheckFailsWhereADirectoryCannotBeMade) {
  dir_.write("f", "");
  Buffer errors;
  EXPECT_EQ(0, quen_create_and_check_writeable_directory("f/sub", 0700, &errors));
  EXPECT_STREQ("f/sub", errors.text);
}

TEST_F(DirectoryTest, WriteableCheckFailsOnAnExistingReadOnlyDirectory) {
  ASSERT_EQ(0, chmod(dir_.path().c_str(), 0755));
  ASSERT_TRUE(quen_test::make_dirs(dir_.file("ro")));
  ASSERT_EQ(0, chmod(dir_.file("ro").c_str(), 0555));
  std::string ro = dir_.file("ro");
  int status = quen_test::run_unprivileged([&ro]() {
    Buffer errors;
    CHILD_CHECK(quen_create_and_check_writeable_directory(ro.c_str(), 0700, &errors) == 0);
    CHILD_CHECK(ro + "/xx-rw-test.qqq" == errors.text);
    return 0;
  });
  EXPECT_EQ(0, status);
  chmod(ro.c_str(), 0755);
}

}  // namespace
