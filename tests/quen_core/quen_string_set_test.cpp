/*
 * Checks that quen_string_set compares strings by their characters rather than by pointer, counts
 * only distinct entries, empties on clear, and still finds each of twenty thousand names after
 * growing.
 */
#include "quen_core/quen_string_set.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(StringSetTest, TellsNewStringsFromOnesHeldByContents) {
  quen_string_set set;
  std::string first = "client";
  std::string same_text = "client";
  EXPECT_EQ(1, set.insert(first.c_str()));
  // first and same_text are separate buffers with equal text, so the 0 shows lookup compares
  // contents, and "Client" is new because case matters.
  EXPECT_EQ(0, set.insert(same_text.c_str()));
  EXPECT_EQ(1, set.insert("Client"));
  EXPECT_EQ(1, set.insert(""));
  EXPECT_EQ(0, set.insert(""));
  EXPECT_EQ(3u, set.count());
  set.clear();
  EXPECT_EQ(0u, set.count());
  EXPECT_EQ(1, set.insert(same_text.c_str()));
}

// Across many doublings every string is still found, and none is taken
// for another.
TEST(StringSetTest, HoldsEveryStringThroughGrowth) {
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) texts.push_back("name_" + std::to_string(i));
  quen_string_set set;
  for (const std::string& t : texts) ASSERT_EQ(1, set.insert(t.c_str())) << t;
  for (const std::string& t : texts) {
    std::string copy = t;
    ASSERT_EQ(0, set.insert(copy.c_str())) << t;
  }
  EXPECT_EQ(texts.size(), set.count());
}

}  // namespace
