// Whole-program tests of the player's download speed limit against nginx
// serving as fast as it can: the limit given on the command line holds the
// download back and stays for the next start; L on the options screen
// changes the limit of a download going on.

#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"

namespace {

using quen_test::ChildProcess;
using quen_test::contains;
using quen_test::read_file;

const char kClient[] = "tessel_client_1.096";
// A client of some 600 kB: 3 s at 200 kB/s, 10 minutes at 1 kB/s.
const size_t kPadding = 600000;

class SpeedLimitTest : public quen_test::LauncherHarness {
 protected:
  void SetUp() override {
    LauncherHarness::SetUp();
    publish({kClient}, kPadding);
    serve();
  }
};

// --limit-rate 200k: the 600 kB take at least the 2.9 s the limit allows
// them (less its first 100 ms), however fast nginx and the machine are; a
// slower machine only takes longer. The limit is kept in launcher.cfg and
// holds the next start too.
TEST_F(SpeedLimitTest, TheCommandLinesLimitHoldsTheDownloadAndStays) {
  const auto begun = std::chrono::steady_clock::now();
  ChildProcess launcher;
  start(&launcher, {"--limit-rate", "200k"});
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_TRUE(client_booted(pid, kClient));
  EXPECT_GE(seconds, (static_cast<double>(kPadding) - 20000) / 200000) << "the limit did not hold";
  EXPECT_EQ(quen_test::config_text(0, 200000), read_file(config("launcher.cfg")));
  EXPECT_TRUE(quen_test::in_order(log(), {"Download speed limit: 200 kB/s.\n", "Downloads are limited to 200 kB/s.\n",
                                          "Received"}));

  const size_t before = log().size();
  unlink(config("bootname.txt").c_str());
  ASSERT_EQ(0, run());
  EXPECT_TRUE(contains(log().substr(before), "Downloads are limited to 200 kB/s.\n")) << log().substr(before);
}

// A download at 1 kB/s would take ten minutes: L on the options screen
// steps the limit to 256 kB/s, and the same download ends within the
// seconds that gives it.
TEST_F(SpeedLimitTest, LOnTheOptionsScreenChangesTheLimitOfTheDownloadGoingOn) {
  ChildProcess launcher;
  const std::string window = start_shown(&launcher, {"--limit-rate", "1k"});
  ASSERT_FALSE(window.empty());
  const pid_t pid = launcher.pid();
  wait_for_download_start();
  press(window, "Escape");
  press(window, "l");
  press(window, "Escape");
  ASSERT_EQ(0, wait_exit(&launcher));
  EXPECT_TRUE(client_booted(pid, kClient));
  EXPECT_EQ(quen_test::config_text(0, 256000), read_file(config("launcher.cfg")));
  EXPECT_TRUE(quen_test::in_order(log(), {"Downloads are limited to 1 kB/s.\n", "Download speed limit: 256 kB/s.\n"}));
}

}  // namespace
