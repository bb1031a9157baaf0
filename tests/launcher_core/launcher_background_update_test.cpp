#include "launcher_core/launcher_background_update.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_handover.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_core/quen_system.h"
#include "tests/support/eventually.h"
#include "tests/support/forked_child.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

// The background process's decisions as plain logic, its start with this
// test program standing in for the launcher, and the lock and the deadline
// in forked children (they end or hold the process).

namespace {

using quen_test::LogCapture;
using quen_test::ScopedEnv;
using quen_test::TempDir;

// When the test program is started with the background option, it stands
// in for the background process: it writes its arguments and environment
// (NUL bytes as '|') to the file this variable names and ends before any
// test runs.
const char kRecordVariable[] = "LAUNCHER_BACKGROUND_TEST_RECORD";

std::string with_bars(std::string text) {
  for (char& c : text) c = c == '\0' ? '|' : c;
  return text;
}

struct StandInBackgroundProcess {
  StandInBackgroundProcess() {
    const char* record = getenv(kRecordVariable);
    const std::string argv = with_bars(quen_test::read_file("/proc/self/cmdline"));
    if (record == nullptr || argv.find(std::string("|") + launcher_background_update_option + "|") == std::string::npos) {
      return;
    }
    const std::string text = "argv " + argv + "\nenviron " + with_bars(quen_test::read_file("/proc/self/environ")) + "\n";
    _exit(quen_test::write_file(record, text) ? 0 : 2);
  }
} stand_in_background_process;

TEST(LauncherBackgroundUpdateTest, OnlyTheOptionAloneAsksForTheBackgroundProcess) {
  const struct {
    std::vector<const char*> args;
    bool asked;
  } cases[] = {
      {{"tessel_launcher", launcher_background_update_option}, true},
      {{"tessel_launcher"}, false},
      {{"tessel_launcher", "-v"}, false},
      {{"tessel_launcher", launcher_background_update_option, "-v"}, false},
      {{"tessel_launcher", "-v", launcher_background_update_option}, false},
      {{"tessel_launcher", "--own-update-in-background-"}, false},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    EXPECT_EQ(c.asked, launcher_background_update_asked(static_cast<int>(c.args.size()), argv.data()))
        << c.args.size() << " arguments";
  }
}

TEST(LauncherBackgroundUpdateTest, TheHandOverMarkerNeverReachesTheBackgroundProcess) {
  const std::string marker = launcher_handover_marker;
  const std::vector<std::string> given = {"HOME=/home/p", marker + "=tessel_launcher_1.097", marker + "X=kept", marker,
                                          "VELDMARCH_UPDATE_SERVER=a.example, b.example"};
  std::vector<char*> environment;
  for (const std::string& variable : given) environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  const std::vector<std::string> expected = {"HOME=/home/p", marker + "X=kept",
                                             "VELDMARCH_UPDATE_SERVER=a.example, b.example"};
  EXPECT_EQ(expected, launcher_background_environment(environment.data()));
}

// The launcher starts its own program with the option alone and its
// environment without the marker, and says which process that is.
TEST(LauncherBackgroundUpdateTest, TheStartPassesTheOptionAndTheEnvironmentWithoutTheMarker) {
  TempDir dir;
  const std::string record = dir.file("record.txt");
  ScopedEnv record_variable(kRecordVariable, record.c_str());
  ScopedEnv marker(launcher_handover_marker, "tessel_launcher_1.097");
  LogCapture log;
  const pid_t child = launcher_start_background_update();
  ASSERT_LT(0, child) << log.text();
  int status = -1;
  ASSERT_TRUE(quen_test::eventually([&] { return waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = quen_test::read_file(record);
  EXPECT_EQ(0u, text.find(std::string("argv /proc/self/exe|") + launcher_background_update_option + "|\n")) << text;
  EXPECT_NE(std::string::npos, text.find(std::string(kRecordVariable) + "=" + record + "|")) << text;
  EXPECT_EQ(std::string::npos, text.find(launcher_handover_marker)) << text;
  EXPECT_EQ("Looking for a newer launcher in the background (process " + std::to_string(child) + ").\n", log.text());
}

// A background process that finds the launchers folder's lock held ends
// with one line and fetches nothing.
TEST(LauncherBackgroundUpdateTest, ASecondBackgroundProcessSkipsWithOneLine) {
  TempDir home;
  ScopedEnv home_variable("HOME", home.path().c_str());
  ASSERT_TRUE(quen_test::make_dirs(home.file("Library/Veldmarch/launchers")));
  const int held = quen_try_get_file_lock(home.file("Library/Veldmarch/launchers/lock.tmp").c_str());
  ASSERT_LE(0, held);
  LogCapture log;
  const int status = quen_test::run_in_child([] {
    CHILD_CHECK(quen_client_set_up_config_directory("Veldmarch"));
    return launcher_background_update_run();
  });
  quen_release_file_lock(held);
  EXPECT_EQ(0, status);
  EXPECT_EQ("Another launcher is looking for a newer launcher at the moment, so this one does not.\n", log.text());
}

// The deadline ends the process wherever it is, with one line.
TEST(LauncherBackgroundUpdateTest, TheDeadlineEndsTheProcessWithOneLine) {
  LogCapture log;
  const int status = quen_test::run_in_child([] {
    launcher_background_deadline(2);
    for (int i = 0; i < 120; ++i) sleep(1);
    return 1;
  });
  EXPECT_EQ(kLauncherBackgroundDeadlineStatus, status);
  EXPECT_EQ("The look for a newer launcher stops after 2 seconds; the next start goes on with it.\n", log.text());
}

}  // namespace
