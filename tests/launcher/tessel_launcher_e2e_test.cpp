// Whole-program tests of tessel_launcher.
//
// The real launcher binary runs on a private Xvfb display with a temporary
// HOME, against nginx started by the test on a loopback port and serving a
// tree made by the real tessel_publish. The clients it downloads and boots
// are copies of recording_client, which writes down the process id and
// argument vector it was started with. Keys reach the window through
// xdotool, screenshots come from ImageMagick's import. The harness for all
// of it is tests/support/launcher_harness.h.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/launcher_command_line.h"
#include "quen_core/quen_string.h"
#include "tests/support/child_process.h"
#include "tests/support/documented_nginx.h"
#include "tests/support/eventually.h"
#include "tests/support/launcher_harness.h"
#include "tests/support/screen_image.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_order.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"

namespace {

using quen_test::ChildProcess;
using quen_test::client_argv;
using quen_test::config_text;
using quen_test::contains;
using quen_test::eventually;
using quen_test::Image;
using quen_test::in_order;
using quen_test::kScreenHeight;
using quen_test::kScreenWidth;
using quen_test::locked_elsewhere;
using quen_test::make_dirs;
using quen_test::ManifestEntry;
using quen_test::pause_ms;
using quen_test::Pixel;
using quen_test::read_file;
using quen_test::run_command;
using quen_test::write_file;

const char* const kVersion = quen_test::kLauncherVersion;
const char* const kRootPath = quen_test::kUpdateRootPath;
const char* const kRemoteList = quen_test::kRemoteListName;

bool exists(const std::string& path) { return quen_test::path_exists(path); }
std::string launcher_path() { return quen_test::built_path("launcher/tessel_launcher"); }

// The splash image as the launcher draws it on black: decoded by
// ImageMagick from the source tree, alpha applied over black.
Image splash_image() { return quen_test::read_rgba_image(quen_test::source_path("launcher/launcher_logo.png"), 480, 300); }

class TesselLauncherTest : public quen_test::LauncherHarness {};

TEST_F(TesselLauncherTest, FirstStartDownloadsTheNewestClientAndBootsItInPlace) {
  publish({"tessel_client_1.095", "tessel_client_1.096", "tessel_client_beta_1.097"});
  serve();
  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher));

  EXPECT_TRUE(client_booted(pid, "tessel_client_1.096"));
  EXPECT_EQ("tessel_client_1.096\n", read_file(config("bootname.txt")));
  EXPECT_EQ(config_text(0), read_file(config("launcher.cfg")));

  // Only the newest plain client is fetched, byte for byte.
  EXPECT_EQ(read_file(published("tessel_client_1.096")), read_file(executable("tessel_client_1.096")));
  EXPECT_FALSE(exists(executable("tessel_client_1.095")));
  EXPECT_FALSE(exists(executable("tessel_client_beta_1.097")));
  EXPECT_EQ(std::vector<std::string>{}, download_temporaries());
  ManifestEntry entry = published_entry("tessel_client_1.096");
  char line[200];
  snprintf(line, sizeof(line), "%s %10d %s\n", entry.hash.c_str(), entry.size, "tessel_client_1.096");
  EXPECT_EQ(std::string("# This is an automatically generated file - do not modify\n"
                        "# It contains a list of the files currently managed by the\n"
                        "# updater.  Changing or deleting it may cause your next\n"
                        "# update to download far more things than it needs.\n"
                        "\n") +
                line,
            read_file(config("executables/update_manifest.lst")));

  const std::string cfg = config("launcher.cfg");
  EXPECT_TRUE(in_order(log(), {
      "--------------------------- LAUNCHER START --------------------------\n",
      "load_system_config_file() - using core config file name '" + cfg + "'.\n",
      "Unable to load system config - cannot open config file '" + cfg + "'.\n",
      "No configuration yet (a first start): a new one is made with the default settings.\n",
      "Saving system config to file '" + cfg + "'.\n",
      "Executable name '" + launcher_path() + "'.\n",
      "Filesystem updater -------\n",
      std::string("Root path:         ") + kRootPath + "\n",
      std::string("Remote file list:  ") + kRemoteList + "\n",
      "Retrieved 3 records from remote server.\n",
      "Found first file 'tessel_client_1.096'.\n",
      "One file to update.\n",
      "Loaded 1 entries from current manifest file '" + config("executables/update_manifest.lst") + "'.\n",
      "Got executable filename 'tessel_client_1.096'.\n",
      "Trying executable '" + executable("tessel_client_1.096") + "'.\n",
  }));
}

// With the update server down the launcher boots from what it has; the
// crash-detect file steers it away from the image that failed last.
TEST_F(TesselLauncherTest, ServerDownBootsTheBestLocalExecutable) {
  const std::string fetch_error =
      std::string("Error fetching update file '") + kRemoteList + "' from remote server, aborting update.\n";
  struct Case {
    const char* what;
    std::vector<std::string> images;
    const char* previous_boot;  // bootname.txt before the start, or null
    const char* booted;         // null: nothing is booted
    std::vector<std::string> log_lines;
  };
  const Case cases[] = {
      {"newest plain image; beta builds left out",
       {"tessel_client_1.095", "tessel_client_1.096", "tessel_client_beta_1.097"},
       nullptr,
       "tessel_client_1.096",
       {fetch_error, "Got executable filename 'tessel_client_1.096'.\n",
        "Got executable filename 'tessel_client_1.095'.\n"}},
      {"previous boot of the newest of three failed",
       {"tessel_client_1.094", "tessel_client_1.095", "tessel_client_1.096"},
       "tessel_client_1.096",
       "tessel_client_1.095",
       {fetch_error, "Previous boot of image 'tessel_client_1.096' failed.\n", "Skipping, will try older images.\n",
        "Trying executable '"}},
      {"previous boot of the only image failed",
       {"tessel_client_1.096"},
       "tessel_client_1.096",
       "tessel_client_1.096",
       {fetch_error, "Previous boot of image 'tessel_client_1.096' failed.\n", "No other images, retrying.\n"}},
      {"no executables at all",
       {},
       nullptr,
       nullptr,
       {fetch_error, "\nSorry, no executables found - cannot start game.\n",
        "This launcher will attempt to download one if you restart it.\n",
        "If this message continues to occur, please notify the game admin.\n\n"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_home("home_" + std::to_string(++index));
    unlink(record_path().c_str());
    install(c.images);
    if (c.previous_boot) {
      ASSERT_TRUE(write_file(config("bootname.txt"), std::string(c.previous_boot) + "\n"));
    }

    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    EXPECT_EQ(0, wait_exit(&launcher));

    EXPECT_TRUE(in_order(log(), c.log_lines));
    EXPECT_TRUE(contains(log(), "Cannot reach the server '127.0.0.1' at port " + update_server().substr(update_server().find(':') + 1) +
                                    ": the connection was refused (no server listens on that port).\n"));
    if (c.booted == nullptr) {
      EXPECT_FALSE(exists(record_path()));
      continue;
    }
    EXPECT_TRUE(client_booted(pid, c.booted));
    EXPECT_EQ(std::string(c.booted) + "\n", read_file(config("bootname.txt")));
    EXPECT_TRUE(contains(log(), "Trying executable '" + executable(c.booted) + "'.\n"));
  }
}

// The client is checked during the window's wait: the boot executes the
// descriptor that check hashed, with no second check, and says so; a newer
// client the run installs during the wait is checked after the run.
TEST_F(TesselLauncherTest, TheClientIsCheckedDuringTheWindowsWait) {
  struct Case {
    const char* what;
    std::vector<std::string> installed;
  } cases[] = {
      {"up to date", {"tessel_client_1.096"}},
      {"a newer client installed by the run", {"tessel_client_1.095"}},
  };
  publish({"tessel_client_1.096"});
  serve();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_case_home(c.installed);
    ChildProcess launcher;
    start(&launcher);
    const pid_t pid = launcher.pid();
    ASSERT_EQ(0, wait_exit(&launcher));
    EXPECT_TRUE(client_booted(pid, "tessel_client_1.096"));
    EXPECT_TRUE(in_order(log(), {"Got executable filename 'tessel_client_1.096'.\n",
                                 "The bytes of 'tessel_client_1.096' were checked during the wait.\n",
                                 "Trying executable '" + executable("tessel_client_1.096") + "'.\n"}))
        << log();
  }
}

// Help and a bad option need no display: these runs have none.
TEST_F(TesselLauncherTest, CommandLineWithoutADisplay) {
  Buffer help_text;
  launcher_help_text(launcher_path().c_str(), &help_text);
  const std::string help = help_text.text;
  struct Case {
    std::vector<std::string> args;
    int status;
    int beta;  // in launcher.cfg afterwards
    std::vector<std::string> log_lines;
  };
  const Case cases[] = {
      {{"-h"}, 0, 0, {help}},
      {{"--HELP"}, 0, 0, {help}},
      {{"-v", "-b", "-h"}, 0, 1, {"Setting verbose printing mode.\n", "Forcing beta test mode.\n", help}},
      {{"-bx", "-h"}, 1, 0, {"Sorry, unknown command line option '-bx'.  Use '-h' for a list.\n"}},
      {{"-b", "--Unbeta", "x"}, 1, 0,
       {"Forcing beta test mode.\n", "Forcing non-beta test mode.\n",
        "Sorry, unknown command line option 'x'.  Use '-h' for a list.\n"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " ...");
    use_home("home_" + std::to_string(++index));
    std::vector<std::string> argv = command(c.args);
    argv.insert(argv.begin() + 1, {"-u", "DISPLAY"});
    std::string output;
    EXPECT_EQ(c.status, run_command(argv, &output));
    EXPECT_EQ(c.status == 0 ? help : "", output) << "the standard output shows the help, and only that";
    EXPECT_TRUE(in_order(log(), c.log_lines));
    EXPECT_FALSE(contains(log(), "Filesystem updater")) << "no update run may start";
    if (c.status != 0) {
      EXPECT_FALSE(contains(log(), "Syntax:\n")) << "later arguments are not looked at";
    }
    EXPECT_EQ(config_text(c.beta), read_file(config("launcher.cfg")));
  }
  EXPECT_FALSE(exists(record_path()));
}

TEST_F(TesselLauncherTest, BetaOptionWritesTheConfigurationBeforeTheWindowShows) {
  serve_stalled_download();
  ChildProcess launcher;
  std::string window = start_shown(&launcher, {"-b"});
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(config_text(1), read_file(config("launcher.cfg")));
  EXPECT_TRUE(in_order(log(), {"Forcing beta test mode.\n", "Saving system config to file '"}));
  press(window, "q");
  EXPECT_EQ(0, wait_exit(&launcher));
}

TEST_F(TesselLauncherTest, KeyQEndsTheLauncherAtOnceDuringADownload) {
  serve_stalled_download();
  ChildProcess launcher;
  std::string window = start_shown(&launcher);
  ASSERT_FALSE(window.empty());
  // The client's download has begun, into a temporary file of its own.
  wait_for_download_start();
  press(window, "Q");
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_FALSE(exists(record_path()));
  EXPECT_FALSE(exists(executable("tessel_client_1.096")));
}

TEST_F(TesselLauncherTest, EscapeHoldsOffTheBootUntilPressedAgain) {
  ChildProcess launcher;
  std::string window = start_on_options_screen(&launcher, {"tessel_client_1.096"});
  ASSERT_FALSE(window.empty());
  const pid_t pid = launcher.pid();

  // The run is over and more than a second has passed: only the options
  // screen holds the boot off. Give the timer plenty of ticks to show it.
  pause_ms(2000);
  EXPECT_TRUE(still_running(launcher));
  EXPECT_FALSE(exists(record_path()));

  press(window, "Escape");
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_TRUE(client_booted(pid, "tessel_client_1.096"));
}

TEST_F(TesselLauncherTest, KeyBSwitchesToBetaModeAndARunFetchesTheBetaClient) {
  ChildProcess launcher;
  std::string window = start_on_options_screen(&launcher, {"tessel_client_1.096", "tessel_client_beta_1.097"});
  ASSERT_FALSE(window.empty());
  EXPECT_FALSE(exists(executable("tessel_client_beta_1.097")));
  EXPECT_EQ(config_text(0), read_file(config("launcher.cfg")));

  press(window, "b");
  EXPECT_TRUE(eventually([&] { return read_file(config("launcher.cfg")) == config_text(1); }));
  EXPECT_TRUE(eventually([&] { return contains(log(), "OnTimer(), late start of updater thread.\n"); }));
  wait_for_run_end("tessel_client_beta_1.097");

  press(window, "Escape");
  EXPECT_EQ(0, wait_exit(&launcher));
  EXPECT_EQ(client_argv("tessel_client_beta_1.097"), client_record().argv);
  EXPECT_TRUE(in_order(log(), {"Found first file 'tessel_client_1.096'.\n", "OnTimer(), late start of updater thread.\n",
                               "Found first beta file 'tessel_client_beta_1.097'.\n"}));
}

TEST_F(TesselLauncherTest, SecondLauncherGivesUpWhileTheFirstIsUpdating) {
  serve_stalled_download();
  ChildProcess first;
  std::string first_window = start_shown(&first);
  ASSERT_FALSE(first_window.empty());
  ASSERT_TRUE(locked_elsewhere(config("executables/lock.tmp")));

  ChildProcess second;
  start(&second);
  EXPECT_FALSE(window_of(second).empty());
  EXPECT_EQ(0, wait_exit(&second));
  EXPECT_TRUE(in_order(log(), {"OnInit(), unable to get updater file lock.\n",
                               "Sorry, it looks like there's another version of the launcher downloading\n",
                               "updates right now.  Please try again when it's finished.\n"}));
  EXPECT_TRUE(still_running(first));
  EXPECT_FALSE(exists(record_path()));

  press(first_window, "q");
  EXPECT_EQ(0, wait_exit(&first));
}

// The operators' nginx configuration, as written in their guide (only its
// port made a free one), serves the published tree to the launcher.
TEST_F(TesselLauncherTest, NginxExampleOfTheOperatorsGuideServesTheLauncher) {
  publish({"tessel_client_1.095", "tessel_client_1.096"});
  quen_test::DocumentedNginx nginx;
  ASSERT_TRUE(nginx.start(dir().file("update_server"), dir().file("www") + kRootPath));
  set_update_server(nginx.host_port());

  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher));
  EXPECT_TRUE(client_booted(pid, "tessel_client_1.096"));
  EXPECT_EQ(read_file(published("tessel_client_1.096")), read_file(executable("tessel_client_1.096")));
  EXPECT_TRUE(contains(nginx.access_log(), "GET " + std::string(kRootPath) + "/" + kRemoteList));
}

// A client that does what the client developers' guide asks of it once it
// has started well is not taken for a failed boot at the next start; it
// inherits no descriptor on the launcher's files (its log, say).
TEST_F(TesselLauncherTest, ClientWrittenFromTheGuideIsNotFlaggedOnTheNextStart) {
  publish_program(test_program("documented_client"), {"tessel_client_1.095", "tessel_client_1.096"});
  serve();
  const std::string started = std::string("documented client: tessel_client_1.096 started well by launcher ") + kVersion;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    EXPECT_EQ(0, run());
    const std::string output = read_file(output_path(start));
    EXPECT_TRUE(contains(output, started)) << output;
    EXPECT_FALSE(contains(output, "inherited descriptor")) << output;
    EXPECT_FALSE(exists(config("bootname.txt"))) << "the client deletes the crash-detect file";
  }
  EXPECT_FALSE(contains(log(), "Previous boot of image")) << log();
}

// Checks a few pixels of the window while a download runs: the splash
// image, the status lines and the progress bar at their places.
TEST_F(TesselLauncherTest, ScreenshotShowsTheSplashStatusLinesAndProgress) {
  const Image splash = splash_image();
  ASSERT_TRUE(splash.valid());
  serve_stalled_download();
  ChildProcess launcher;
  std::string window = start_shown(&launcher);
  ASSERT_FALSE(window.empty());

  // The window is centred on the 1280 x 1024 screen.
  const int left = (kScreenWidth - 480) / 2, top = (kScreenHeight - 300) / 2;
  std::string geometry;
  EXPECT_EQ(0, run_command({"xdotool", "getwindowgeometry", "--shell", window}, &geometry));
  EXPECT_TRUE(contains(geometry, "X=" + std::to_string(left) + "\n")) << geometry;
  EXPECT_TRUE(contains(geometry, "Y=" + std::to_string(top) + "\n")) << geometry;
  EXPECT_TRUE(contains(geometry, "WIDTH=480\nHEIGHT=300\n")) << geometry;

  // The bar (460 x 10 at 10, 280) fills from the left as bytes arrive.
  const Pixel bar{128, 128, 128}, bar_background{32, 32, 32};
  Image shot;
  EXPECT_TRUE(eventually([&] {
    shot = quen_test::screenshot(kScreenWidth, kScreenHeight);
    return shot.valid() && shot.at(left + 12, top + 285) == bar;
  })) << "the progress bar did not move";
  ASSERT_TRUE(shot.valid());
  EXPECT_EQ(bar_background, shot.at(left + 467, top + 285)) << "the download is far from complete";
  EXPECT_EQ(bar_background, shot.at(left + 467, top + 281));

  for (int y : {20, 85, 135, 160, 200, 225}) {
    for (int x : {20, 70, 150, 240, 330, 460}) {
      EXPECT_TRUE(shot.at(left + x, top + y).near(splash.at(x, y)))
          << "at " << x << ", " << y << ": " << shot.at(left + x, top + y) << " on screen, "
          << splash.at(x, y) << " in the splash image";
    }
  }

  // Status lines, white, 15 pixels high from y 230, 245 and 260: the top
  // one is empty outside beta mode, the middle one names the options key,
  // the bottom one shows the download.
  EXPECT_EQ(0, shot.bright_pixels(left + 10, top + 230, 460, 15));
  EXPECT_LT(20, shot.bright_pixels(left + 10, top + 245, 460, 15));
  EXPECT_LT(20, shot.bright_pixels(left + 10, top + 260, 460, 15));

  press(window, "q");
  EXPECT_EQ(0, wait_exit(&launcher));
}

}  // namespace
