// Whole-program tests of tessel_launcher.
//
// The real launcher binary runs on a private Xvfb display with a temporary
// HOME, against nginx started by the test on a loopback port and serving a
// tree made by the real tessel_publish. The clients it downloads and boots
// are copies of recording_client, which writes down the process id and
// argument vector it was started with. Keys reach the window through
// xdotool, screenshots come from ImageMagick's import.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <netinet/in.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/launcher_command_line.h"
#include "quen_core/quen_string.h"
#include "tests/support/child_process.h"
#include "tests/support/free_port.h"
#include "tests/support/nginx_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_display.h"

namespace {

using quen_test::ChildProcess;
using quen_test::make_dirs;
using quen_test::read_file;
using quen_test::run_command;
using quen_test::TempDir;
using quen_test::write_file;

const char kVersion[] = "1.096.03-mac-rc6";
const char kRootPath[] = "/downloads/tessel_v3";
const char kRemoteList[] = "manifest_macos_executables.txt.gz";
const int kScreenWidth = 1280;
const int kScreenHeight = 1024;

// Downloads that outlast any test (some 1000 seconds), and downloads that
// take a few seconds: long enough for a key to arrive while they run.
const char kStalledRate[] = "limit_rate 4k;";
const size_t kStalledPadding = 4 << 20;
const char kSlowRate[] = "limit_rate 40k;";
const size_t kSlowPadding = 320 << 10;

// Bound on every wait: generous for the sanitizer build on a busy machine.
const int kWaitMs = 90000;

std::string from_environment(const char* name, const std::string& relative) {
  const char* dir = getenv(name);
  return std::string(dir ? dir : ".") + "/" + relative;
}
std::string built(const std::string& relative) { return from_environment("QUEN_BINARY_DIR", relative); }
std::string launcher_path() { return built("launcher/tessel_launcher"); }

void pause_ms(int ms) {
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

// Asks done() every 50 ms until it holds; gives up after about timeout_ms
// of pauses.
template <typename Done>
bool eventually(Done done, int timeout_ms = kWaitMs) {
  for (int waited = 0;; waited += 50) {
    if (done()) return true;
    if (waited >= timeout_ms) return false;
    pause_ms(50);
  }
}

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Whether the pieces appear in text in this order.
testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    size_t found = text.find(piece, at);
    if (found == std::string::npos) {
      return testing::AssertionFailure() << "missing (in this order): '" << piece << "'\nin:\n" << text;
    }
    at = found + piece.size();
  }
  return testing::AssertionSuccess();
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// True while a process other than this one holds a lock on path.
bool locked_elsewhere(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  bool locked = lockf(fd, F_TEST, 0) != 0;
  close(fd);
  return locked;
}

// launcher.cfg as the launcher writes it.
std::string config_text(int beta) {
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") +
         "<launcher_config>\n"
         "  <launcher_version>" + kVersion + "</launcher_version>\n"
         "  <beta_test_enable>" + std::to_string(beta) + "</beta_test_enable>\n"
         "</launcher_config>\n\n";
}

// What the recording client wrote: its process id and argument vector.
struct ClientRecord {
  long pid = 0;
  std::vector<std::string> argv;
};

ClientRecord read_record(const std::string& path) {
  ClientRecord record;
  std::istringstream in(read_file(path));
  std::string line;
  if (std::getline(in, line)) record.pid = atol(line.c_str());
  while (std::getline(in, line)) record.argv.push_back(line);
  return record;
}

std::vector<std::string> client_argv(const std::string& name) { return {name, "-l", kVersion}; }

struct Pixel {
  int red, green, blue;
  bool operator==(const Pixel& o) const { return red == o.red && green == o.green && blue == o.blue; }
  bool near(const Pixel& o) const {
    return abs(red - o.red) <= 3 && abs(green - o.green) <= 3 && abs(blue - o.blue) <= 3;
  }
  bool bright() const { return red >= 200 && green >= 200 && blue >= 200; }
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
  return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// Raw 8-bit pixels, rows top down: RGB, or RGBA (channels 4), whose alpha
// at() applies over black.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::string bytes;

  bool valid() const { return bytes.size() == static_cast<size_t>(width) * height * channels; }
  Pixel at(int x, int y) const {
    const unsigned char* p =
        reinterpret_cast<const unsigned char*>(bytes.data()) + (static_cast<size_t>(y) * width + x) * channels;
    return channels == 4 ? Pixel{p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255} : Pixel{p[0], p[1], p[2]};
  }
  // Bright pixels in the rectangle of w by h pixels at left, top.
  int bright_pixels(int left, int top, int w, int h) const {
    int count = 0;
    for (int y = top; y < top + h; ++y) {
      for (int x = left; x < left + w; ++x) count += at(x, y).bright() ? 1 : 0;
    }
    return count;
  }
};

// The whole screen, grabbed by import.
Image screenshot() {
  Image shot{kScreenWidth, kScreenHeight, 3, ""};
  EXPECT_EQ(0, run_command({"import", "-window", "root", "-depth", "8", "rgb:-"}, &shot.bytes));
  return shot;
}

// The splash image as the launcher draws it on black: decoded by
// ImageMagick from the source tree, alpha applied over black.
Image splash_image() {
  Image logo{480, 300, 4, ""};
  EXPECT_EQ(0, run_command({"stream", "-map", "rgba", "-storage-type", "char",
                            from_environment("QUEN_SOURCE_DIR", "launcher/launcher_logo.png"), "-"},
                           &logo.bytes));
  return logo;
}

struct ManifestEntry {
  std::string hash;
  int size = 0;
};

class TesselLauncherTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = new quen_test::XvfbDisplay;
    if (display_->start(kScreenWidth, kScreenHeight)) {
      setenv("DISPLAY", display_->name().c_str(), 1);
      unsetenv("XAUTHORITY");
    }
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(display_->name().empty()) << "no display";
    use_home("home");
    // A port that refuses connections: bound, never listening, and held
    // for the whole test so that no other server can take it.
    refusing_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, bind(refusing_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(refusing_fd_, reinterpret_cast<sockaddr*>(&address), &length));
    server_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }

  void TearDown() override {
    close(refusing_fd_);
    if (!HasFailure()) return;
    for (int i = 1; i <= runs_; ++i) {
      std::string output = read_file(output_path(i));
      if (!output.empty()) printf("--- output of launcher run %d:\n%s\n", i, output.c_str());
    }
    printf("--- launcher log:\n%s\n", log().c_str());
  }

  // A fresh HOME below the test's directory (for cases that run the
  // launcher several times from scratch).
  void use_home(const std::string& name) {
    home_ = dir_.file(name);
    ASSERT_TRUE(make_dirs(home_));
  }

  std::string config(const std::string& relative) const { return home_ + "/Library/Veldmarch/" + relative; }
  std::string executable(const std::string& name) const { return config("executables/" + name); }
  std::string log() const { return read_file(config("tessel_launcher_log.txt")); }
  std::string record_path() const { return dir_.file("client_record.txt"); }
  std::string published(const std::string& name) const { return dir_.file("www") + kRootPath + "/" + name; }
  std::string output_path(int run) const { return dir_.file("launcher_output_" + std::to_string(run) + ".txt"); }

  // The test client program of that name, built with the tests.
  static std::string test_program(const std::string& name) {
    std::string program = read_file(built("tests/" + name));
    EXPECT_FALSE(program.empty()) << name << " is not built";
    return program;
  }
  static std::string client_program() { return test_program("recording_client"); }

  // Publishes copies of the recording client under names, each followed
  // by padding zero bytes (the program runs all the same) so that its
  // download takes a while behind a rate limit.
  void publish(const std::vector<std::string>& names, size_t padding = 0) {
    publish_program(client_program() + std::string(padding, '\0'), names);
  }

  // Publishes copies of program under names.
  void publish_program(const std::string& program, const std::vector<std::string>& names) {
    for (const std::string& name : names) dir_.write("source/" + name, program);
    ASSERT_TRUE(make_dirs(dir_.file("www") + kRootPath));
    std::string output;
    ASSERT_EQ(0, run_command({built("tools/tessel_publish"), dir_.file("source"), dir_.file("www") + kRootPath},
                             &output, true))
        << output;
  }

  // The entry of name in the published remote list, inflated by gzip.
  ManifestEntry published_entry(const std::string& name) const {
    std::string text;
    EXPECT_EQ(0, run_command({"gzip", "-dc", published(kRemoteList)}, &text));
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      ManifestEntry entry;
      std::string entry_name;
      if (fields >> entry.hash >> entry.size >> entry_name && entry_name == name) return entry;
    }
    ADD_FAILURE() << name << " is not in the remote list:\n" << text;
    return {};
  }

  // Serves the published tree; extra_directives go into nginx's server block.
  void serve(const std::string& extra_directives = "") {
    ASSERT_TRUE(nginx_.start(dir_.file("www"), extra_directives));
    server_ = nginx_.host_port();
  }

  // Leaves the recording client under names in the executables directory
  // and in the local manifest, as earlier runs would have.
  void install(const std::vector<std::string>& names) {
    std::string program = client_program();
    ASSERT_TRUE(make_dirs(config("executables")));
    std::string manifest;
    for (const std::string& name : names) {
      ASSERT_TRUE(write_file(executable(name), program));
      manifest += "0123456789abcdef0123456789abcdef " + std::to_string(program.size()) + " " + name + "\n";
    }
    ASSERT_TRUE(write_file(config("executables/update_manifest.lst"), manifest));
  }

  // The command that runs the launcher with args: env, the settings of
  // the test, the launcher.
  std::vector<std::string> command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"env",
                                     "HOME=" + home_,
                                     "VELDMARCH_UPDATE_SERVER=" + server_,
                                     "TESSEL_CLIENT_RECORD=" + record_path(),
                                     "NO_AT_BRIDGE=1",
                                     launcher_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // Starts the launcher with args; its own output goes to a file of its own.
  void start(ChildProcess* launcher, const std::vector<std::string>& args = {}) {
    ASSERT_TRUE(launcher->start(command(args), output_path(++runs_)));
  }

  // Starts the launcher with args and returns the id of its window once it
  // shows (empty, with a test failure, when it does not).
  std::string start_shown(ChildProcess* launcher, const std::vector<std::string>& args = {}) {
    start(launcher, args);
    return window_of(*launcher);
  }

  // Publishes one client whose download outlasts any test, and serves it.
  void serve_stalled_download() {
    publish({"tessel_client_1.096"}, kStalledPadding);
    serve(kStalledRate);
  }

  // Publishes names with downloads of a few seconds, starts the launcher,
  // opens the options screen while the first update run downloads, and
  // waits for the run to end (it fetches the first of names). Returns the
  // window's id (empty, with a test failure, when it did not show).
  std::string start_on_options_screen(ChildProcess* launcher, const std::vector<std::string>& names) {
    publish(names, kSlowPadding);
    serve(kSlowRate);
    std::string window = start_shown(launcher);
    if (window.empty()) return window;
    press(window, "Escape");
    wait_for_run_end(names[0]);
    return window;
  }

  // Runs the launcher to its end; returns its exit status.
  int run(const std::vector<std::string>& args = {}) {
    ChildProcess launcher;
    start(&launcher, args);
    return wait_exit(&launcher);
  }

  // Waits for the process to end and returns its exit status; -1, with a
  // test failure, when it did not end in time (it is stopped then).
  static int wait_exit(ChildProcess* process) {
    if (!eventually([&] { return !still_running(*process); })) {
      ADD_FAILURE() << "process " << process->pid() << " did not end";
      process->stop();
      return -1;
    }
    return process->wait();
  }

  // Whether the process has not ended yet (it is not reaped here).
  static bool still_running(const ChildProcess& process) {
    siginfo_t info{};
    return waitid(P_PID, process.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  // The id of the launcher window of process pid once it is shown; empty,
  // with a test failure, when it does not show while the process runs.
  static std::string window_of(const ChildProcess& process) {
    std::string id;
    eventually([&] {
      std::string found;
      run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process.pid()), "--name",
                   "^Veldmarch Launcher$"},
                  &found);
      id = found.substr(0, found.find('\n'));
      return !id.empty() || !still_running(process);
    });
    EXPECT_FALSE(id.empty()) << "the launcher window of process " << process.pid() << " did not show";
    return id;
  }

  // Gives the window the keyboard focus, as a click would (another
  // launcher's window may have taken it), and types the key as a keyboard
  // would: press and release go to the focus, so a release after a key
  // that closed the window meets no window that is gone.
  static void press(const std::string& window, const std::string& key) {
    std::string output;
    EXPECT_EQ(0, run_command({"xdotool", "windowfocus", "--sync", window, "key", key}, &output, true)) << output;
  }

  // Waits until an update run has ended: the lock is free and the file
  // name has arrived complete.
  void wait_for_run_end(const std::string& name) {
    const std::string expected = read_file(published(name));
    EXPECT_TRUE(eventually([&] {
      return !locked_elsewhere(config("executables/lock.tmp")) && read_file(executable(name)) == expected;
    })) << "the update run did not fetch " << name;
  }

  static quen_test::XvfbDisplay* display_;
  TempDir dir_;
  quen_test::NginxServer nginx_;
  std::string home_;
  std::string server_;  // VELDMARCH_UPDATE_SERVER for the launcher
  int refusing_fd_ = -1;
  int runs_ = 0;
};

quen_test::XvfbDisplay* TesselLauncherTest::display_ = nullptr;

TEST_F(TesselLauncherTest, FirstStartDownloadsTheNewestClientAndBootsItInPlace) {
  publish({"tessel_client_1.095", "tessel_client_1.096", "tessel_client_beta_1.097"});
  serve();
  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher));

  ClientRecord client = read_record(record_path());
  EXPECT_EQ(pid, client.pid) << "the client must replace the launcher process";
  EXPECT_EQ(client_argv("tessel_client_1.096"), client.argv);
  EXPECT_EQ("tessel_client_1.096\n", read_file(config("bootname.txt")));
  EXPECT_EQ(config_text(0), read_file(config("launcher.cfg")));

  // Only the newest plain client is fetched, byte for byte.
  EXPECT_EQ(read_file(published("tessel_client_1.096")), read_file(executable("tessel_client_1.096")));
  EXPECT_FALSE(exists(executable("tessel_client_1.095")));
  EXPECT_FALSE(exists(executable("tessel_client_beta_1.097")));
  EXPECT_FALSE(exists(executable("download.tmp")));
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
    EXPECT_TRUE(contains(log(), "Cannot reach the server '127.0.0.1' at port " + server_.substr(server_.find(':') + 1) +
                                    ": the connection was refused (no server listens on that port).\n"));
    if (c.booted == nullptr) {
      EXPECT_FALSE(exists(record_path()));
      continue;
    }
    ClientRecord client = read_record(record_path());
    EXPECT_EQ(pid, client.pid);
    EXPECT_EQ(client_argv(c.booted), client.argv);
    EXPECT_EQ(std::string(c.booted) + "\n", read_file(config("bootname.txt")));
    EXPECT_TRUE(contains(log(), "Trying executable '" + executable(c.booted) + "'.\n"));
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
  // The client's download has begun.
  ASSERT_TRUE(eventually([&] { return !read_file(executable("download.tmp")).empty(); }));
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
  ClientRecord client = read_record(record_path());
  EXPECT_EQ(pid, client.pid);
  EXPECT_EQ(client_argv("tessel_client_1.096"), client.argv);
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
  EXPECT_EQ(client_argv("tessel_client_beta_1.097"), read_record(record_path()).argv);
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

// The text of the first block of README.md fenced as language, without
// the fence lines; empty, with a test failure, when there is none.
std::string readme_block(const std::string& language) {
  const std::string readme = read_file(from_environment("QUEN_SOURCE_DIR", "README.md"));
  const std::string opening = "```" + language + "\n";
  size_t start = readme.find(opening);
  size_t end = start == std::string::npos ? start : readme.find("\n```\n", start);
  if (end == std::string::npos) {
    ADD_FAILURE() << "README.md has no complete " << opening << " block";
    return "";
  }
  start += opening.size();
  return readme.substr(start, end + 1 - start);
}

// The README's nginx configuration, as written there (only its port made
// a free one), serves the published tree to the launcher.
TEST_F(TesselLauncherTest, NginxExampleOfTheReadmeServesTheLauncher) {
  publish({"tessel_client_1.095", "tessel_client_1.096"});
  const std::string example = readme_block("nginx");
  const std::string listen = "listen 8080;";
  const size_t listen_at = example.find(listen);
  ASSERT_NE(std::string::npos, listen_at) << example;

  // The README's layout: the file beside the publishing tool's output,
  // named "published".
  const std::string prefix = dir_.file("update_server");
  ASSERT_TRUE(make_dirs(prefix));
  ASSERT_EQ(0, symlink((dir_.file("www") + kRootPath).c_str(), (prefix + "/published").c_str()));
  ChildProcess nginx;
  int port = 0;
  for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
    const int candidate = quen_test::pick_free_port();
    std::string config = example;
    config.replace(listen_at, listen.size(), "listen 127.0.0.1:" + std::to_string(candidate) + ";");
    ASSERT_TRUE(write_file(prefix + "/tessel-nginx.conf", config));
    // As the README starts it, kept in the foreground for the test; as one
    // process, so that it reads the tree with the test's own rights.
    ASSERT_TRUE(nginx.start({"nginx", "-p", prefix, "-c", "tessel-nginx.conf", "-e", "stderr", "-g",
                             "daemon off; master_process off;"},
                            dir_.file("nginx_output.txt")));
    if (quen_test::wait_for_port(candidate, 10000)) {
      port = candidate;
    } else {
      nginx.stop();
    }
  }
  ASSERT_NE(0, port) << read_file(dir_.file("nginx_output.txt")) << read_file(prefix + "/error.log");
  server_ = "127.0.0.1:" + std::to_string(port);

  ChildProcess launcher;
  start(&launcher);
  const pid_t pid = launcher.pid();
  ASSERT_EQ(0, wait_exit(&launcher));
  ClientRecord client = read_record(record_path());
  EXPECT_EQ(pid, client.pid);
  EXPECT_EQ(client_argv("tessel_client_1.096"), client.argv);
  EXPECT_EQ(read_file(published("tessel_client_1.096")), read_file(executable("tessel_client_1.096")));
  EXPECT_TRUE(contains(read_file(prefix + "/access.log"), "GET " + std::string(kRootPath) + "/" + kRemoteList));
}

// A client that does what the README asks of it once it has started well
// is not taken for a failed boot at the next start.
TEST_F(TesselLauncherTest, ClientWrittenFromTheReadmeIsNotFlaggedOnTheNextStart) {
  publish_program(test_program("readme_client"), {"tessel_client_1.095", "tessel_client_1.096"});
  serve();
  const std::string started = std::string("readme client: tessel_client_1.096 started well by launcher ") + kVersion;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    EXPECT_EQ(0, run());
    EXPECT_TRUE(contains(read_file(output_path(start)), started)) << read_file(output_path(start));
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
    shot = screenshot();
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

// The launcher against a failing disk or a player who will not wait.
class LauncherFaultTest : public TesselLauncherTest {
 protected:
  // Starts the launcher and expects it to become the client name: the
  // same process id, the client's arguments.
  void expect_boot_of(const std::string& name) {
    unlink(record_path().c_str());
    ChildProcess launcher;
    start(&launcher);
    expect_became(&launcher, name);
  }

  void expect_became(ChildProcess* launcher, const std::string& name) {
    const pid_t pid = launcher->pid();
    EXPECT_EQ(0, wait_exit(launcher)) << log();
    ClientRecord client = read_record(record_path());
    EXPECT_EQ(pid, client.pid);
    EXPECT_EQ(client_argv(name), client.argv);
  }
};

// A disk with room for the new client's download but not for the local
// manifest saved before it is put in place: the update stops and says so,
// the newer client is not installed, the one on disk boots, and the next
// start, with room again, installs and boots the newer one.
TEST_F(LauncherFaultTest, DiskFullDuringTheManifestSaveBootsTheClientOnDisk) {
  ASSERT_TRUE(make_dirs(config("executables")));
  quen_test::SmallDisk disk(config("executables"), 16 << 10);
  if (!disk.mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, and mounting one needs root";
  install({"tessel_client_1.095"});
  const std::string manifest = read_file(config("executables/update_manifest.lst"));
  publish({"tessel_client_1.096"});
  serve();
  const long long download = published_entry("tessel_client_1.096").size;
  ASSERT_TRUE(disk.fill_leaving("filler", (download + 4095) / 4096 * 4096));

  expect_boot_of("tessel_client_1.095");
  EXPECT_TRUE(in_order(log(), {"One file to update.\n", "Error - unable to save manifest file.  Bailing out.\n",
                               "Update stopped: the disk is full or cannot be written.\n",
                               "Trying executable '" + executable("tessel_client_1.095") + "'.\n"}));
  EXPECT_FALSE(exists(executable("tessel_client_1.096")));
  EXPECT_FALSE(exists(executable("download.tmp")));
  EXPECT_EQ(manifest, read_file(config("executables/update_manifest.lst")));

  ASSERT_EQ(0, unlink(executable("filler").c_str()));
  ASSERT_TRUE(write_file(config("bootname.txt"), ""));  // the client started well
  expect_boot_of("tessel_client_1.096");
}

// An executables directory the launcher cannot write, or a lock file it
// cannot open, is no other launcher updating: the update is skipped with a
// line that says why, and the installed client boots.
TEST_F(LauncherFaultTest, AnUnusableExecutablesDirectoryOrLockSkipsTheUpdateAndBootsTheInstalledClient) {
  publish({"tessel_client_1.096"});
  serve();
  for (bool read_only_directory : {true, false}) {
    SCOPED_TRACE(read_only_directory ? "executables directory not writable" : "lock file is a directory");
    use_home(read_only_directory ? "read_only" : "lock_directory");
    ASSERT_TRUE(make_dirs(config("executables")));
    quen_test::SmallDisk disk(config("executables"), 4 << 10);
    install({"tessel_client_1.095"});
    // Executable, as the boot of an earlier start left it.
    ASSERT_EQ(0, chmod(executable("tessel_client_1.095").c_str(), 0700));
    if (!read_only_directory) {
      ASSERT_TRUE(make_dirs(config("executables/lock.tmp")));
    } else if (disk.mounted()) {
      ASSERT_TRUE(disk.make_read_only());  // for root too
    } else {
      ASSERT_EQ(0, chmod(config("executables").c_str(), 0500));
    }

    expect_boot_of("tessel_client_1.095");
    chmod(config("executables").c_str(), 0700);
    EXPECT_TRUE(in_order(log(), {"Unable to open the updater lock file '" + config("executables/lock.tmp") +
                                     "', skipping the update.\n",
                                 "Update skipped: the update lock file cannot be opened.\n",
                                 "Trying executable '" + executable("tessel_client_1.095") + "'.\n"}));
    EXPECT_FALSE(contains(log(), "another version of the launcher"));
    EXPECT_FALSE(contains(log(), "Filesystem updater"));
    EXPECT_FALSE(exists(executable("tessel_client_1.096")));
  }
}

// S on the options screen during a download that would outlast the test
// boots the installed client at once; the download is abandoned and never
// installed.
TEST_F(LauncherFaultTest, SkipKeyBootsTheInstalledClientDuringASlowDownload) {
  install({"tessel_client_1.095"});
  serve_stalled_download();
  ChildProcess launcher;
  std::string window = start_shown(&launcher);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([&] { return !read_file(executable("download.tmp")).empty(); }));
  press(window, "Escape");
  press(window, "s");
  expect_became(&launcher, "tessel_client_1.095");
  EXPECT_TRUE(in_order(log(), {"Starting download of file '" + std::string(kRootPath) + "/tessel_client_1.096'.\n",
                               "Update skipped by the player, booting the installed client now.\n",
                               "Trying executable '" + executable("tessel_client_1.095") + "'.\n"}));
  EXPECT_FALSE(exists(executable("tessel_client_1.096")));
  EXPECT_FALSE(contains(read_file(config("executables/update_manifest.lst")), "tessel_client_1.096"));
}

}  // namespace
