/*
 * Loads an exclude list from a text file, one name per line, and asks whether an entry's name is
 * on it. excludes() wraps a bare name in an entry because contains() takes entries.
 */
#include "quen_manifest/mzu_exclude_manifest.h"

#include <string>

#include <gtest/gtest.h>

#include "quen_core/quen_string.h"
#include "tests/support/temp_dir.h"

namespace {

// 1 when the exclude manifest names name.
int excludes(const mzu_exclude_manifest& exclude, const char* name) {
  mzu_file_manifest_entry entry;
  entry.name = quen_string_dup(name);
  return exclude.contains(&entry);
}

TEST(ExcludeManifestTest, ReadsOneExactNamePerLineSkippingCommentsAndBlankLines) {
  quen_test::TempDir dir;
  // Leading blanks and a CRLF's \r are dropped, trailing blanks are kept, and lines whose first
  // non-blank is # are skipped, so two names load. Matching is exact and case-sensitive.
  std::string path = dir.write("exclude.lst", "# keep\n  data/readme.txt\n\n\t \n \t# indented comment\r\nsaved game \n");
  mzu_exclude_manifest exclude;
  EXPECT_EQ(2, exclude.load_file(path.c_str()));
  ASSERT_NE(nullptr, exclude.entries);
  EXPECT_STREQ("data/readme.txt", exclude.entries->name);
  EXPECT_EQ(1, excludes(exclude, "data/readme.txt"));
  EXPECT_EQ(0, excludes(exclude, "data/README.txt"));
  EXPECT_EQ(1, excludes(exclude, "saved game "));
  EXPECT_EQ(0, excludes(exclude, "saved game"));
  EXPECT_EQ(0, exclude.contains(nullptr));
}

TEST(ExcludeManifestTest, AMissingFileGivesAnEmptyList) {
  quen_test::TempDir dir;
  mzu_exclude_manifest exclude;
  EXPECT_EQ(-1, exclude.load_file(dir.file("missing").c_str()));
  EXPECT_EQ(nullptr, exclude.entries);
  EXPECT_EQ(0, excludes(exclude, "anything"));
}

}  // namespace
