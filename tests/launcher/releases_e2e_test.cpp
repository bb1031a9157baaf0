// Whole-program tests of staged and withdrawn releases: the real
// tessel_publish stages and withdraws clients, nginx serves them, and the
// real launcher follows. The launcher's clock is moved forward with
// libfaketime from Debian (LD_PRELOAD in the launcher's environment, the
// monotonic clock left alone), so that a roll-out of days passes in
// seconds. Launchers already in players' hands, built from this
// repository's history (tests/support/previous_release.h), meet the same
// tree.

#include <glob.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/previous_release.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"
#include "tests/support/update_test_keys.h"

namespace {

using quen_test::ChildProcess;

const char kOld[] = "tessel_client_1.096";
const char kNew[] = "tessel_client_1.097";

// libfaketime's library, as Debian's faketime package installs it; empty
// when it is not there.
std::string faketime_library() {
  glob_t found;
  std::string path;
  if (glob("/usr/lib/*/faketime/libfaketime.so.1", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    path = found.gl_pathv[0];
  }
  globfree(&found);
  return path;
}

class ReleasesTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    set_launcher_program("tests/tessel_launcher_signed");
  }

  // Adds copies of the recording client under names to the source folder
  // and publishes the whole folder with the first test key and options.
  void publish_signed(const std::vector<std::string>& names, std::vector<std::string> options = {}) {
    for (const std::string& name : names) dir().write("source/" + name, client_program());
    const std::string out = dir().file("www") + quen_test::kUpdateRootPath;
    ASSERT_TRUE(quen_test::make_dirs(out));
    options.insert(options.begin(), {"--key", quen_test::update_test_key("first.pem")});
    options.insert(options.end(), {dir().file("source"), out});
    options.insert(options.begin(), quen_test::built_path("tools/tessel_publish"));
    std::string output;
    ASSERT_EQ(0, quen_test::run_command(options, &output, true)) << output;
  }

  // The next starts of the launcher see the computer's clock days ahead.
  void clock_ahead(int days) {
    const std::string library = faketime_library();
    ASSERT_FALSE(library.empty()) << "libfaketime is not installed (scripts/install-deps installs faketime)";
    set_launcher_env("LD_PRELOAD", library);
    set_launcher_env("FAKETIME", "+" + std::to_string(days) + "d");
    set_launcher_env("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // The sanitizers' runtime then no longer comes first; it works all
    // the same.
    const char* asan = getenv("ASAN_OPTIONS");
    set_launcher_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  }

  // This installation's roll-out number, as the launcher keeps it.
  void set_rollout_number(const std::string& number) {
    ASSERT_TRUE(quen_test::make_dirs(config("")));
    ASSERT_TRUE(quen_test::write_file(config("rollout_number.txt"), number + "\n"));
  }

  // Starts the launcher and expects it to become the client name, which
  // then empties the crash-detect file as a client that started well
  // does; returns what the launcher logged in this start.
  std::string start_booting(const std::string& name) {
    const size_t logged = log().size();
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher));
    EXPECT_TRUE(client_booted(pid, name));
    EXPECT_TRUE(quen_test::write_file(config("bootname.txt"), ""));
    return log().substr(logged);
  }
};

// A roll-out over 3 days: an installation at step 0 takes the new release
// at once; one at step 2 keeps booting what it has, says when the release
// comes, and takes it on the third day by its clock.
TEST_F(ReleasesTest, ARollOutReachesEachStepOnItsDay) {
  publish_signed({kOld});
  publish_signed({kNew}, {"--rollout-days", "3"});
  serve();

  use_home("step_0");
  install({kOld});
  set_rollout_number("0");
  start_booting(kNew);

  use_home("step_2");
  install({kOld});
  set_rollout_number("999999");
  const struct {
    int days_ahead;
    const char* booted;
    const char* says;
  } days[] = {
      {0, kOld, "Release tessel_client_1.097 reaches this computer in 2 days.\n"},
      {1, kOld, "Release tessel_client_1.097 reaches this computer in 1 day.\n"},
      {2, kNew, "One file to update.\n"},
  };
  for (const auto& day : days) {
    SCOPED_TRACE(day.days_ahead);
    clock_ahead(day.days_ahead);
    const std::string said = start_booting(day.booted);
    EXPECT_NE(std::string::npos, said.find(day.says)) << said;
  }
}

// A release installed and booted yesterday is withdrawn: the next start
// says so, removes it, fetches the previous release and boots it.
TEST_F(ReleasesTest, AWithdrawnReleaseIsRemovedAndThePreviousOneBoots) {
  publish_signed({kOld, kNew});
  serve();
  start_booting(kNew);
  publish_signed({}, {"--withdraw", kNew});
  const std::string said = start_booting(kOld);
  for (const char* line : {"Release tessel_client_1.097 was withdrawn by the operators: it will not start again.\n",
                           "Release 'tessel_client_1.097' was withdrawn by the operators: it is removed and not "
                           "booted.\n"}) {
    EXPECT_NE(std::string::npos, said.find(line)) << said;
  }
  EXPECT_FALSE(quen_test::path_exists(executable(kNew)));
}

// The operators' word holds at a start whose server is down: the player
// quit the start that learned of the withdrawal before anything booted,
// and the next start, with the server down, removes the withdrawn release
// and boots the previous one.
TEST_F(ReleasesTest, AWithdrawalHoldsWhenTheServerIsDownAtTheNextStart) {
  set_launcher_program("launcher/tessel_launcher");
  const std::string down = update_server();
  install({kOld, kNew});
  const std::string out = dir().file("www") + quen_test::kUpdateRootPath;
  ASSERT_TRUE(quen_test::make_dirs(out));
  for (const char* name : {kOld, kNew}) dir().write(std::string("source/") + name, client_program());
  std::string output;
  ASSERT_EQ(0, quen_test::run_command({quen_test::built_path("tools/tessel_publish"), "--withdraw", kNew,
                                       dir().file("source"), out},
                                      &output, true))
      << output;
  ChildProcess first;
  const std::string window = start_on_options_screen(&first, {kOld, kNew});
  ASSERT_FALSE(window.empty());
  press(window, "q");
  EXPECT_EQ(0, wait_exit(&first));
  EXPECT_EQ(0, client_record().pid) << "nothing booted";
  EXPECT_TRUE(quen_test::path_exists(executable(kNew))) << "the boot removes it, not the run";

  set_update_server(down);
  const std::string said = start_booting(kOld);
  EXPECT_NE(std::string::npos,
            said.find("Release 'tessel_client_1.097' was withdrawn by the operators: it is removed and not booted.\n"))
      << said;
  EXPECT_FALSE(quen_test::path_exists(executable(kNew)));
}

// Launchers already in players' hands skip the release lines: they verify
// the manifest and take its newest client at once, whatever the roll-out;
// a withdrawn release is no longer listed, so they never install it, but
// one they have installed they keep booting.
TEST_F(ReleasesTest, LaunchersOfEarlierReleasesSkipTheReleaseLines) {
  const struct {
    const char* name;
    std::string program;
    const char* missing;
    const char* home;
  } launchers[] = {
      {"today's launcher", quen_test::todays_launcher(), quen_test::kTodaysLauncherMissing, "today"},
      {"the previous release", quen_test::previous_release_launcher(), quen_test::kPreviousReleaseMissing,
       "previous"},
  };
  for (const auto& launcher : launchers) {
    if (launcher.program.empty()) GTEST_SKIP() << launcher.missing;
  }
  publish_signed({kOld, kNew, "tessel_client_1.098"});
  publish_signed({"tessel_client_1.099"}, {"--withdraw", "tessel_client_1.098", "--rollout-days", "3"});
  serve();
  for (const auto& launcher : launchers) {
    SCOPED_TRACE(launcher.name);
    use_home(launcher.home);
    set_rollout_number("999999");
    set_launcher_program(launcher.program);
    const std::string said = start_booting("tessel_client_1.099");
    EXPECT_NE(std::string::npos, said.find("Manifest signature verified: key ")) << said;
    EXPECT_FALSE(quen_test::path_exists(executable("tessel_client_1.098")));
  }
  publish_signed({}, {"--withdraw", "tessel_client_1.099"});
  for (const auto& launcher : launchers) {
    SCOPED_TRACE(launcher.name);
    use_home(launcher.home);
    set_launcher_program(launcher.program);
    start_booting("tessel_client_1.099");
  }
}

}  // namespace
