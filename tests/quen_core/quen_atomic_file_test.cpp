#include "quen_core/quen_atomic_file.h"

#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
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
    FILE* file = quen_atomic_file_open(path.c_str());
    ASSERT_NE(nullptr, file);
    fputs("new text", file);
    EXPECT_EQ("old text", read_file(path)) << "untouched until the end";
    if (c.commit) EXPECT_EQ(1, quen_atomic_file_commit(file, path.c_str()));
    else quen_atomic_file_abandon(file, path.c_str());
    EXPECT_EQ(c.expect, read_file(path));
    EXPECT_FALSE(exists(path + ".tmp"));
  }
}

}  // namespace
