#include "quen_core/quen_platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/forked_child.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using quen_test::ScopedEnv;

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
