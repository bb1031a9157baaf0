/*
 * Tests the client debug log, which opens on its first message. It writes to a named file, to an
 * auto-open name placed under /tmp, or to standard output when no name is set. Names can be set
 * only while the log is closed. A failed open silences the log until a name is set again, and an
 * existing file larger than kDebugLogSetAsideBytes becomes the ".old" copy before a run writes.
 * run_in_child returns the child's status and, when asked, its standard output, and CHILD_CHECK
 * fails the child. Further cases cover truncation, hexdump filtering, whole-line writes from two
 * threads and bounded nesting when every write fails.
 */
#include "quen_client_core/quen_client_debug_log.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quen_core/quen_signal_safe_logfile.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

// The log is process-wide state: every case runs in a forked child, which
// starts with the log as a fresh process has it (closed, no names, level 1)
// and, as the launcher installs it at start-up, as the sink of the library
// reports.

namespace {

using quen_test::read_file;
using quen_test::run_in_child;
using quen_test::TempDir;

class DebugLogTest : public ::testing::Test {
 protected:
  // SetUp runs in the parent before each fork, so the child inherits the log as sink; TearDown
  // clears the sink again in the parent.
  void SetUp() override { quen_client_install_debug_log_notify_sink(); }
  void TearDown() override { set_library_code_notify_sink(nullptr, nullptr); }
};

// Logged only at level 3 when the log opens on standard output; at level 1 nothing precedes the
// first message.
const char kUsingStdout[] = "quen_client_try_open_debug_logfile() - using STDOUT.\n";

// The first line of each run in the file, at level 3; at level 1 no such line is written.
std::string opened_line(const std::string& path) {
  return "quen_client_try_open_debug_logfile() opened logfile '" + path + "'\n";
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST_F(DebugLogTest, WithoutANameTheLogIsStandardOutputAndStaysThere) {
  struct Case {
    int level;
    std::string first_lines;
  } cases[] = {{1, ""}, {3, kUsingStdout}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    TempDir dir;
    std::string path = dir.file("log.txt");
    std::string output;
    int status = run_in_child(
        [&] {
          // The level is global and is set before the first message opens the log.
          quen_client_debug_log_level = c.level;
          CHILD_CHECK(!quen_client_is_debug_logfile_open());
          quen_client_debug_log_function("hello %d\n", 5);
          CHILD_CHECK(quen_client_is_debug_logfile_open());
          CHILD_CHECK(quen_client_get_debug_logfile_name() == nullptr);
          // Once the log is open on standard output, both setters log an error and store nothing,
          // so both names stay null and no file is created at path.
          quen_client_set_debug_logfile_name(path.c_str());
          quen_client_set_autoopen_debug_logfile_name("other.log");
          CHILD_CHECK(quen_client_get_debug_logfile_name() == nullptr);
          CHILD_CHECK(quen_client_get_debug_logfile_autoopen_name() == nullptr);
          quen_client_debug_log_function("still here\n");
          return 0;
        },
        &output);
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.first_lines +
                  "hello 5\n"
                  "Error in quen_client_set_debug_logfile_name(), logfile already open.\n"
                  "Error in quen_client_set_autoopen_debug_logfile_name(), logfile already open.\n"
                  "still here\n",
              output);
    EXPECT_FALSE(file_exists(path));
  }
}

// The file is opened for appending, so the second child's lines follow the first's. Nothing
// reaches standard output once a file is named.
TEST_F(DebugLogTest, NamedFileIsAppendedAcrossRuns) {
  TempDir dir;
  std::string path = dir.file("log.txt");
  for (int run = 1; run <= 2; ++run) {
    std::string output;
    int status = run_in_child(
        [&] {
          quen_client_debug_log_level = 3;
          quen_client_set_debug_logfile_name(path.c_str());
          CHILD_CHECK(!quen_client_is_debug_logfile_open());
          quen_client_debug_log_function("run %d\n", run);
          const char* name = quen_client_get_debug_logfile_name();
          CHILD_CHECK(name != nullptr && path == name);
          return 0;
        },
        &output);
    EXPECT_EQ(0, status);
    EXPECT_EQ("", output);
  }
  EXPECT_EQ(opened_line(path) + "run 1\n" + opened_line(path) + "run 2\n", read_file(path));
}

TEST_F(DebugLogTest, ALogAboveOneMebibyteIsSetAsideBeforeTheRunWrites) {
  const long kLimit = 1L << 20;
  // The set-aside threshold is exactly 1 MiB, 1L << 20 = 1048576 bytes.
  EXPECT_EQ(kLimit, kDebugLogSetAsideBytes);
  struct Case {
    long size;          // of the log found at start
    bool moved;         // it becomes the ".old" copy
  } cases[] = {{100, false}, {kLimit, false}, {kLimit + 1, true}, {3 * kLimit, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir dir;
    std::string path = dir.file("log.txt");
    const std::string previous(static_cast<size_t>(c.size), 'p');
    ASSERT_TRUE(quen_test::write_file(path, previous));
    ASSERT_TRUE(quen_test::write_file(path + ".old", "older run"));
    int status = run_in_child([&] {
      quen_client_debug_log_level = 3;
      quen_client_set_debug_logfile_name(path.c_str());
      quen_client_debug_log_function("this run\n");
      return 0;
    });
    EXPECT_EQ(0, status);
    std::string this_run = opened_line(path);
    if (c.moved) this_run += "quen_client_try_open_debug_logfile() moved the previous log to '" + path + ".old'\n";
    this_run += "this run\n";
    // Compared with == inside EXPECT_TRUE, so a failure does not print contents of up to 3 MiB.
    EXPECT_TRUE(read_file(path) == (c.moved ? this_run : previous + this_run));
    EXPECT_TRUE(read_file(path + ".old") == (c.moved ? previous : "older run"));
  }
}

// A link at the log's name makes the open fail: the linked file, over 1 MiB, is neither written
// nor renamed, and no ".old" appears.
TEST_F(DebugLogTest, ALinkAtTheLogsNameIsNeitherFollowedNorSetAside) {
  TempDir dir;
  const std::string user_file = dir.write("user.txt", std::string((1 << 20) + 10, 'u'));
  std::string path = dir.file("log.txt");
  ASSERT_EQ(0, symlink(user_file.c_str(), path.c_str()));
  int status = run_in_child([&] {
    quen_client_set_debug_logfile_name(path.c_str());
    quen_client_debug_log_function("this run\n");
    CHILD_CHECK(quen_client_get_debug_logfile_open_failed() == 1);
    return 0;
  });
  EXPECT_EQ(0, status);
  EXPECT_TRUE(read_file(user_file) == std::string((1 << 20) + 10, 'u'));
  EXPECT_FALSE(file_exists(path + ".old"));
}

TEST_F(DebugLogTest, AutoOpenNameOpensInTmp) {
  std::string name = "quen_debug_log_test_" + std::to_string(getpid()) + ".log";
  std::string path = "/tmp/" + name;
  // Removes any leftover file first, because /tmp is shared between runs.
  unlink(path.c_str());
  int status = run_in_child([&] {
    quen_client_set_autoopen_debug_logfile_name(name.c_str());
    const char* stored = quen_client_get_debug_logfile_autoopen_name();
    CHILD_CHECK(stored != nullptr && name == stored);
    CHILD_CHECK(!quen_client_is_debug_logfile_open());
    quen_client_debug_log_function("auto\n");
    const char* opened = quen_client_get_debug_logfile_name();
    CHILD_CHECK(opened != nullptr && path == opened);
    return 0;
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ("auto\n", read_file(path));
  unlink(path.c_str());
}

// Setting either name clears the other, and setting the auto-open name to null clears it too, so
// only the last named file is used.
TEST_F(DebugLogTest, SettingOneNameClearsTheOther) {
  TempDir dir;
  std::string path = dir.file("log.txt");
  int status = run_in_child([&] {
    quen_client_set_autoopen_debug_logfile_name("x.log");
    quen_client_set_debug_logfile_name(path.c_str());
    CHILD_CHECK(quen_client_get_debug_logfile_autoopen_name() == nullptr);
    quen_client_set_autoopen_debug_logfile_name("y.log");
    quen_client_set_autoopen_debug_logfile_name(nullptr);
    CHILD_CHECK(quen_client_get_debug_logfile_autoopen_name() == nullptr);
    quen_client_set_debug_logfile_name(path.c_str());
    quen_client_debug_log_function("named\n");
    return 0;
  });
  EXPECT_EQ(0, status);
  EXPECT_EQ("named\n", read_file(path));
}

TEST_F(DebugLogTest, FailedOpeningSilencesTheLogUntilANameIsSet) {
  TempDir dir;
  std::string missing_dir = dir.file("missing");
  std::string path = missing_dir + "/log.txt";
  std::string output;
  int status = run_in_child(
      [&] {
        quen_client_debug_log_level = 3;
        quen_client_set_debug_logfile_name(path.c_str());
        quen_client_debug_log_function("lost\n");
        CHILD_CHECK(quen_client_get_debug_logfile_open_failed() == 1);
        // After the failed open this still returns 1, yet the log stays closed.
        CHILD_CHECK(quen_client_try_debug_logfile_open() == 1);
        CHILD_CHECK(!quen_client_is_debug_logfile_open());
        // No new attempt is made, even once the directory exists.
        CHILD_CHECK(quen_test::make_dirs(missing_dir));
        quen_client_debug_log_function("also lost\n");
        // Library reports are dropped as well while the log is silenced.
        library_code_notify("lost notice", 4, 1);
        CHILD_CHECK(!file_exists(path));
        // Setting a name again clears the failed flag, and the next message opens the file
        // normally.
        quen_client_set_debug_logfile_name(path.c_str());
        CHILD_CHECK(quen_client_get_debug_logfile_open_failed() == 0);
        quen_client_debug_log_function("kept\n");
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  // The failed open did not fall back to standard output.
  EXPECT_EQ("", output);
  EXPECT_EQ(opened_line(path) + "kept\n", read_file(path));
}

TEST_F(DebugLogTest, CloseForgetsTheNameSoTheNextMessageGoesToStandardOutput) {
  TempDir dir;
  std::string path = dir.file("log.txt");
  std::string output;
  int status = run_in_child(
      [&] {
        quen_client_set_debug_logfile_name(path.c_str());
        quen_client_debug_log_function("in file\n");
        quen_client_debug_logfile_close();
        CHILD_CHECK(!quen_client_is_debug_logfile_open());
        quen_client_debug_log_function("on stdout\n");
        // At level 1 the reopening on standard output writes no "using STDOUT" line; this call
        // then finds the log open and refuses.
        quen_client_try_open_debug_logfile();
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("in file\n", read_file(path));
  EXPECT_EQ(
      "on stdout\n"
      "Error in quen_client_try_open_debug_logfile(), logfile already open.\n",
      output);
}

TEST_F(DebugLogTest, CloseWithoutAnOpenLogReports) {
  std::string output;
  int status = run_in_child(
      [] {
        quen_client_debug_logfile_close();
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("Error in quen_client_debug_logfile_close(), no logfile open.\n", output);
}

TEST_F(DebugLogTest, LongMessageIsCutTo10239Characters) {
  std::string output;
  int status = run_in_child(
      [] {
        std::string text(20000, 'x');
        // Only the first 10239 of the 20000 characters are written, with no newline added.
        quen_client_debug_log_function("%s", text.c_str());
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ(std::string(10239, 'x'), output);
}

// The log's own reports and those of the libraries reach it through the
// sink; before it is installed, they neither open nor reach the log.
TEST_F(DebugLogTest, ReportsReachTheLogOnceItIsTheSink) {
  std::string output;
  int status = run_in_child(
      [] {
        set_library_code_notify_sink(nullptr, nullptr);
        CHILD_CHECK(freopen("/dev/null", "w", stderr) != nullptr);
        library_code_notify("before", 4, 1);
        CHILD_CHECK(!quen_client_is_debug_logfile_open());
        quen_client_install_debug_log_notify_sink();
        library_code_notify("after", 4, 1);
        CHILD_CHECK(quen_client_is_debug_logfile_open());
        library_code_notify_parts("a trace", "", "", 256, 1);  // needs level 3
        // The sink adds the newline: "after" is written as "after\n", and the three parts join to
        // "in parts\n".
        library_code_notify_parts("in ", "parts", "", 4, 1);
        return 0;
      },
      &output);
  EXPECT_EQ(0, status);
  EXPECT_EQ("after\nin parts\n", output);
}

TEST_F(DebugLogTest, HexdumpWritesPrintableBytesAtLevelTwo) {
  // At level 2, printable bytes and the newline are written as they are and every other byte
  // becomes '.'. For example, tab, 0x80 and 0x7f give "..." after "A\n", then '~' and ' ' pass,
  // and 0x1f, 0xff and 0 give "...".
  const char bytes[] = {'A', 0x0A, 0x09, static_cast<char>(0x80), 0x7f, '~', ' ', 0x1f, static_cast<char>(0xff), 0};
  struct Case {
    int level;
    const char* text;
  } cases[] = {{1, ""}, {2, "A\n...~ ..."}};
  for (const Case& c : cases) {
    std::string output;
    int status = run_in_child(
        [&] {
          quen_client_debug_log_level = c.level;
          hexdump_data(bytes, sizeof(bytes));
          return 0;
        },
        &output);
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.text, output) << c.level;
  }
}

TEST_F(DebugLogTest, TwoThreadsLoggingAtOnceNeverSplitALine) {
  const int kLines = 3000;
  TempDir dir;
  std::string path = dir.file("log.txt");
  auto payload = [](int thread) { return std::string(200, thread == 0 ? 'a' : 'b'); };
  int status = run_in_child([&] {
    quen_client_set_debug_logfile_name(path.c_str());
    quen_client_debug_log_function("start\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&, t] {
        std::string text = payload(t);
        for (int i = 0; i < kLines; ++i) quen_client_debug_log_function("thread %d line %d %s\n", t, i, text.c_str());
      });
    }
    for (std::thread& thread : threads) thread.join();
    // After both threads join, the writer's nesting counter must be back at zero.
    CHILD_CHECK(quen_client_get_debug_logfile_pointer()->recursion_depth == 0);
    return 0;
  });
  ASSERT_EQ(0, status);

  std::istringstream in(read_file(path));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ("start", line);
  std::vector<int> next(2, 0);  // each thread's lines keep their own order
  while (std::getline(in, line)) {
    int thread = -1, index = -1;
    char text[512] = "";
    // %511s stops at the first blank, so it only confirms the format; the whole line is compared
    // just below.
    ASSERT_EQ(3, sscanf(line.c_str(), "thread %d line %d %511s", &thread, &index, text)) << line;
    ASSERT_TRUE(thread == 0 || thread == 1) << line;
    ASSERT_EQ("thread " + std::to_string(thread) + " line " + std::to_string(next[thread]) + " " + payload(thread),
              line);
    // next is taken from the parsed index, so a dropped or reordered line fails the next
    // comparison for that thread.
    next[thread] = index + 1;
  }
  EXPECT_EQ(kLines, next[0]);
  EXPECT_EQ(kLines, next[1]);
}

// Counts the failed writes to a pipe without a reader: each one raises
// SIGPIPE in the writing thread before write() returns.
volatile sig_atomic_t failed_writes = 0;
void count_failed_write(int) { failed_writes = failed_writes + 1; }

TEST_F(DebugLogTest, EveryWriteFailingEndsAfterBoundedNestingWithTheFlagSet) {
  TempDir dir;
  std::string path = dir.file("log.txt");
  int status = run_in_child([&] {
    quen_client_debug_log_level = 3;
    quen_client_set_debug_logfile_name(path.c_str());
    quen_client_debug_log_function("first\n");
    quen_signal_safe_logfile* writer = quen_client_get_debug_logfile_pointer();
    CHILD_CHECK(writer != nullptr && writer->fd >= 0);

    struct sigaction action = {};
    action.sa_handler = count_failed_write;
    // A handler replaces SIGPIPE's default action, which would end the child, and counts each
    // failed write.
    CHILD_CHECK(sigaction(SIGPIPE, &action, nullptr) == 0);
    int no_reader[2];
    CHILD_CHECK(pipe(no_reader) == 0);
    close(no_reader[0]);
    // dup2 swaps a pipe with no reader into the writer's own descriptor number, so every later
    // write to it fails.
    CHILD_CHECK(dup2(no_reader[1], writer->fd) == writer->fd);

    // Each failure report comes back into the failing writer, one level
    // deeper, until the limiter stops the nesting: one write per level
    // below the limit.
    quen_client_debug_log_function("lost\n");
    CHILD_CHECK(failed_writes == quen_signal_safe_logfile::kMaxRecursionDepth);
    CHILD_CHECK(writer->write_error_reported == 1);
    // The nesting depth is back at zero, so later messages start from the top level again.
    CHILD_CHECK(writer->recursion_depth == 0);
    // The failure was reported already: one more attempt, no report.
    quen_client_debug_log_function("lost too\n");
    CHILD_CHECK(failed_writes == quen_signal_safe_logfile::kMaxRecursionDepth + 1);

    int writable = open(path.c_str(), O_WRONLY | O_APPEND);
    // Putting a writable file back at the same descriptor lets the next write succeed, and that
    // success clears write_error_reported.
    CHILD_CHECK(dup2(writable, writer->fd) == writer->fd);
    quen_client_debug_log_function("after\n");
    CHILD_CHECK(writer->write_error_reported == 0);
    close(no_reader[1]);
    close(writable);
    return 0;
  });
  EXPECT_EQ(0, status);
  // Neither lost message, nor any failure report, reached the file.
  EXPECT_EQ(opened_line(path) + "first\nafter\n", read_file(path));
}

}  // namespace
