#include "quen_core/quen_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/eventually.h"
#include "tests/support/forked_child.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::ScopedEnv;

// When this variable names a file, the test program stands in for a
// program started detached: it writes there what it was started with (its
// descriptors and what they name, whether it leads its own session, its
// blocked and ignored signals, its environment and arguments) and ends
// before any test runs.
const char kSpawnRecordVariable[] = "QUEN_PLATFORM_SPAWN_RECORD";

std::string spawned_process_record() {
  std::ostringstream record;
  DIR* fds = opendir("/proc/self/fd");
  while (const struct dirent* entry = fds != nullptr ? readdir(fds) : nullptr) {
    if (entry->d_name[0] == '.' || atoi(entry->d_name) == dirfd(fds)) continue;
    char target[4096] = "";
    const ssize_t length = readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1);
    record << "fd " << entry->d_name << " " << std::string(target, length > 0 ? static_cast<size_t>(length) : 0)
           << "\n";
  }
  if (fds != nullptr) closedir(fds);
  record << "own session " << (getsid(0) == getpid() ? "yes" : "no") << "\n";
  // The standard signals (the C library keeps some real-time ones for itself).
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  record << "blocked or ignored:";
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    if (sigismember(&blocked, sig) == 1 || action.sa_handler == SIG_IGN) record << " " << sig;
  }
  record << "\n";
  for (const char* file : {"environ", "cmdline"}) {
    std::string text = quen_test::read_file(std::string("/proc/self/") + file);
    for (char& c : text) c = c == '\0' ? '|' : c;
    record << file << " " << text << "\n";
  }
  return record.str();
}

struct SpawnedStandIn {
  SpawnedStandIn() {
    const char* record = getenv(kSpawnRecordVariable);
    if (record != nullptr) _exit(quen_test::write_file(record, spawned_process_record()) ? 0 : 2);
  }
} spawned_stand_in;

std::string password_database_home() {
  struct passwd* record = getpwuid(getuid());
  return record != nullptr && record->pw_dir != nullptr ? record->pw_dir : "";
}

TEST(PlatformHomeTest, PrefersHomeAndFallsBackToThePasswordDatabase) {
  struct Case {
    const char* home;
    std::string expected;
  } cases[] = {
      {"/some/where", "/some/where"},
      {"", password_database_home()},
      {nullptr, password_database_home()},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    char dest[1024] = "x";
    EXPECT_EQ(1, quen_platform_get_home_directory(dest, sizeof(dest))) << (c.home ? c.home : "unset");
    EXPECT_EQ(c.expected, dest) << (c.home ? c.home : "unset");
  }
}

TEST(PlatformHomeTest, AnAnswerThatDoesNotFitIsNoAnswer) {
  ScopedEnv home("HOME", "/0123456789");
  char dest[11] = "x";
  EXPECT_EQ(0, quen_platform_get_home_directory(dest, sizeof(dest)));
  EXPECT_STREQ("", dest);
  char exact[12];
  EXPECT_EQ(1, quen_platform_get_home_directory(exact, sizeof(exact)));
  EXPECT_STREQ("/0123456789", exact);
}

// Writes bytes as an executable file in dir and, in a child, opens it
// (close on exec), runs before with the descriptor (a child's check: 0
// when it passed) and then quen_platform_exec_opened with the arguments
// argument 0 "client" and argument. Returns the child's exit status, its
// output in *output.
int exec_in_child(const quen_test::TempDir& dir, const std::string& bytes, const char* argument,
                  const std::function<int(int fd)>& before, std::string* output) {
  const std::string path = dir.write("client", bytes);
  EXPECT_EQ(0, chmod(path.c_str(), 0700));
  return quen_test::run_in_child(
      [&] {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        CHILD_CHECK(fd >= 0 && before(fd) == 0);
        char name[] = "client";
        std::string argument_text = argument;
        char* const argv[] = {name, &argument_text[0], nullptr};
        quen_platform_exec_opened(fd, path.c_str(), argv);
        perror("exec");
        return 3;
      },
      output);
}

// The bytes executed are those of the opened file, even once its name
// holds another file: for a script (run by its interpreter through the
// descriptor) as for a program.
TEST(PlatformExecTest, RunsTheOpenedFileNotWhatItsNameHoldsNow) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string output;
  } cases[] = {
      {"script", "#!/bin/sh\necho \"script ran as $0 with $1\"\n", "script ran as "},
      {"program", quen_test::read_file("/bin/echo"), "with-argument\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quen_test::TempDir dir;
    std::string output;
    const auto plant = [&dir](int) {
      const std::string planted = dir.write("planted", "#!/bin/sh\necho planted\n");
      CHILD_CHECK(chmod(planted.c_str(), 0700) == 0);
      CHILD_CHECK(rename(planted.c_str(), dir.file("client").c_str()) == 0);
      return 0;
    };
    EXPECT_EQ(0, exec_in_child(dir, c.bytes, "with-argument", plant, &output));
    EXPECT_EQ(0u, output.find(c.output)) << output;
    EXPECT_EQ(std::string::npos, output.find("planted")) << output;
  }
}

// Whatever else this process holds open, a descriptor left open on exec
// by a library or by its parent included, no program it becomes receives
// it: ls lists the standard three and its own listing's descriptor, and
// for a script also the script's own file.
TEST(PlatformExecTest, OnlyTheStandardThreeAndAScriptsOwnFileReachTheProgram) {
  const int kLeft = 40;  // a descriptor opened without close on exec
  struct Case {
    const char* what;
    std::string bytes;
    bool script;
  } cases[] = {
      {"program", quen_test::read_file("/bin/ls"), false},
      {"script", "#!/bin/sh\nexec /bin/ls \"$1\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    quen_test::TempDir dir;
    std::string output;
    const auto leave_one_open = [](int fd) {
      CHILD_CHECK(dup2(open("/dev/null", O_RDONLY), kLeft) == kLeft);
      printf("%d\n", fd);
      fflush(stdout);
      return 0;
    };
    EXPECT_EQ(0, exec_in_child(dir, c.bytes, "/proc/self/fd", leave_one_open, &output));
    std::istringstream lines(output);
    int opened = -1;
    lines >> opened;
    std::vector<int> numbers;
    for (int n = 0; lines >> n;) numbers.push_back(n);
    const auto listed = [&numbers](int n) { return std::find(numbers.begin(), numbers.end(), n) != numbers.end(); };
    EXPECT_EQ(c.script ? 5u : 4u, numbers.size()) << output;
    for (int n : {0, 1, 2}) EXPECT_TRUE(listed(n)) << output;
    EXPECT_FALSE(listed(kLeft)) << output;
    if (c.script) {
      EXPECT_TRUE(listed(opened)) << output;
    }
  }
}

// Nothing of this process reaches a program started detached: not a
// descriptor (close-on-exec or not), not its session, not a blocked or
// ignored signal, not an environment variable it was not given.
TEST(PlatformSpawnTest, TheProgramGetsItsArgumentsAndEnvironmentAndNothingElseOfOurs) {
  quen_test::TempDir dir;
  const std::string record = dir.file("record.txt");
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  const int kept_open = open(dir.write("open.txt", "x").c_str(), O_RDONLY);
  const int closed_on_exec = open(dir.file("open.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_LE(0, kept_open);
  ASSERT_LE(0, closed_on_exec);
  sigset_t blocked;
  sigset_t before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &blocked, &before));
  struct sigaction ignore {};
  struct sigaction old_pipe {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(0, sigaction(SIGPIPE, &ignore, &old_pipe));
  ScopedEnv unwanted("QUEN_PLATFORM_NOT_PASSED", "1");

  char own[64];
  ASSERT_EQ(1, quen_platform_own_program(own, sizeof own));
  const std::string variable = std::string(kSpawnRecordVariable) + "=" + record;
  char* const argv[] = {const_cast<char*>("stand-in"), const_cast<char*>("--only-this"), nullptr};
  char* const envp[] = {const_cast<char*>(variable.c_str()), const_cast<char*>("PASSED=yes"), nullptr};
  const pid_t child = quen_platform_spawn_detached(own, argv, envp);

  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  for (int fd : {pipe_fds[0], pipe_fds[1], kept_open, closed_on_exec}) close(fd);
  ASSERT_LT(0, child) << strerror(errno);
  int status = -1;
  ASSERT_TRUE(quen_test::eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(
      "fd 0 /dev/null\nfd 1 /dev/null\nfd 2 /dev/null\nown session yes\n"
      "blocked or ignored:\n"
      "environ " + variable + "|PASSED=yes|\ncmdline stand-in|--only-this|\n",
      quen_test::read_file(record));
}

TEST(PlatformSpawnTest, AProgramThatCannotBeExecutedIsAnError) {
  quen_test::TempDir dir;
  const std::string not_executable = dir.write("data", "#!/bin/sh\nexit 0\n");
  char* const argv[] = {const_cast<char*>("data"), nullptr};
  char* const envp[] = {nullptr};
  for (const std::string& path : {not_executable, dir.file("missing")}) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_EQ(-1, quen_platform_spawn_detached(path.c_str(), argv, envp));
    EXPECT_NE(0, errno);
  }
}

TEST(PlatformToolkitTest, OpenGlIsDisabledUnlessTheUserChoseOtherwise) {
  struct Case {
    const char* set;
    const char* expected;
  } cases[] = {
      {nullptr, "disable"},
      {"always", "always"},
  };
  for (const Case& c : cases) {
    ScopedEnv gl("GDK_GL", c.set);
    quen_platform_prepare_toolkit();
    const char* value = getenv("GDK_GL");
    EXPECT_STREQ(c.expected, value != nullptr ? value : "");
  }
}

}  // namespace
