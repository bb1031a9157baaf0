/*
 * Tests the decimal printers and quen_signal_safe_logfile, a writer on a raw descriptor. open
 * creates or appends to a file and refuses links. write and write_integer report a failure once
 * per streak of failures, and a recursion depth counter makes write refuse past a limit. The
 * report tests run each body in a forked child whose reports go to a file, so they can be read
 * back.
 */
#include "quen_core/quen_signal_safe_logfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"
#include "tests/support/notify_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::read_file;
using quen_test::run_in_child;
using quen_test::TempDir;

// The exact reports expected in the process log for a failed write and for the limiter.
const char kWriteFailed[] = "Error in quen_signal_safe_logfile::write(), write failed.\n";
const char kLimiter[] = "Error in quen_signal_safe_logfile::write(), recursion limiter triggered.\n";

// A descriptor on which every write fails.
int unwritable_fd() { return open("/dev/null", O_RDONLY); }

TEST(DecimalIntegerTest, PrintsEveryMagnitudeIncludingTheMostNegative) {
  struct Case {
    int value;
    const char* text;
  } cases[] = {
      {0, "0"},           {7, "7"},
      {-7, "-7"},         {9, "9"},
      {10, "10"},         {-10, "-10"},
      {-9, "-9"},         {1234567, "1234567"},
      {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
      {INT_MIN + 1, "-2147483647"},
  };
  TempDir dir;
  std::string path = dir.file("ints.txt");
  quen_signal_safe_logfile writer;
  ASSERT_EQ(1, writer.open(path.c_str()));
  std::string expected;
  for (const Case& c : cases) {
    char text[72];
    // Filled with 'x' so the test sees the terminator being written.
    memset(text, 'x', sizeof(text));
    signal_safe_print_decimal_integer(text, c.value);
    EXPECT_STREQ(c.text, text) << c.value;
    EXPECT_EQ(1, writer.write_integer(c.value));
    EXPECT_EQ(1, writer.write(","));
    expected += std::string(c.text) + ",";
  }
  writer.close();
  EXPECT_EQ(expected, read_file(path));
}

TEST(DecimalIntegerTest, RecursivePrintWritesMagnitudeFromPosition) {
  char text[32] = "ab";
  // The magnitude is written without a sign, starting at index 2, and the index past it is
  // returned: 2 + 2 = 4, and 2 + 10 = 12 for INT_MIN, whose magnitude no int holds.
  EXPECT_EQ(4, recursive_print_decimal_integer(text, 2, -45));
  EXPECT_STREQ("ab45", text);
  EXPECT_EQ(12, recursive_print_decimal_integer(text, 2, INT_MIN));
  EXPECT_STREQ("ab2147483648", text);
}

// 1 when descriptor fd is closed on exec.
int closed_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? 1 : 0; }

TEST(SignalSafeLogfileTest, OpenCreatesWithMode0644AndAppends) {
  TempDir dir;
  std::string path = dir.file("log.txt");
  // umask can only be read by setting it, so it is set and restored at once; the created mode is
  // 0644 less those bits.
  mode_t mask = umask(0);
  umask(mask);
  {
    quen_signal_safe_logfile writer;
    EXPECT_EQ(-1, writer.fd);
    ASSERT_EQ(1, writer.open(path.c_str()));
    EXPECT_GE(writer.fd, 0);
    EXPECT_EQ(1, closed_on_exec(writer.fd)) << "a program the process becomes would inherit the log";
    EXPECT_EQ(1, writer.write("first\n"));
    // A null text is written as "(null)" and counts as success.
    EXPECT_EQ(1, writer.write(nullptr));
  }  // the destructor closes
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0644 & ~mask, st.st_mode & 0777);

  quen_signal_safe_logfile writer;
  ASSERT_EQ(1, writer.open(path.c_str()));
  EXPECT_EQ(1, writer.write("second\n"));
  writer.close();
  EXPECT_EQ(-1, writer.fd);
  writer.close();  // closing twice is harmless
  // The second open appended after the first writer's text instead of truncating it.
  EXPECT_EQ("first\n(null)second\n", read_file(path));
}

TEST(SignalSafeLogfileTest, OpenFailureLeavesWriterClosed) {
  TempDir dir;
  const std::string user_file = dir.write("user.txt", "the user's words");
  ASSERT_EQ(0, symlink(user_file.c_str(), dir.file("linked.txt").c_str()));
  ASSERT_EQ(0, symlink(dir.file("absent.txt").c_str(), dir.file("dangling.txt").c_str()));
  for (const char* name : {"missing/log.txt", "linked.txt", "dangling.txt"}) {
    quen_signal_safe_logfile writer;
    ASSERT_EQ(1, writer.open(dir.file("ok.txt").c_str()));
    // A failed open also drops the descriptor that was already open. A link is refused both when
    // it names an existing file and when it dangles, and neither target is written or created.
    EXPECT_EQ(0, writer.open(dir.file(name).c_str())) << name;
    EXPECT_EQ(-1, writer.fd) << name;
  }
  EXPECT_EQ("the user's words", read_file(user_file));
  EXPECT_NE(0, access(dir.file("absent.txt").c_str(), F_OK));
}

TEST(SignalSafeLogfileTest, UseStdoutWritesToStandardOutput) {
  std::string output;
  int status = run_in_child(
      [] {
        quen_signal_safe_logfile writer;
        // The writer gets its own duplicate of standard output, numbered above 1 and closed on
        // exec.
        CHILD_CHECK(writer.use_stdout_fd() == 1);
        CHILD_CHECK(writer.fd > STDOUT_FILENO);
        CHILD_CHECK(closed_on_exec(writer.fd) == 1);
        CHILD_CHECK(writer.write("to stdout ") == 1);
        CHILD_CHECK(writer.write_integer(-12) == 1);
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("to stdout -12", output);
}

// The reports of the writer go to a file of the test.
class SignalSafeLogfileReportTest : public ::testing::Test {
 protected:
  int run(const std::function<int(quen_signal_safe_logfile&)>& body) {
    return run_in_child([&] {
      // O_EXCL makes each run need a fresh log file, which is why the limiter cases unlink it
      // first.
      int reports = open(log_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0600);
      CHILD_CHECK(reports >= 0);
      quen_test::send_reports_to(reports);
      quen_signal_safe_logfile writer;
      return body(writer);
    });
  }

  TempDir dir;
  std::string log_path = dir.file("process.log");
};

TEST_F(SignalSafeLogfileReportTest, FailedWriteIsReportedOncePerStreak) {
  std::string target = dir.file("target.txt");
  int status = run([&](quen_signal_safe_logfile& writer) {
    // Two failures in a row give one report. A successful write after reopening clears the flag,
    // so the next failure reports again: two reports in all.
    writer.fd = unwritable_fd();
    CHILD_CHECK(writer.write("lost 1") == 0);
    CHILD_CHECK(writer.write_error_reported == 1);
    CHILD_CHECK(writer.write_integer(5) == 0);
    CHILD_CHECK(writer.write_error_reported == 1);
    CHILD_CHECK(writer.open(target.c_str()) == 1);
    CHILD_CHECK(writer.write("kept") == 1);
    CHILD_CHECK(writer.write_error_reported == 0);
    writer.close();
    writer.fd = unwritable_fd();
    CHILD_CHECK(writer.write("lost 2") == 0);
    // A failed write leaves the depth where it found it.
    CHILD_CHECK(writer.recursion_depth == 0);
    return 0;
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ(std::string(kWriteFailed) + kWriteFailed, read_file(log_path));
  EXPECT_EQ("kept", read_file(target));
}

TEST_F(SignalSafeLogfileReportTest, RecursionLimiterReportsAtTheLimitAndRefusesBeyond) {
  // Below the limit, write works silently; at the limit, write refuses and reports; beyond it,
  // write refuses without a report. Each time the depth is left as set.
  struct Case {
    int depth;
    int result;
    const char* logged;
  } cases[] = {
      {quen_signal_safe_logfile::kMaxRecursionDepth - 1, 1, ""},
      {quen_signal_safe_logfile::kMaxRecursionDepth, 0, kLimiter},
      {quen_signal_safe_logfile::kMaxRecursionDepth + 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    unlink(log_path.c_str());
    std::string target = dir.file("target.txt");
    unlink(target.c_str());
    int status = run([&](quen_signal_safe_logfile& writer) {
      CHILD_CHECK(writer.open(target.c_str()) == 1);
      writer.recursion_depth = c.depth;
      CHILD_CHECK(writer.write("text") == c.result);
      CHILD_CHECK(writer.recursion_depth == c.depth);
      return 0;
    });
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.result ? "text" : "", read_file(target));
    EXPECT_EQ(c.logged, read_file(log_path));
  }
}

}  // namespace
