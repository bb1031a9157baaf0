#include "quen_core/quen_atomic_file.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Writes text through the stream functions; the result of the commit.
int replace(const std::string& path, const char* text, int mode = 0666) {
  FILE* file = quen_atomic_file_open(path.c_str(), mode);
  if (file == nullptr) return -1;
  fputs(text, file);
  return quen_atomic_file_commit(file, path.c_str());
}

// The old file is replaced by a committed stream only, and no temporary
// file stays behind either way.
TEST(QuenAtomicFileTest, CommitReplacesAbandonKeeps) {
  struct Case {
    bool commit;
    std::string expect;
  } cases[] = {{true, "new text"}, {false, "old text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commit ? "commit" : "abandon");
    quen_test::TempDir dir;
    const std::string path = dir.write("settings.cfg", "old text");
    FILE* file = quen_atomic_file_open(path.c_str(), 0666);
    ASSERT_NE(nullptr, file);
    fputs("new text", file);
    EXPECT_EQ("old text", read_file(path)) << "untouched until the end";
    if (c.commit) EXPECT_EQ(1, quen_atomic_file_commit(file, path.c_str()));
    else quen_atomic_file_abandon(file, path.c_str());
    EXPECT_EQ(c.expect, read_file(path));
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}

// Whatever was left at the temporary name, a stale file or a symbolic link
// planted there, is replaced and never written through; the link's target
// stays as it was.
TEST(QuenAtomicFileTest, LeftoverAtTemporaryNameIsNotFollowed) {
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "symbolic link" : "stale file");
    quen_test::TempDir dir;
    const std::string victim = dir.write("victim", "precious");
    const std::string path = dir.write("settings.cfg", "old text");
    if (link) {
      ASSERT_EQ(0, symlink(victim.c_str(), (path + ".tmp").c_str()));
    } else {
      dir.write("settings.cfg.tmp", "half of an older save");
    }
    EXPECT_EQ(1, replace(path, "new text"));
    EXPECT_EQ("new text", read_file(path));
    EXPECT_EQ("precious", read_file(victim));
    struct stat info;
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}

// A replacement that cannot happen leaves the old file, and no temporary
// file, behind: the target is a directory the rename cannot replace, or
// its directory does not exist.
TEST(QuenAtomicFileTest, FailureKeepsOldFile) {
  quen_test::TempDir dir;
  const std::string busy = dir.file("busy");
  dir.write("busy/inside", "kept");
  EXPECT_EQ(0, replace(busy, "new text"));
  EXPECT_EQ("kept", read_file(busy + "/inside"));
  EXPECT_FALSE(exists(busy + ".tmp"));

  EXPECT_EQ(-1, replace(dir.file("missing/settings.cfg"), "new text"));

  const std::string temporary = dir.write("download.tmp", "new version");
  EXPECT_EQ(0, quen_atomic_file_move_into_place(temporary.c_str(), busy.c_str()));
  EXPECT_EQ("new version", read_file(temporary));
  EXPECT_EQ("kept", read_file(busy + "/inside"));
}

// The file gets the caller's mode, reduced by the umask as open does.
TEST(QuenAtomicFileTest, NewFileHasCallersMode) {
  struct Case {
    int mode;
    mode_t mask;
    int expect;
  } cases[] = {{0644, 022, 0644}, {0666, 022, 0644}, {0600, 0, 0600}, {0666, 077, 0600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    quen_test::TempDir dir;
    const std::string path = dir.write("file", "old text");
    ASSERT_EQ(0, chmod(path.c_str(), 0600));
    mode_t old_mask = umask(c.mask);
    int result = replace(path, "new text", c.mode);
    umask(old_mask);
    ASSERT_EQ(1, result);
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(c.expect, static_cast<int>(info.st_mode & 07777));
  }
}

// A finished file written elsewhere moves over the old one in one step.
TEST(QuenAtomicFileTest, MoveIntoPlaceReplacesOldFile) {
  quen_test::TempDir dir;
  const std::string temporary = dir.write("download.tmp", "new version");
  const std::string path = dir.write("client", "old version");
  EXPECT_EQ(1, quen_atomic_file_move_into_place(temporary.c_str(), path.c_str()));
  EXPECT_EQ("new version", read_file(path));
  EXPECT_FALSE(exists(temporary));
}

}  // namespace
