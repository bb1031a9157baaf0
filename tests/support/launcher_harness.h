// A gtest fixture for whole-program tests of tessel_launcher.
//
// LauncherHarness runs the real launcher binary of the build tree on a
// private Xvfb display (one per test suite) with a temporary HOME of its own
// per test. The update server it names to the launcher refuses connections
// until a test serves something: a tree made by the real tessel_publish
// under nginx (publish(), serve()), or a server of the test's own
// (set_update_server()). The clients the launcher downloads and boots are
// copies of recording_client, which writes down the process id and argument
// vector it was started with (client_record(), client_booted()). Keys reach
// the window through xdotool; screenshots are in screen_image.h.
//
// Derive a test fixture from LauncherHarness; a derived SetUp() must call
// LauncherHarness::SetUp() first. The test program needs tessel_launcher,
// tessel_publish, recording_client and documented_client built (tests named
// *_e2e_test get them as build dependencies). Use from the test's thread.

#ifndef TESTS_SUPPORT_LAUNCHER_HARNESS_H
#define TESTS_SUPPORT_LAUNCHER_HARNESS_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/nginx_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_display.h"

namespace quen_test {

// The version the launcher reports and passes to the client it boots.
constexpr char kLauncherVersion[] = "1.096.03-mac-rc6";
// Where the launcher looks for updates on the server, and the remote list.
constexpr char kUpdateRootPath[] = "/downloads/tessel_v3";
constexpr char kRemoteListName[] = "manifest_macos_executables.txt.gz";
// The size of the test display.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Downloads that outlast any test (some 1000 seconds), and downloads that
// take a few seconds: long enough for a key to arrive while they run. The
// rates go to serve(), the paddings to publish().
constexpr char kStalledRate[] = "limit_rate 4k;";
constexpr size_t kStalledPadding = 4 << 20;
constexpr char kSlowRate[] = "limit_rate 40k;";
constexpr size_t kSlowPadding = 320 << 10;

// What the recording client wrote: its process id and argument vector.
struct ClientRecord {
  long pid = 0;
  std::vector<std::string> argv;
};

// The record the recording client wrote at path; pid 0 and no arguments
// when there is none.
ClientRecord read_record(const std::string& path);

// The argument vector the launcher gives the client it boots as name.
std::vector<std::string> client_argv(const std::string& name);

// One line of a published remote list.
struct ManifestEntry {
  std::string hash;
  int size = 0;
};

// launcher.cfg as the launcher writes it, with beta_test_enable beta and
// the download speed limit speed_limit.
std::string config_text(int beta, long long speed_limit = 0);

// True while a process other than this one holds a lock on path.
bool locked_elsewhere(const std::string& path);

class LauncherHarness : public testing::Test {
 public:
  // Start and stop the suite's display; DISPLAY names it for the suite.
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  // Fails the test when there is no display; makes the HOME "home", an
  // update server that refuses connections and the launcher's environment
  // for the recording client.
  void SetUp() override;
  // Waits for the updates in the background of the test's launchers to
  // end (a test failure when one still runs after the bound) and stops
  // what still runs (at once after a failure); after a failure, prints the
  // output of every launcher run and its log.
  void TearDown() override;

  // --- Files ---

  // The test's own temporary directory (removed after the test).
  const TempDir& dir() const { return dir_; }
  // A fresh HOME below the test's directory, for cases that run the
  // launcher several times from scratch. Fails the test on error.
  void use_home(const std::string& name);
  // For the cases of a table: a fresh HOME named "home_" + the case's
  // number, counted per test (1, 2, ...), with the clients names installed
  // and no record of a client.
  void next_case_home(const std::vector<std::string>& installed);
  const std::string& home() const { return home_; }
  // Paths in the launcher's configuration directory below HOME.
  std::string config(const std::string& relative) const;
  std::string executable(const std::string& name) const;
  // The launcher's log; empty when there is none yet.
  std::string log() const;
  // Where the recording client writes its record.
  std::string record_path() const;
  // The output (standard output and error) of the launcher's run-th start.
  std::string output_path(int run) const;

  // --- The update server ---

  // The host:port the launcher is given as its update server. Until a test
  // serves or sets one it is a loopback port that refuses connections.
  const std::string& update_server() const { return server_; }
  // Points the next starts of the launcher at server (host:port), for
  // example a hostile server of the test's own.
  void set_update_server(const std::string& server) { server_ = server; }

  // --- Names ---

  // The next starts of the launcher look names up in a hosts file of
  // their own, holding lines (in the form of /etc/hosts): the launcher runs
  // in a mount namespace of its own, where that file is mounted over
  // /etc/hosts, so no other process sees it. Needs root: skip the test
  // unless can_use_hosts_file().
  void use_hosts_file(const std::string& lines);
  static bool can_use_hosts_file();

  // Publishes copies of the recording client under names with the real
  // tessel_publish, each followed by padding zero bytes (the program runs
  // all the same) so that its download takes a while behind a rate limit.
  void publish(const std::vector<std::string>& names, size_t padding = 0);
  // Publishes copies of program under names.
  void publish_program(const std::string& program, const std::vector<std::string>& names);
  // Publishes files (name, bytes) with the real tool into the served tree,
  // as launcher builds when launchers is true, signed with the test key
  // key_file ("first.pem", tests/support/update_keys; or another key
  // file's absolute path), from a source folder of their own: only they are
  // listed. more: further options of the tool, first.
  void publish_signed(bool launchers, const std::vector<std::pair<std::string, std::string>>& files,
                      const std::string& key_file, const std::vector<std::string>& more = {});
  // The published file name (in the served tree).
  std::string published(const std::string& name) const;
  // The entry of name in the published remote list; a test failure when
  // there is none.
  ManifestEntry published_entry(const std::string& name) const;
  // Serves the published tree with nginx and makes it the update server;
  // extra_directives go into nginx's server block.
  void serve(const std::string& extra_directives = "");
  // The loopback address nginx listens on, alone, from the next serve on:
  // "127.0.0.1" (until set) or "::1".
  void serve_on(const std::string& ip) { nginx_.listen_on(ip); }
  // The port of the tree served last (0 before).
  int served_port() const { return nginx_.port(); }
  // The requests the nginx of serve() has answered so far, one line each.
  std::string served_requests() const { return nginx_.access_log(); }
  // Serves the published tree with nginx over HTTPS only, with the PEM
  // certificate and key given, and makes "https://host:<port>" the update
  // server (host: the name the launcher is to check the certificate for).
  void serve_tls(const std::string& cert_file, const std::string& key_file, const std::string& host);
  // Publishes one client whose download outlasts any test, and serves it.
  void serve_stalled_download();
  // Stops serving: the update server's port then refuses connections.
  void stop_serving() { nginx_.stop(); }

  // --- Clients ---

  // The test program of that name built with the tests (a test failure
  // when it is not built).
  static std::string test_program(const std::string& name);
  static std::string client_program() { return test_program("recording_client"); }
  // Leaves the recording client under names in the executables directory
  // and in the local manifest, as earlier runs would have.
  void install(const std::vector<std::string>& names);
  // The same with program's bytes (any bytes: a client that does not run,
  // one that crashes, ...).
  void install_program(const std::string& program, const std::vector<std::string>& names);
  // What the recording client wrote; pid 0 when no client ran.
  ClientRecord client_record() const { return read_record(record_path()); }
  // Success when the recording client ran as name in place of the launcher
  // process launcher_pid, with the arguments the launcher gives a client.
  testing::AssertionResult client_booted(pid_t launcher_pid, const std::string& name) const;

  // --- Running the launcher ---

  // Runs the launcher program at relative in the build tree (or at an
  // absolute path) from the next start on ("launcher/tessel_launcher"
  // until then), for example a build with other settings.
  void set_launcher_program(const std::string& relative) { launcher_program_ = relative; }
  // Adds name=value to the environment of the next starts of the launcher;
  // it wins over the harness's own settings of the same name.
  void set_launcher_env(const std::string& name, const std::string& value);
  // The command that runs the launcher with args: env without the proxy
  // settings of the test's own environment, the settings of the test, the
  // launcher.
  std::vector<std::string> command(const std::vector<std::string>& args) const;
  // Starts the launcher with args; its own output goes to output_path() of
  // this start. Fails the test when it cannot be started.
  void start(ChildProcess* launcher, const std::vector<std::string>& args = {});
  // Starts the launcher with args and returns the id of its window once it
  // shows (empty, with a test failure, when it does not).
  std::string start_shown(ChildProcess* launcher, const std::vector<std::string>& args = {});
  // Publishes the clients names behind a slow download, serves them,
  // starts the launcher, opens the options screen with Escape and waits
  // for the update run to end. Returns the window id (empty, with a test
  // failure, when the window did not show).
  std::string start_on_options_screen(ChildProcess* launcher, const std::vector<std::string>& names);
  // Runs the launcher to its end; returns its exit status.
  int run(const std::vector<std::string>& args = {});
  // Waits until an update run has ended: the lock is free and the file
  // name has arrived complete, as published. A test failure otherwise.
  void wait_for_run_end(const std::string& name);
  // The names of the download temporaries in the executables directory
  // (download.tmp and download.tmp.*), in no particular order.
  std::vector<std::string> download_temporaries() const;
  // Waits until a download has begun: a temporary, or the kept download
  // (download.partial) a resumable download is written into, holds some
  // bytes. A test failure when none does in time.
  void wait_for_download_start() const;

  // The launchers' updates of themselves in the background
  // (launcher_core/launcher_background_update.h) that starts of this test
  // began and that still run (a finished one awaiting its reaping is not
  // counted): their process ids, in no particular order.
  std::vector<pid_t> background_updates() const;
  // Waits until none of them runs; a test failure when one still does
  // after timeout_ms.
  void wait_for_background_updates(int timeout_ms = kEventuallyMs) const;

  // Waits for the process to end and returns its exit status; -1, with a
  // test failure, when it did not end in time (it is stopped then).
  static int wait_exit(ChildProcess* process);
  // Whether the process has not ended yet (it is not reaped here).
  static bool still_running(const ChildProcess& process);
  // The id of the launcher window of the process once it is shown; empty,
  // with a test failure, when it does not show while the process runs.
  static std::string window_of(const ChildProcess& process);
  // Gives the window the keyboard focus, as a click would (another
  // launcher's window may have taken it), and types the key (an xdotool
  // key name) as a keyboard would: press and release go to the focus, so a
  // release after a key that closed the window meets no window that is
  // gone.
  static void press(const std::string& window, const std::string& key);

 private:
  static XvfbDisplay* display_;
  TempDir dir_;
  NginxServer nginx_;
  std::string home_;
  std::string server_;  // VELDMARCH_UPDATE_SERVER for the launcher
  std::string hosts_file_;  // mounted over /etc/hosts for the launcher; empty: none
  std::vector<std::string> extra_env_;
  std::string launcher_program_ = "launcher/tessel_launcher";
  int refusing_fd_ = -1;
  int runs_ = 0;
  int cases_ = 0;
  int publications_ = 0;
};

}  // namespace quen_test

#endif  // TESTS_SUPPORT_LAUNCHER_HARNESS_H
