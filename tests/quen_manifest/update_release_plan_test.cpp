#include "quen_manifest/update_release_plan.h"

#include <string.h>

#include <gtest/gtest.h>

namespace {

// Of lines about the same name the first counts; the plan writes its lines
// back in name order, withdrawals first.
TEST(UpdateReleasePlanTest, FirstLineOfANameCounts) {
  update_release_plan plan;
  for (const char* text : {"#rollout b 100 3", "#withdrawn c", "#rollout b 200 5", "#rollout a 300 2", "#withdrawn c",
                           "#withdrawn a"}) {
    update_release_line line;
    ASSERT_EQ(update_release_line_result::ok, update_release_line_parse(text, strlen(text), &line)) << text;
    plan.add(line);
  }
  ASSERT_NE(nullptr, plan.rollout_of("b"));
  EXPECT_EQ(100, plan.rollout_of("b")->start);
  EXPECT_EQ(3, plan.rollout_of("b")->days);
  EXPECT_EQ(nullptr, plan.rollout_of("c"));
  EXPECT_TRUE(plan.is_withdrawn("a"));
  EXPECT_FALSE(plan.is_withdrawn("b"));
  EXPECT_EQ(4u, plan.size());
  EXPECT_EQ("#withdrawn a\n#withdrawn c\n#rollout a 300 2\n#rollout b 100 3\n", plan.text());
  plan.clear();
  EXPECT_EQ(0u, plan.size());
}

}  // namespace
