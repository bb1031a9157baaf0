#include "quen_core/quen_fork_exec_utils.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quen_core/quen_notify.h"
#include "tests/support/forked_child.h"
#include "tests/support/notify_capture.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

// Every case that execs or reports runs in a forked child that sends the
// reports to its standard output, so the captured output holds the reports
// in order, followed by what the started program printed.

namespace {

using quen_test::read_file;
using quen_test::run_in_child;
using quen_test::TempDir;
using ::testing::HasSubstr;

// Writes a shell script with mode 0644, so that only the chmod of the
// function under test makes it runnable.
std::string write_script(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.write(name, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0644);
  return path;
}

// Sends the reports to the standard output and sets the level.
void log_to_stdout_at(int level) {
  quen_test::send_reports_to(STDOUT_FILENO);
  quen_client_debug_log_level = level;
}

bool is_owner_executable(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && (info.st_mode & 0777) == 0700;
}

// A file whose mode cannot be changed (on a read-only file system, for
// root too) but that may be executed as it is still boots.
TEST(BootExecTest, AFailedChmodOfAnExecutableFileStillBootsIt) {
  TempDir dir;
  quen_test::SmallDisk disk(dir.path(), 64);
  if (!disk.mounted()) GTEST_SKIP() << "a read-only file system needs a tmpfs, and mounting one needs root";
  std::string script = dir.write("client", "#!/bin/sh\necho started\n");
  ASSERT_EQ(0, chmod(script.c_str(), 0755));
  ASSERT_TRUE(disk.make_read_only());
  std::string output;
  int status = run_in_child(
      [&] {
        log_to_stdout_at(3);
        char name[] = "client";
        char* argv[] = {name, nullptr};
        quen_boot_exec(script.c_str(), argv);
        return 99;
      },
      &output);
  EXPECT_EQ(0, status) << output;
  EXPECT_THAT(output, HasSubstr("Error in quen_boot_exec(), chmod failed.  Return code -1, error code 30."));
  EXPECT_THAT(output, HasSubstr("\nstarted\n"));
}

TEST(BootExecTest, ReplacesTheProcessAndPassesTheArguments) {
  TempDir dir;
  std::string script = write_script(dir, "client", "echo \"$$ $# [$1] [$2]\"\n");
  std::string output;
  int status = run_in_child(
      [&] {
        log_to_stdout_at(3);
        printf("%d\n", static_cast<int>(getpid()));
        fflush(stdout);
        char name[] = "client name", option[] = "-l", version[] = "1.096.03-mac-rc6";
        char* argv[] = {name, option, version, nullptr};
        quen_boot_exec(script.c_str(), argv);
        return 99;
      },
      &output);
  ASSERT_EQ(0, status) << output;
  int pid = atoi(output.c_str());
  ASSERT_GT(pid, 0);
  EXPECT_THAT(output, HasSubstr("quen_boot_exec() - trying to boot image '" + script + "'\n"));
  EXPECT_THAT(output, HasSubstr("\n" + std::to_string(pid) + " 2 [-l] [1.096.03-mac-rc6]\n"));
  EXPECT_TRUE(is_owner_executable(script));
}

// The reports of both functions when chmod or exec fails; quen_fork_exec's
// exec failure happens in its child, which ends with exit code 1.
TEST(BootExecTest, FailuresAreReportedAndReturn) {
  TempDir dir;
  std::string missing = dir.file("missing");
  std::string not_a_program = dir.write("garbage", "not a program\n");
  struct Case {
    const char* function;
    std::string path;
    std::string report;
    int child_status;  // Exit code of quen_fork_exec's child, -1 for none.
  } cases[] = {
      {"quen_boot_exec", missing,
       "Error in quen_boot_exec(), chmod failed.  Return code -1, error code 2. Filename: " + missing + "\n", -1},
      {"quen_boot_exec", not_a_program,
       "Error in quen_boot_exec(), exec failed.  Return code -1, error code 8. Filename: " + not_a_program + "\n", -1},
      {"quen_fork_exec", missing,
       "Error in quen_fork_exec(), chmod failed.  Return code -1, error code 2. Filename: " + missing + "\n", -1},
      {"quen_fork_exec", not_a_program,
       "Error in quen_fork_exec(), exec failed.  Return code -1, error code 8. Filename: " + not_a_program + "\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + c.path);
    std::string output;
    int status = run_in_child(
        [&] {
          log_to_stdout_at(1);
          char name[] = "x";
          char* argv[] = {name, nullptr};
          if (std::string(c.function) == "quen_boot_exec") {
            quen_boot_exec(c.path.c_str(), argv);
            return 0;
          }
          int result = quen_fork_exec(c.path.c_str(), argv);
          if (c.child_status < 0) return result == 0 ? 0 : 2;
          int child_status = 0;
          if (result != 1 || wait(&child_status) < 0) return 3;
          return WIFEXITED(child_status) && WEXITSTATUS(child_status) == c.child_status ? 0 : 4;
        },
        &output);
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.report, output);
  }
}

TEST(ForkExecTest, RunsTheProgramInANewSession) {
  TempDir dir;
  // Prints its pid, its session id (field 6 of its stat line) and its argument.
  std::string script =
      write_script(dir, "tool", "set -- $$ $(cut -d' ' -f6 /proc/$$/stat) \"$1\"\necho \"child $1 $2 $3\"\n");
  std::string output;
  int status = run_in_child(
      [&] {
        log_to_stdout_at(3);
        char name[] = "tool", argument[] = "hello";
        char* argv[] = {name, argument, nullptr};
        if (quen_fork_exec(script.c_str(), argv) != 1) return 2;
        int child_status = 0;
        pid_t child = wait(&child_status);
        printf("parent %d %d\n", static_cast<int>(child), static_cast<int>(getsid(0)));
        return WIFEXITED(child_status) ? WEXITSTATUS(child_status) : 3;
      },
      &output);
  ASSERT_EQ(0, status) << output;
  EXPECT_THAT(output, HasSubstr("quen_fork_exec() - trying to run image '" + script + "'\n"));
  int child_pid = 0, child_session = 0, parent_sees = 0, parent_session = 0;
  char argument[16] = "";
  ASSERT_EQ(3, sscanf(output.substr(output.find("child ")).c_str(), "child %d %d %15s", &child_pid, &child_session,
                      argument))
      << output;
  ASSERT_EQ(2, sscanf(output.substr(output.find("parent ")).c_str(), "parent %d %d", &parent_sees, &parent_session))
      << output;
  EXPECT_EQ(parent_sees, child_pid);
  EXPECT_EQ(child_pid, child_session);
  EXPECT_NE(parent_session, child_session);
  EXPECT_STREQ("hello", argument);
}

TEST(IsBootFileBadTest, NeedsAReadableFileOfAtLeast100Bytes) {
  TempDir dir;
  struct Case {
    std::string path;
    int bad;
    std::string report;
  } cases[] = {
      {dir.write("small", std::string(99, 'x')), 1,
       "quen_is_boot_file_bad() - image '" + dir.file("small") + "' is too small to be valid.\n"},
      {dir.write("enough", std::string(100, 'x')), 0, ""},
      {dir.file("missing"), 1, "quen_is_boot_file_bad() - cannot open image file '" + dir.file("missing") + "'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string output;
    int status = run_in_child(
        [&] {
          log_to_stdout_at(3);
          return quen_is_boot_file_bad(c.path.c_str());
        },
        &output);
    EXPECT_EQ(c.bad, status);
    EXPECT_EQ(c.report, output);
  }
}

// A fake desktop open command, first in PATH, records how many arguments it
// got and the first one.
class HttpForkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_.file("record");
    write_script(dir_, "bin/xdg-open", "printf '%s|%s' \"$#\" \"$1\" > '" + record_ + "'\n");
    chmod(dir_.file("bin/xdg-open").c_str(), 0755);
  }

  // Runs quen_http_fork(target) in a child with the fake command in PATH;
  // the child's exit status is the result, the output its reports.
  int open_target(const std::string& target, std::string* output, bool ignore_children = false) {
    return run_in_child(
        [&] {
          dup2(STDOUT_FILENO, STDERR_FILENO);  // the reports, on the standard error without a log
          std::string path = dir_.file("bin") + ":" + getenv("PATH");
          setenv("PATH", path.c_str(), 1);
          if (ignore_children) signal(SIGCHLD, SIG_IGN);
          return quen_http_fork(target.c_str());
        },
        output);
  }

  TempDir dir_;
  std::string record_;
};

TEST_F(HttpForkTest, TheTargetArrivesAsOneUnchangedArgument) {
  struct Case {
    std::string target;
    std::string received;
  } cases[] = {
      {"https://example.org/page?a=1&b=2", "https://example.org/page?a=1&b=2"},
      {"my file 'x' \"y\"; rm -rf / `id` $(id) | cat > z", "my file 'x' \"y\"; rm -rf / `id` $(id) | cat > z"},
      {"", ""},
      // Never an option of the command: a leading '-' is made a relative path.
      {"--help", "./--help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    unlink(record_.c_str());
    std::string output;
    EXPECT_EQ(1, open_target(c.target, &output));
    EXPECT_EQ("", output);
    EXPECT_EQ("1|" + c.received, read_file(record_));
  }
}

TEST_F(HttpForkTest, ALostStatusOfAnIgnoredChildCountsAsSuccess) {
  std::string output;
  EXPECT_EQ(1, open_target("https://example.org/", &output, true));
  EXPECT_EQ("", output);
  EXPECT_EQ("1|https://example.org/", read_file(record_));
}

TEST_F(HttpForkTest, ACommandEndedByASignalIsAFailure) {
  write_script(dir_, "bin/xdg-open", "kill -KILL $$\n");
  chmod(dir_.file("bin/xdg-open").c_str(), 0755);
  std::string output;
  EXPECT_EQ(0, open_target("https://example.org/", &output));
  EXPECT_EQ("quen_http_fork() failed with errno " + std::to_string(EINTR) + ".\n", output);
}

// A signal handler sees the flag set while the command runs.
volatile sig_atomic_t flag_seen_by_handler = -1;
void note_flag(int) { flag_seen_by_handler = quen_core_system_libc_call_in_progress; }

TEST_F(HttpForkTest, TheInProgressFlagIsSetOnlyWhileTheCommandRuns) {
  int status = run_in_child([&] {
    std::string path = dir_.file("bin") + ":" + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    struct sigaction action = {};
    action.sa_handler = note_flag;
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, nullptr);
    if (quen_core_system_libc_call_in_progress != 0) return 2;
    if (quen_http_fork("x") != 1) return 3;
    if (flag_seen_by_handler != 1) return 4;
    return quen_core_system_libc_call_in_progress == 0 ? 0 : 5;
  });
  EXPECT_EQ(0, status);
}

}  // namespace
