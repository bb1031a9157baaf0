// The update run end to end: nginx on a loopback port serves a tree made by
// the real tessel_publish from small shell-script clients (or a manifest the
// test compresses itself). The window is a recording display; retries
// happen without their pauses.

#include "launcher_core/launcher_download.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_system.h"
#include "quen_socket/quen_ssl.h"
#include "tests/support/canned_http_server.h"
#include "tests/support/child_process.h"
#include "tests/support/forked_child.h"
#include "tests/support/free_port.h"
#include "tests/support/gzip_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/nginx_server.h"
#include "tests/support/retry_pauses.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_program.h"

namespace {

using quen_test::LogCapture;
using quen_test::read_file;
using quen_test::TempDir;

const char kRoot[] = "/downloads/tessel_v3";
const char kList[] = "manifest_macos_executables.txt.gz";
const char kUpToDate[] = "Everything appears to be up to date already.\n";
const char kFetchError[] =
    "Error fetching update file 'manifest_macos_executables.txt.gz' from remote server, aborting update.\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string client(const std::string& name) { return "#!/bin/sh\necho '" + name + " started'\n"; }

// The main window as the update run sees it.
struct Window : launcher_progress_display {
  void show_progress_percent(double percent) override { percents.push_back(percent); }
  void show_download_status(const std::string& text) override { statuses.push_back(text); }
  std::vector<double> percents;
  std::vector<std::string> statuses;
};

class UpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    downloader_verbose_level = 1;
    beta_test_enable = 0;
    dest_ = home_.file("executables");
    manifest_ = dest_ + "/update_manifest.lst";
    tmp_ = dest_ + "/download.tmp";
    rollout_number_filename.clear();
    rollout_number_filename.append(home_.file("rollout_number.txt").c_str());
    withdrawn_record_filename.clear();
    withdrawn_record_filename.append(home_.file("withdrawn_releases.txt").c_str());
  }

  // Writes the clients named into a source directory and publishes them
  // into the served tree with tessel_publish, given options.
  void publish(const std::vector<std::string>& names, std::vector<std::string> options = {}) {
    quen_test::remove_tree(source_.file("clients"));
    for (const std::string& name : names) source_.write("clients/" + name, client(name));
    ASSERT_TRUE(quen_test::make_dirs(published()));
    options.push_back(source_.file("clients"));
    options.push_back(published());
    quen_test::ToolRun run = quen_test::run_tool("tessel_publish", options);
    ASSERT_EQ(0, run.status) << run.output;
  }

  std::string published() const { return www_.file("downloads/tessel_v3"); }

  void start_nginx() { ASSERT_TRUE(nginx_.start(www_.path())); }

  update_run_result run(const char* host, int port, const std::string& dest, const std::string& tmp) {
    launcher_run_log log(&window_, &env_);
    std::vector<update_server_address> servers(1);
    servers[0].host = host;
    servers[0].port = port;
    return run_executable_updater(log, &env_, servers, nullptr, kRoot, kList, manifest_.c_str(), dest.c_str(),
                                  tmp.c_str());
  }
  update_run_result run(int port) { return run("127.0.0.1", port, dest_, tmp_); }
  update_run_result run() { return run(nginx_.port()); }

  std::string installed(const std::string& name) const { return read_file(dest_ + "/" + name); }
  bool has(const std::string& name) const {
    struct stat info;
    return stat((dest_ + "/" + name).c_str(), &info) == 0;
  }

  // Retries as in the product, without their pauses.
  quen_test::InstantEnv env_;
  TempDir home_;
  TempDir source_;
  TempDir www_;
  quen_test::NginxServer nginx_;
  Window window_;
  std::string dest_;
  std::string manifest_;
  std::string tmp_;
};

TEST_F(UpdateRunTest, FirstRunFetchesTheNewestOfEachKindAndTheSecondNothing) {
  publish({"game_1", "game_2", "game_beta_1", "game_beta_2"});
  start_nginx();
  struct Case {
    int beta;
    std::vector<std::string> fetched;
    const char* count_line;
  } cases[] = {
      {0, {"game_2"}, "One file to update.\n"},
      {1, {"game_2", "game_beta_2"}, "2 files to update.\n"},
  };
  for (const Case& c : cases) {
    quen_test::remove_tree(dest_);
    beta_test_enable = c.beta;
    {
      LogCapture log;
      EXPECT_EQ(update_run_result::done, run());
      EXPECT_TRUE(contains(log.text(), c.count_line)) << log.text();
    }
    std::string manifest = read_file(manifest_);
    for (const std::string& name : c.fetched) {
      EXPECT_EQ(read_file(published() + "/" + name), installed(name)) << name;
      EXPECT_TRUE(contains(manifest, " " + name + "\n")) << manifest;
    }
    for (const char* name : {"game_1", "game_beta_1"}) EXPECT_FALSE(has(name)) << name;
    ASSERT_FALSE(window_.percents.empty());
    EXPECT_DOUBLE_EQ(100, window_.percents.back());

    LogCapture log;
    EXPECT_EQ(update_run_result::done, run());
    EXPECT_TRUE(contains(log.text(), kUpToDate)) << log.text();
    EXPECT_FALSE(contains(log.text(), "Starting download")) << log.text();
    EXPECT_EQ(manifest, read_file(manifest_));
  }
}

TEST_F(UpdateRunTest, LocalFilesOfTheWrongSizeAreFetchedAgain) {
  publish({"game_1", "game_2"});
  start_nginx();
  ASSERT_EQ(update_run_result::done, run());
  home_.write("executables/game_2", "cut");
  home_.write("executables/game_1", "an old build that is not right");
  LogCapture log;
  EXPECT_EQ(update_run_result::done, run());
  EXPECT_TRUE(contains(log.text(), "File 'game_2' had different expected size, forcing update.\n")) << log.text();
  EXPECT_TRUE(contains(log.text(), "File 'game_1' had different expected size, forcing update.\n")) << log.text();
  EXPECT_EQ(client("game_2"), installed("game_2"));
  EXPECT_EQ(client("game_1"), installed("game_1"));
}

// Entries in the order the server lists them, with opaque hash texts.
struct Offered {
  const char* name;
  const char* token;
};

TEST_F(UpdateRunTest, OnlyTheFirstOutOfDateEntryOfEachKindIsChosen) {
  const Offered offered[] = {
      {"game_3", "3333333333aaaaaaaaaa"}, {"game_beta_4", "4444444444aaaaaaaaaa"}, {"game_2", "2222222222aaaaaaaaaa"}};
  std::string text;
  for (const Offered& o : offered) {
    www_.write(std::string("downloads/tessel_v3/") + o.name, client(o.name));
    text += std::string(o.token) + " " + std::to_string(client(o.name).size()) + " " + o.name + "\n";
  }
  www_.write("downloads/tessel_v3/manifest_macos_executables.txt.gz", quen_test::compress_text(text));
  start_nginx();
  const std::string game_3_record = std::string(offered[0].token) + " " + std::to_string(client("game_3").size()) +
                                    " game_3\n";
  struct Case {
    const char* name;
    int beta;
    bool game_3_installed;
    bool game_2_present;  // with the right size, unknown to the manifest
    std::vector<std::string> fetched;
    const char* line;
  } cases[] = {
      {"all out of date", 0, false, false, {"game_3"}, "One file to update.\n"},
      {"all out of date, beta", 1, false, false, {"game_3", "game_beta_4"}, "2 files to update.\n"},
      {"newest plain up to date", 0, true, false, {}, kUpToDate},
      {"older plain out of date but of the right size", 0, true, true, {}, kUpToDate},
  };
  for (const Case& c : cases) {
    quen_test::remove_tree(dest_);
    beta_test_enable = c.beta;
    if (c.game_3_installed) {
      home_.write("executables/game_3", client("game_3"));
      home_.write("executables/update_manifest.lst", game_3_record);
    }
    if (c.game_2_present) home_.write("executables/game_2", client("game_2"));
    LogCapture log;
    EXPECT_EQ(update_run_result::done, run()) << c.name;
    EXPECT_TRUE(contains(log.text(), c.line)) << c.name << "\n" << log.text();
    for (const std::string& name : c.fetched) {
      EXPECT_TRUE(contains(log.text(), "Starting download of file '/downloads/tessel_v3/" + name + "'.\n"))
          << c.name << " " << name;
    }
    EXPECT_EQ(c.fetched.empty(), !contains(log.text(), "Starting download")) << c.name;
  }
}

// The run goes by the operators' word on releases and by this
// installation's roll-out number: a staged release is passed over until
// the number's step comes (the log says when), and the withdrawals are
// kept, with the notice for an installed client among them.
TEST_F(UpdateRunTest, FollowsTheOperatorsWordOnReleases) {
  publish({"game_1", "game_2"});
  start_nginx();
  home_.write("rollout_number.txt", "999999\n");  // the last step
  ASSERT_EQ(update_run_result::done, run());
  ASSERT_EQ(client("game_2"), installed("game_2"));
  publish({"game_1", "game_2", "game_3"}, {"--rollout-days", "3", "--withdraw", "game_2"});
  {
    LogCapture log;
    EXPECT_EQ(update_run_result::done, run());
    EXPECT_TRUE(contains(log.text(), "Release game_3 reaches this computer in 2 days.\n")) << log.text();
    EXPECT_TRUE(contains(log.text(), "Starting download of file '/downloads/tessel_v3/game_1'.\n")) << log.text();
    EXPECT_FALSE(has("game_3"));
    EXPECT_EQ("#withdrawn game_2\n", read_file(home_.file("withdrawn_releases.txt")));
    EXPECT_STREQ("Release game_2 was withdrawn by the operators: it will not start again.", release_notice.text);
    EXPECT_TRUE(has("game_2")) << "removed by the boot";
  }
  home_.write("rollout_number.txt", "0\n");  // the first step
  EXPECT_EQ(update_run_result::done, run());
  EXPECT_EQ(client("game_3"), installed("game_3"));
  // A run that believes no manifest keeps the word it had.
  nginx_.stop();
  EXPECT_EQ(update_run_result::server_unreachable, run());
  EXPECT_EQ("#withdrawn game_2\n", read_file(home_.file("withdrawn_releases.txt")));
  EXPECT_STREQ("", release_notice.text);
}

TEST_F(UpdateRunTest, AnEmptyRemoteListNeedsNothing) {
  www_.write("downloads/tessel_v3/manifest_macos_executables.txt.gz", quen_test::compress_text("# empty\n"));
  start_nginx();
  LogCapture log;
  EXPECT_EQ(update_run_result::done, run());
  EXPECT_TRUE(contains(log.text(), kUpToDate)) << log.text();
}

// A verbose run over a long manifest writes a bounded log: the first
// lines about single entries, then one line for the rest.
TEST_F(UpdateRunTest, LinesAboutSingleEntriesAreCappedPerRun) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "0123456789abcdef0123 1 game_" + std::to_string(100000 + i) + "\n";
  www_.write("downloads/tessel_v3/manifest_macos_executables.txt.gz", quen_test::compress_text(text));
  start_nginx();
  LogCapture log;
  run();
  const std::string lines = log.text();
  size_t count = 0;
  for (char c : lines) count += c == '\n' ? 1 : 0;
  EXPECT_LT(count, 1100u);
  // Two lines for each entry and one for the first, four for its failed
  // download (it is not served), 1000 of them written.
  EXPECT_TRUE(contains(lines, "5005 more lines about single files were left out.\n")) << lines.substr(lines.size() - 500);
}

// Every file below the executables directory with its contents.
std::map<std::string, std::string> snapshot(const std::string& dest) {
  std::map<std::string, std::string> files;
  for (const char* name : {"game_1", "game_2", "update_manifest.lst"}) files[name] = read_file(dest + "/" + name);
  return files;
}

TEST_F(UpdateRunTest, ABadRemoteManifestChangesNothing) {
  publish({"game_1"});
  start_nginx();
  ASSERT_EQ(update_run_result::done, run());
  publish({"game_1", "game_2"});
  std::string good = read_file(published() + "/" + kList);
  std::string corrupt = good.substr(0, 10) + std::string(8, '\xff') + good.substr(18);
  std::string bad_line = quen_test::compress_text(
      "0123456789abcdef0123 10 game_3\nnot a manifest line\n0123456789abcdef0123 10 game_2\n");
  for (const std::string& body : {corrupt, bad_line}) {
    quen_test::write_file(published() + "/" + kList, body);
    auto before = snapshot(dest_);
    LogCapture log;
    EXPECT_EQ(update_run_result::server_unreachable, run());
    EXPECT_TRUE(contains(log.text(), kFetchError)) << log.text();
    EXPECT_EQ(before, snapshot(dest_));
  }
}

TEST_F(UpdateRunTest, ATamperedFileIsNotInstalled) {
  publish({"game_1"});
  start_nginx();
  ASSERT_EQ(update_run_result::done, run());
  publish({"game_1", "game_2"});
  std::string genuine = read_file(published() + "/game_2");
  std::string tampered = genuine;
  tampered[tampered.size() - 2] = 'X';  // same size, other bytes
  quen_test::write_file(published() + "/game_2", tampered);
  auto before = snapshot(dest_);
  LogCapture log;
  EXPECT_EQ(update_run_result::download_failed, run());
  EXPECT_TRUE(contains(log.text(), "Unable to update file 'game_2' - download failed.\n"
                                   "File 'game_2' does not match the SHA-256 digest of its manifest entry.\n"))
      << log.text();
  EXPECT_FALSE(has("game_2"));
  EXPECT_EQ(before, snapshot(dest_));
}

// The server is looked up once per run: a host that cannot be looked up
// ends the run as a server that is down does, with the same line.
TEST_F(UpdateRunTest, ServerDownOrNotFoundEndsTheRunWithNothingChanged) {
  int port = quen_test::pick_free_port();
  ASSERT_NE(0, port);
  for (const char* host : {"127.0.0.1", ""}) {
    SCOPED_TRACE(*host ? "nothing listening" : "no address");
    LogCapture log;
    EXPECT_EQ(update_run_result::server_unreachable, run(host, port, dest_, tmp_));
    EXPECT_TRUE(contains(log.text(), kFetchError)) << log.text();
    struct stat info;
    EXPECT_NE(0, stat(dest_.c_str(), &info)) << "nothing is created";
  }
}

TEST_F(UpdateRunTest, UnusableDirectoriesEndTheRun) {
  publish({"game_1"});
  start_nginx();
  home_.write("file", "in the way");
  struct Case {
    std::string dest;
    std::string tmp;
    std::string line;
  } cases[] = {
      {home_.file("file/executables"), tmp_,
       "Unable to set download target directory, to '" + home_.file("file/executables") + "', aborting update.\n"},
      {dest_, home_.file("file/download.tmp"),
       "Unable to access temporary download file '" + home_.file("file/download.tmp") + "', aborting update.\n"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(update_run_result::folder_unwritable, run("127.0.0.1", nginx_.port(), c.dest, c.tmp));
    EXPECT_TRUE(contains(log.text(), c.line)) << log.text();
  }
}

// A disk that cannot hold the download: the run ends as disk full, with
// the installed client and its record as they were.
TEST_F(UpdateRunTest, ADiskThatCannotHoldTheDownloadEndsTheRunAsDiskFull) {
  publish({"game_1"});
  start_nginx();
  ASSERT_EQ(update_run_result::done, run());
  www_.write("downloads/tessel_v3/game_2", std::string(200000, 'x'));
  www_.write("downloads/tessel_v3/manifest_macos_executables.txt.gz",
             quen_test::compress_text("2222222222aaaaaaaaaa 200000 game_2\n"));
  auto before = snapshot(dest_);
  const int port = nginx_.port();
  EXPECT_EQ(0, quen_test::run_in_child([this, port]() {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {65536, 65536};
    CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    CHILD_CHECK(run(port) == update_run_result::disk_full);
    return 0;
  }));
  EXPECT_EQ(before, snapshot(dest_));
}

TEST_F(UpdateRunTest, VerboseBannerAtLogLevel3) {
  publish({"game_1"});
  start_nginx();
  LogCapture log(3);
  run();
  std::string port = std::to_string(nginx_.port());
  EXPECT_EQ(0u, log.text().find("Filesystem updater -------\n"
                                "Server name:       127.0.0.1:" + port + "\n"
                                "Root path:         /downloads/tessel_v3\n"
                                "Remote file list:  manifest_macos_executables.txt.gz\n"
                                "Local manifest:    " + manifest_ + "\n"
                                "Destination path:  " + dest_ + "\n"
                                "Temporary file:    " + tmp_ + "\n"))
      << log.text();
}

// ---------------------------------------------------------------------------
// The thread function: the end of a run, however it went.

class UpdaterThreadTest : public UpdateRunTest {
 protected:
  void SetUp() override {
    UpdateRunTest::SetUp();
    ASSERT_EQ(1, quen_client_set_up_config_directory("Veldmarch"));
    std::string config = quen_client_get_config_directory_path();
    dest_ = config + "/executables";
    manifest_ = dest_ + "/update_manifest.lst";
    manifest_file_name.clear();
    manifest_file_name.append(manifest_.c_str());
    executable_dest_dir.clear();
    executable_dest_dir.append(dest_.c_str());
    ASSERT_TRUE(quen_test::make_dirs(dest_));
    lock_path_ = dest_ + "/lock.tmp";
  }

  // Takes the updater lock as the main window does before a run.
  void take_lock() {
    global_lock_fd = quen_try_get_file_lock(lock_path_.c_str());
    ASSERT_GE(global_lock_fd, 0);
    downloader_finished = 0;
  }

  // 0 when another process can take the updater lock now.
  int lock_free_for_others() const {
    std::string path = lock_path_;
    return quen_test::run_in_child([path]() { return quen_try_get_file_lock(path.c_str()) >= 0 ? 0 : 1; });
  }

  quen_test::ScopedEnv home_env_{"HOME", home_.path().c_str()};
  std::string lock_path_;
};

TEST_F(UpdaterThreadTest, ARunAgainstNginxInstallsTheClientThenReleasesTheLock) {
  publish({"game_1", "game_2"});
  start_nginx();
  quen_test::ScopedEnv server("VELDMARCH_UPDATE_SERVER", ("127.0.0.1:" + std::to_string(nginx_.port())).c_str());
  take_lock();
  EXPECT_EQ(1, lock_free_for_others());
  last_run_result = update_run_result::disk_full;
  EXPECT_EQ(0, executable_updater_thread(&window_));
  EXPECT_EQ(client("game_2"), installed("game_2"));
  EXPECT_EQ(update_run_result::done, last_run_result.load());
  EXPECT_EQ(1, downloader_finished.load());
  EXPECT_EQ(0, lock_free_for_others());
  EXPECT_FALSE(has("download.tmp"));
}

// The https:// case meets a plain HTTP server: the run asks for TLS.
TEST_F(UpdaterThreadTest, ServerDownOrBadSettingStillEndsTheRun) {
  int port = quen_test::pick_free_port();
  ASSERT_NE(0, port);
  start_nginx();
  ASSERT_EQ(1, quen_ssl_startup());
  std::string plain = "127.0.0.1:" + std::to_string(nginx_.port());
  struct Case {
    std::string setting;
    std::string line;
    update_run_result result;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(port), kFetchError, update_run_result::server_unreachable},
      {"bad host:80", "Error in get_update_server_addresses()", update_run_result::setting_unusable},
      {"https://" + plain,
       "Cannot reach the server '127.0.0.1' at port " + std::to_string(nginx_.port()) +
           ": the secure connection could not be set up",
       update_run_result::server_unreachable},
  };
  for (const Case& c : cases) {
    take_lock();
    quen_test::ScopedEnv server("VELDMARCH_UPDATE_SERVER", c.setting.c_str());
    LogCapture log;
    EXPECT_EQ(0, executable_updater_thread(&window_));
    EXPECT_TRUE(contains(log.text(), c.line)) << log.text();
    EXPECT_EQ(c.result, last_run_result.load());
    EXPECT_EQ(1, downloader_finished.load());
    EXPECT_EQ(0, lock_free_for_others());
  }
}

// A server that keeps asking for patience holds one run for 30 s of
// waiting at most, all its requests together; then the run ends as with a
// server that is down.
TEST_F(UpdateRunTest, AServerThatKeepsAskingForPatienceGetsThirtySecondsOfTheRun) {
  quen_test::CannedHttpServer busy;
  busy.set_response(std::string(kRoot) + "/" + kList,
                    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 4\r\nContent-Length: 0\r\n\r\n");
  LogCapture log;
  EXPECT_EQ(update_run_result::server_unreachable, run(busy.port()));
  // Each wait is 4 s and up to 4 s more; the one that did not fit is not
  // waited.
  EXPECT_LE(env_.paused_ms(), 30000);
  EXPECT_GT(env_.paused_ms(), 30000 - 8000);
  EXPECT_TRUE(contains(log.text(), "more than the ")) << log.text();
  EXPECT_EQ(static_cast<size_t>(env_.pauses()) + 1, busy.requests().size());
}

// ---------------------------------------------------------------------------
// The callbacks on their own.

// The system's world with a monotonic clock the test sets.
struct ClockEnv : quen_test::InstantEnv {
  int64_t now_ms = 0;
  int64_t monotonic_ms() override { return now_ms; }
};

TEST(UpdateRunLog, ProgressDotsInTheLog) {
  quen_test::InstantEnv env;
  launcher_run_log run_log(nullptr, &env);
  downloader_verbose_level = 1;
  {
    LogCapture log;
    for (int done : {0, 5, 10}) run_log.manifest_progress(done, 10);
    for (int done : {0, 7}) run_log.file_progress(done, 7);
    EXPECT_EQ("...\n..\n", log.text());
  }
  downloader_verbose_level = 0;
  LogCapture log;
  run_log.file_progress(7, 7);
  EXPECT_EQ("", log.text());
}

TEST(UpdateRunLog, PercentageGoesToTheWindowAndAtMostOncePerSecondToTheLog) {
  Window window;
  ClockEnv env;
  env.set_unix_seconds(1000);
  launcher_run_log run_log(&window, &env);
  downloader_verbose_level = 0;
  {
    LogCapture log;
    run_log.run_progress(25, 200);
    EXPECT_EQ("", log.text()) << "not within the second the run began";
    env.set_unix_seconds(1001);
    env.now_ms += launcher_run_log::kDisplayIntervalMs;
    run_log.run_progress(25, 200);
    run_log.run_progress(3, 0);  // no total: the raw count times 100
    EXPECT_EQ(" 12.5% complete.\n", log.text());
  }
  EXPECT_EQ((std::vector<double>{12.5, 12.5, 300}), window.percents);

  downloader_verbose_level = 1;
  env.set_unix_seconds(1002);
  LogCapture log;
  run_log.run_progress(1, 2);
  EXPECT_EQ("", log.text());
}

// A run nobody watches (the launcher's update of itself in the background)
// leaves its progress out of the log, in either verbosity, but not its lines.
TEST(UpdateRunLog, WithoutProgressLinesTheLogGetsTheLinesAlone) {
  quen_test::InstantEnv env;
  env.set_unix_seconds(1000);
  launcher_run_log run_log(nullptr, &env, nullptr, false);
  env.set_unix_seconds(1001);
  for (int verbose : {0, 1}) {
    downloader_verbose_level = verbose;
    LogCapture log;
    run_log.manifest_progress(10, 10);
    run_log.file_progress(7, 7);
    run_log.run_progress(1, 2);
    run_log.status_line("A line of the run.");
    EXPECT_EQ("A line of the run.\n", log.text()) << verbose;
  }
}

// The window gets the download's speed and time left by the run's clock,
// once per change of the line.
TEST(UpdateRunLog, StatusLineWithSpeedAndTimeLeftGoesToTheWindow) {
  ClockEnv env;
  Window window;
  launcher_run_log run_log(&window, &env);
  const double whole = 10e6;
  const struct {
    int64_t ms;
    double done;
  } steps[] = {{0, 0}, {500, 1e6}, {1000, 2.1e6}, {1000, 2.1e6}, {2000, 4.2e6}};
  for (const auto& step : steps) {
    env.now_ms = step.ms;
    run_log.run_progress(step.done, whole);
  }
  EXPECT_EQ((std::vector<std::string>{"Downloading - 0.0%", "Downloading - 10.0%",
                                      "Downloading - 21.0% - 2.1 MB/s - 4 s left",
                                      "Downloading - 42.0% - 2.1 MB/s - 3 s left"}),
            window.statuses);
}

// Blocks that arrive faster than the window needs them are told at most
// every quarter of a second, and the run's end at once.
TEST(UpdateRunLog, TheWindowIsToldAtMostEveryQuarterOfASecondAndAtTheEnd) {
  ClockEnv env;
  Window window;
  launcher_run_log run_log(&window, &env);
  const struct {
    int64_t ms;
    double done;
  } steps[] = {{0, 1}, {30, 2}, {249, 3}, {250, 4}, {400, 5}, {499, 6}, {510, 7}, {520, 10}};
  for (const auto& step : steps) {
    env.now_ms = step.ms;
    run_log.run_progress(step.done, 10);
  }
  EXPECT_EQ((std::vector<double>{10, 40, 70, 100}), window.percents);
}

// The limit the player set, as the run log asks for it.
int64_t chosen_speed_limit = 0;
int64_t the_chosen_speed_limit() { return chosen_speed_limit; }

// The status line names the speed limit in force when it is asked for the
// line: a limit chosen during the download shows with the next progress.
TEST(UpdateRunLog, StatusLineNamesTheSpeedLimit) {
  ClockEnv env;
  Window window;
  launcher_run_log run_log(&window, &env, the_chosen_speed_limit);
  chosen_speed_limit = 0;
  run_log.run_progress(1, 10);
  chosen_speed_limit = 512000;
  for (int i = 0; i < 2; ++i) {
    env.now_ms += launcher_run_log::kDisplayIntervalMs;
    run_log.run_progress(1, 10);
  }
  chosen_speed_limit = 0;
  EXPECT_EQ((std::vector<std::string>{"Downloading - 10.0%", "Downloading - 10.0% - limited to 512 kB/s"}),
            window.statuses);
}

}  // namespace
