/*
 * Tests quen_unique_file_create, which opens a new file named as the prefix, a dot and an ending
 * of quen_unique_file_ending_length characters with the given mode and stores that name in a
 * Buffer, and quen_unique_file_remove_leftovers, which deletes entries left under the prefix and
 * returns their count. Both give -1 when the directory is missing, and a failed create leaves the
 * Buffer empty.
 */
#include "quen_core/quen_unique_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::directory_names;
using quen_test::read_file;
using quen_test::TempDir;

TEST(UniqueFileTest, EachFileIsNewPrivateAndNamedBesideThePrefix) {
  TempDir dir;
  const std::string prefix = dir.file("download.tmp");
  std::set<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    Buffer path;
    int fd = quen_unique_file_create(prefix.c_str(), 0600, &path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(3, write(fd, "abc", 3));
    close(fd);
    const std::string name = path.text;
    // The name's length is the prefix plus one for the dot plus the ending, and the set below must
    // end with twenty distinct paths.
    EXPECT_EQ(prefix.size() + 1 + quen_unique_file_ending_length, name.size()) << name;
    EXPECT_EQ(prefix + ".", name.substr(0, prefix.size() + 1));
    EXPECT_EQ("abc", read_file(name));
    struct stat info;
    // lstat, not stat, so a link standing in for the file would not pass as a regular file.
    ASSERT_EQ(0, lstat(name.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(0600u, info.st_mode & 07777);
    paths.insert(name);
  }
  EXPECT_EQ(20u, paths.size());
}

TEST(UniqueFileTest, NoDirectoryNoFile) {
  TempDir dir;
  Buffer path;
  path.append("stale");
  EXPECT_EQ(-1, quen_unique_file_create(dir.file("missing/download.tmp").c_str(), 0600, &path));
  EXPECT_STREQ("", path.text);
}

// Leftovers are removed by name: links go, their targets stay; other
// names and directories stay.
TEST(UniqueFileTest, LeftoversOfThePrefixAreRemovedWithoutFollowingLinks) {
  TempDir dir;
  const std::string victim = dir.write("victim", "precious");
  const std::string prefix = dir.file("executables/download.tmp");
  dir.write("executables/download.tmp", "old fixed name");
  dir.write("executables/download.tmp.k3j9x0qa", "crashed run");
  ASSERT_EQ(0, symlink(victim.c_str(), (prefix + ".planted1").c_str()));
  ASSERT_EQ(0, symlink(dir.file("victim_dir").c_str(), (prefix + ".planted2").c_str()));
  ASSERT_TRUE(quen_test::make_dirs(dir.file("victim_dir")));
  dir.write("victim_dir/inside", "kept");
  ASSERT_TRUE(quen_test::make_dirs(prefix + ".a_directory"));
  dir.write("executables/download.tmpx", "other");
  dir.write("executables/client", "client");

  // Four entries go: the plain prefix file, the dotted file and both links; the directory under
  // the prefix, "download.tmpx" without the dot and "client" stay, and the link targets keep their
  // contents.
  EXPECT_EQ(4, quen_unique_file_remove_leftovers(prefix.c_str()));
  EXPECT_EQ((std::vector<std::string>{"client", "download.tmp.a_directory", "download.tmpx"}),
            directory_names(dir.file("executables")));
  EXPECT_EQ("precious", read_file(victim));
  EXPECT_EQ("kept", read_file(dir.file("victim_dir/inside")));
  EXPECT_EQ(-1, quen_unique_file_remove_leftovers(dir.file("missing/download.tmp").c_str()));
}

}  // namespace
