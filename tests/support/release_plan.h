// A plan of the operators' release lines (quen_manifest/update_release_plan.h)
// read from the lines given, for tests. Header only; a line that does not
// read is a test failure.

#ifndef TESTS_SUPPORT_RELEASE_PLAN_H
#define TESTS_SUPPORT_RELEASE_PLAN_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quen_manifest/update_release_plan.h"

namespace quen_test {

inline update_release_plan plan_of(const std::vector<std::string>& lines) {
  update_release_plan plan;
  for (const std::string& text : lines) {
    update_release_line line;
    EXPECT_EQ(update_release_line_result::ok, update_release_line_parse(text.data(), text.size(), &line)) << text;
    plan.add(line);
  }
  return plan;
}

}  // namespace quen_test

#endif  // TESTS_SUPPORT_RELEASE_PLAN_H
