/*
 * Tests the file helpers against a temporary directory: name tests and file info through symbolic
 * links, the size of a large sparse file, the report when no record is given, unlinking, and
 * splitting a path into a directory and a last component. Before each test the fixture builds a
 * five-byte regular file, a subdirectory, a link to each and a link to a name that never exists,
 * so every test starts from the same tree.
 */
#include "quen_core/quen_file_util.h"

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::run_in_child;
using quen_test::TempDir;

class FileUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir.write("file.txt", "hello");
    directory = dir.file("sub");
    ASSERT_TRUE(quen_test::make_dirs(directory));
    ASSERT_EQ(0, symlink(file.c_str(), dir.file("link_to_file").c_str()));
    ASSERT_EQ(0, symlink(directory.c_str(), dir.file("link_to_dir").c_str()));
    // The target of this link is never created, so a test that follows links finds nothing there
    // even though the link itself exists.
    ASSERT_EQ(0, symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()));
  }

  TempDir dir;
  std::string file;
  std::string directory;
};

TEST_F(FileUtilTest, NameTestsFollowSymbolicLinks) {
  struct Case {
    const char* name;
    int in_use;
    int is_directory;
    int is_regular_file;
  } cases[] = {
      {"file.txt", 1, 0, 1},     {"sub", 1, 1, 0},     {"missing", 0, 0, 0},
      {"link_to_file", 1, 0, 1}, {"link_to_dir", 1, 1, 0}, {"dangling", 0, 0, 0},
  };
  // A dangling link gives the same three zeros as a missing name, because every name test looks at
  // what a link points to.
  for (const Case& c : cases) {
    std::string path = dir.file(c.name);
    EXPECT_EQ(c.in_use, quen_filename_in_use(path.c_str())) << c.name;
    EXPECT_EQ(c.is_directory, quen_filename_is_directory(path.c_str())) << c.name;
    EXPECT_EQ(c.is_regular_file, quen_filename_is_regular_file(path.c_str())) << c.name;
  }
}

TEST_F(FileUtilTest, FileInfoHoldsTypeSizeAndModificationTime) {
  // utimbuf holds the access time first and the modification time second, so only 1234567890
  // should come back in modify_time.
  struct utimbuf times = {1000000000, 1234567890};
  ASSERT_EQ(0, utime(file.c_str(), &times));
  // A sparse file past 4 GiB shows that the size is not cut to 32 bits.
  std::string big = dir.file("big.bin");
  // 5 GiB plus 3 is 5368709123 bytes, more than 32 bits hold; ftruncate extends the file without
  // writing any data.
  const int64_t kBigSize = (int64_t{5} << 30) + 3;
  int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, kBigSize));
  close(fd);

  quen_file_stat_info info;
  ASSERT_EQ(1, quen_filename_get_file_info(file.c_str(), &info));
  EXPECT_EQ(0, info.is_directory);
  EXPECT_EQ(1, info.is_regular_file);
  EXPECT_EQ(5, info.file_size);
  EXPECT_EQ(1234567890, info.modify_time);

  // Through the link the record describes the directory, not the link.
  ASSERT_EQ(1, quen_filename_get_file_info(dir.file("link_to_dir").c_str(), &info));
  EXPECT_EQ(1, info.is_directory);
  EXPECT_EQ(0, info.is_regular_file);

  ASSERT_EQ(1, quen_filename_get_file_info(big.c_str(), &info));
  EXPECT_EQ(kBigSize, info.file_size);
}

TEST_F(FileUtilTest, FileInfoOfMissingNameLeavesRecordUntouched) {
  // Every field is preset to 7, so any write by the failed lookup would show.
  quen_file_stat_info info = {7, 7, 7, 7};
  EXPECT_EQ(0, quen_filename_get_file_info(dir.file("missing").c_str(), &info));
  EXPECT_EQ(7, info.is_directory);
  EXPECT_EQ(7, info.is_regular_file);
  EXPECT_EQ(7, info.file_size);
  EXPECT_EQ(7, info.modify_time);
}

TEST_F(FileUtilTest, FileInfoWithoutRecordReports) {
  std::string output;
  int status = run_in_child(
      [&] {
        dup2(STDOUT_FILENO, STDERR_FILENO);  // the report, on the standard error without a log
        // The child exits with 0 only when the call returned 0, so the status checks the result
        // and the output checks the report.
        return quen_filename_get_file_info(file.c_str(), nullptr) == 0 ? 0 : 1;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("Error in quen_filename_get_file_info(), NULL dest.\n", output);
}

TEST_F(FileUtilTest, UnlinkRemovesFilesOnly) {
  EXPECT_EQ(0, quen_file_unlink(dir.file("link_to_file").c_str()));
  EXPECT_EQ(1, quen_filename_is_regular_file(file.c_str()));  // the link went, not its target
  EXPECT_EQ(0, quen_file_unlink(file.c_str()));
  EXPECT_EQ(0, quen_filename_in_use(file.c_str()));
  // Both a name that is already gone and a directory give -1, and the directory stays, as the next
  // check shows.
  EXPECT_EQ(-1, quen_file_unlink(file.c_str()));
  EXPECT_EQ(-1, quen_file_unlink(directory.c_str()));
  EXPECT_EQ(1, quen_filename_is_directory(directory.c_str()));
}

// A name without a slash gets "." as its directory, a name under the root gets "/", and a trailing
// slash leaves an empty last component.
TEST(SplitDirectoryTest, DirectoryPartAndLastComponent) {
  struct Case {
    const char* path;
    const char* directory;
    const char* last;
  } cases[] = {
      {"/home/u/executables/download.tmp", "/home/u/executables", "download.tmp"},
      {"relative/file", "relative", "file"},
      {"/file", "/", "file"},
      {"file", ".", "file"},
      {"dir/", "dir", ""},
  };
  for (const Case& c : cases) {
    Buffer directory;
    // The stale text shows that the directory part replaces what the Buffer held instead of being
    // appended to it.
    directory.append("stale");
    EXPECT_STREQ(c.last, quen_split_directory(c.path, &directory)) << c.path;
    EXPECT_STREQ(c.directory, directory.text) << c.path;
  }
}

}  // namespace
