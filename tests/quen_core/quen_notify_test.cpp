/*
 * Tests the process-wide reporting of library_code_notify. A report reaches the sink, or standard
 * error when no sink is set, only if its category survives the exclude mask, the debug level
 * allows it and reporting is enabled. library_code_notify_parts joins three pieces into one report
 * that passes the same filter.
 */
#include "quen_core/quen_notify.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"

namespace {

using quen_test::run_in_child;

// Keeps every report the sink receives.
void record(const char* message, void* reports) { static_cast<std::vector<std::string>*>(reports)->push_back(message); }

// The reporting state is process-wide: each case starts from the initial
// state with a recording sink and leaves the initial state behind.
class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override { set_library_code_notify_sink(record, &reports); }
  void TearDown() override {
    set_library_code_notify_sink(nullptr, nullptr);
    set_library_code_notify_exclude_mask(0);
    enable_library_code_notify();
    quen_client_debug_log_level = 1;
  }

  std::vector<std::string> reports;
};

TEST_F(NotifyTest, FiltersByCategoryMaskLevelAndSwitch) {
  // Read from the table: level 0 drops everything, and bit 256 needs level 3. A category of 0, or
  // one the mask strips of every bit, is dropped. Masking 256 out of 258 leaves 2, which passes at
  // level 1.
  struct Case {
    int level;
    int mask;
    int category;
    bool passes;
  } cases[] = {
      {2, 0, 256, false},   {3, 0, 256, true},  {1, 0, 4, true},    {0, 0, 4, false},
      {1, 4, 4, false},     {1, 4, 6, true},    {1, 0, 258, false}, {1, 256, 258, true},
      {3, 256, 256, false}, {1, 0, 0, false},   {1, 0, 16, true},
  };
  std::vector<std::string> expected;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    quen_client_debug_log_level = cases[i].level;
    set_library_code_notify_exclude_mask(cases[i].mask);
    std::string message = "case " + std::to_string(i);
    library_code_notify(message.c_str(), cases[i].category, 70);
    if (cases[i].passes) expected.push_back(message);
  }
  quen_client_debug_log_level = 3;
  set_library_code_notify_exclude_mask(0);
  // Disabling wins over the most permissive level and mask, and it drops parts reports as well as
  // plain ones.
  disable_library_code_notify();
  library_code_notify("while disabled", 4, 1);
  library_code_notify_parts("while ", "disabled", "", 256, 1);
  enable_library_code_notify();
  library_code_notify("enabled again", 4, 1);
  expected.push_back("enabled again");
  EXPECT_EQ(expected, reports);
}

TEST_F(NotifyTest, PartsJoinIntoOneFilteredMessage) {
  library_code_notify_parts("Error in f(), bad name '", "x", "'.", 4, 1);
  library_code_notify_parts("a ", nullptr, " b", 2, 0);
  library_code_notify_parts("trace '", "x", "'", 256, 0);  // needs level 3
  std::string long_middle(7000, 'm');
  library_code_notify_parts("<", long_middle.c_str(), ">", 4, 0);
  // A null piece prints as "(null)", and the joined text is cut at 5999 characters: "<" plus 5998
  // of the middle, so the ">" is lost.
  std::vector<std::string> expected = {"Error in f(), bad name 'x'.", "a (null) b", "<" + std::string(5998, 'm')};
  EXPECT_EQ(expected, reports);
}

TEST_F(NotifyTest, TheLatestSinkGetsTheMessageAndItsContext) {
  std::vector<std::string> other;
  // Sent before the sink is swapped, so it lands in reports; the new sink then gets only later
  // reports, each delivered with its own context pointer.
  library_code_notify(nullptr, 1, 0);
  set_library_code_notify_sink(record, &other);
  library_code_notify("to the other", 1, 0);
  EXPECT_EQ(std::vector<std::string>{"(null)"}, reports);
  EXPECT_EQ(std::vector<std::string>{"to the other"}, other);
}

// Without a sink (never set, or cleared) each report that passes is one
// line on the standard error; what the filter drops is not written.
TEST(NotifyDefaultTest, WithoutASinkReportsAreLinesOnStandardError) {
  std::string output;
  int status = run_in_child(
      [] {
        // Standard error is pointed at the captured standard output, so the lines written without
        // a sink show up in output.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        library_code_notify("first", 4, 1);
        library_code_notify("a trace", 256, 1);  // needs level 3
        library_code_notify(nullptr, 1, 1);
        std::vector<std::string> reports;
        set_library_code_notify_sink(record, &reports);
        library_code_notify("to the sink", 4, 1);
        set_library_code_notify_sink(nullptr, nullptr);
        library_code_notify_parts("back ", "on", " stderr", 4, 1);
        disable_library_code_notify();
        library_code_notify("while disabled", 4, 1);
        // The exit status tells whether the sink, set only briefly, got exactly its one report.
        return reports.size() == 1 ? 0 : 1;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("first\n(null)\nback on stderr\n", output);
}

}  // namespace
