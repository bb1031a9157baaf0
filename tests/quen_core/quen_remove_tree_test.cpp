/*
 * Tests quen_remove_tree, which removes a folder and everything below it, deleting links rather
 * than following them. Anything else, a link to a folder included, is refused as not_folder with
 * nothing removed.
 */
#include "quen_core/quen_remove_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using quen_test::directory_names;
using quen_test::TempDir;

// A tree with files, folders, and links to a folder and a file outside it:
// the links go, what they point at stays.
TEST(QuenRemoveTreeTest, RemovesEverythingBelowWithoutFollowingLinks) {
  TempDir dir;
  TempDir outside;
  outside.write("keep/file", "kept");
  dir.write("tree/a", "a");
  dir.write("tree/sub/b", "b");
  dir.write("tree/sub/deeper/c", "c");
  ASSERT_EQ(0, symlink(outside.file("keep").c_str(), dir.file("tree/sub/to_folder").c_str()));
  ASSERT_EQ(0, symlink(outside.file("keep/file").c_str(), dir.file("tree/to_file").c_str()));
  EXPECT_EQ(quen_remove_tree_result::removed, quen_remove_tree(dir.file("tree").c_str()));
  EXPECT_EQ(std::vector<std::string>(), directory_names(dir.path()));
  EXPECT_EQ("kept", quen_test::read_file(outside.file("keep/file")));
}

TEST(QuenRemoveTreeTest, RemovesNothingButAFolder) {
  TempDir dir;
  dir.write("keep/file", "kept");
  ASSERT_EQ(0, symlink(dir.file("keep").c_str(), dir.file("link").c_str()));
  // A trailing slash on a link to a folder makes most path lookups resolve through the link, yet
  // the call still refuses it.
  struct Case {
    const char* path;
  } cases[] = {{"link"}, {"link/"}, {"keep/file"}, {"missing"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(quen_remove_tree_result::not_folder, quen_remove_tree(dir.file(c.path).c_str()));
  }
  EXPECT_EQ(std::vector<std::string>({"keep", "link"}), directory_names(dir.path()));
  EXPECT_EQ("kept", quen_test::read_file(dir.file("keep/file")));
}

TEST(QuenRemoveTreeTest, AFolderTooDeepLeavesTheTreeIncomplete) {
  TempDir dir;
  std::string deep = "tree";
  // The chain is kQuenRemoveTreeMostDepth + 2 folders deep below tree, past the limit, so removal
  // stops short there.
  for (int i = 0; i <= kQuenRemoveTreeMostDepth + 1; ++i) deep += "/d";
  dir.write(deep + "/file", "x");
  dir.write("tree/shallow", "x");
  EXPECT_EQ(quen_remove_tree_result::incomplete, quen_remove_tree(dir.file("tree").c_str()));
  // The shallow file still goes; only the start of the deep chain is left.
  EXPECT_EQ(std::vector<std::string>({"d"}), directory_names(dir.file("tree")));
}

}  // namespace
