/*
 * Implements the whole-program fixture. Each test gets a temporary directory that the helpers fill
 * with HOMEs, a publishing source and a served tree, and every launcher start goes through
 * command(), which puts the test's HOME, update server and extra environment in front of the
 * launcher. SetUpTestSuite must have started the display, and SetUp must run before anything else:
 * it binds the refusing port that names the update server until serve() or set_update_server()
 * replaces it. The waiting helpers poll with eventually(); background updates, which the launchers
 * start and the test does not, are found through /proc.
 */
#include "tests/support/launcher_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "launcher_core/launcher_background_update.h"
#include "tests/support/eventually.h"
#include "tests/support/free_port.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/tool_program.h"
#include "tests/support/tree_paths.h"
#include "tests/support/update_test_keys.h"

namespace quen_test {

ClientRecord read_record(const std::string& path) {
  ClientRecord record;
  std::istringstream in(read_file(path));
  std::string line;
  // The first line is the process id; atol gives 0 for a missing or malformed one, the same as no
  // record at all.
  if (std::getline(in, line)) record.pid = atol(line.c_str());
  while (std::getline(in, line)) record.argv.push_back(line);
  return record;
}

// For "tessel_client_1.096" this is {"tessel_client_1.096", "-l", "1.096.03-mac-rc6"}, which
// client_booted compares with the record.
std::vector<std::string> client_argv(const std::string& name) { return {name, "-l", kLauncherVersion}; }

std::string config_text(int beta, long long speed_limit) {
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") +
         "<launcher_config>\n"
         "  <launcher_version>" + kLauncherVersion + "</launcher_version>\n"
         "  <beta_test_enable>" + std::to_string(beta) + "</beta_test_enable>\n"
         "  <download_speed_limit>" + std::to_string(speed_limit) + "</download_speed_limit>\n"
         "</launcher_config>\n\n";
}

bool locked_elsewhere(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return false;
  // F_TEST reports a lock only when another process holds it; a file that cannot be opened counts
  // as unlocked.
  bool locked = lockf(fd, F_TEST, 0) != 0;
  close(fd);
  return locked;
}

XvfbDisplay* LauncherHarness::display_ = nullptr;

void LauncherHarness::SetUpTestSuite() {
  display_ = new XvfbDisplay;
  // DISPLAY is set and XAUTHORITY dropped only when Xvfb started; the launchers and xdotool
  // inherit both.
  if (display_->start(kScreenWidth, kScreenHeight)) {
    setenv("DISPLAY", display_->name().c_str(), 1);
    unsetenv("XAUTHORITY");
  }
}

void LauncherHarness::TearDownTestSuite() {
  delete display_;
  display_ = nullptr;
}

void LauncherHarness::SetUp() {
  ASSERT_FALSE(display_->name().empty()) << "no display";
  use_home("home");
  // The copies of the recording client find their record file through this variable;
  // next_case_home deletes the file between cases.
  set_launcher_env("TESSEL_CLIENT_RECORD", record_path());
  set_launcher_env("NO_AT_BRIDGE", "1");
  // Held for the whole test so that no other server can take the port.
  int port = 0;
  // Port 0 lets the kernel choose; the socket is bound but never listens, so the launcher's
  // connections are refused rather than left hanging.
  refusing_fd_ = bind_refusing_port(&port);
  ASSERT_LE(0, refusing_fd_);
  server_ = "127.0.0.1:" + std::to_string(port);
}

void LauncherHarness::TearDown() {
  // After a failure the test may have left one in the middle of its work.
  if (!HasFailure()) wait_for_background_updates();
  // Whatever still runs, also after a wait that timed out, is killed; these processes are not
  // children of the test, so nothing is reaped here.
  for (pid_t pid : background_updates()) kill(pid, SIGKILL);
  if (refusing_fd_ >= 0) close(refusing_fd_);
  if (!HasFailure()) return;
  // runs_ counts starts from 1, as start() numbers their output files.
  for (int i = 1; i <= runs_; ++i) {
    std::string output = read_file(output_path(i));
    if (!output.empty()) printf("--- output of launcher run %d:\n%s\n", i, output.c_str());
  }
  printf("--- launcher log:\n%s\n", log().c_str());
}

void LauncherHarness::use_home(const std::string& name) {
  home_ = dir_.file(name);
  // ASSERT_TRUE returns only from this function; a caller goes on after the test has failed.
  ASSERT_TRUE(make_dirs(home_));
}

void LauncherHarness::next_case_home(const std::vector<std::string>& installed) {
  // The counter is raised before use, so the first case's HOME is "home_1"; earlier HOMEs stay in
  // the test's directory.
  use_home("home_" + std::to_string(++cases_));
  // Without this, a client record left by an earlier case would pass for a boot in this one.
  unlink(record_path().c_str());
  install(installed);
}

std::string LauncherHarness::config(const std::string& relative) const {
  // Every launcher path hangs off HOME: with home_ "/tmp/t/home", config("executables") is
  // "/tmp/t/home/Library/Veldmarch/executables".
  return home_ + "/Library/Veldmarch/" + relative;
}
std::string LauncherHarness::executable(const std::string& name) const { return config("executables/" + name); }
std::string LauncherHarness::log() const { return read_file(config("tessel_launcher_log.txt")); }
std::string LauncherHarness::record_path() const { return dir_.file("client_record.txt"); }
std::string LauncherHarness::output_path(int run) const {
  return dir_.file("launcher_output_" + std::to_string(run) + ".txt");
}

void LauncherHarness::publish(const std::vector<std::string>& names, size_t padding) {
  // The zero bytes follow the program, so it still runs, but its size and hash grow with the
  // padding.
  publish_program(client_program() + std::string(padding, '\0'), names);
}

void LauncherHarness::publish_program(const std::string& program, const std::vector<std::string>& names) {
  // Files stay in source/ between calls, so each publish lists every client published this way so
  // far.
  for (const std::string& name : names) dir_.write("source/" + name, program);
  ASSERT_TRUE(make_dirs(dir_.file("www") + kUpdateRootPath));
  std::string output;
  ASSERT_EQ(0, run_command({built_path("tools/tessel_publish"), dir_.file("source"), dir_.file("www") + kUpdateRootPath},
                           &output, true))
      << output;
}

void LauncherHarness::publish_signed(bool launchers, const std::vector<std::pair<std::string, std::string>>& files,
                                     const std::string& key_file, const std::vector<std::string>& more) {
  // A fresh folder for each call (signed_source_1, signed_source_2, ...), so the tool lists only
  // this call's files.
  const std::string source = "signed_source_" + std::to_string(++publications_);
  for (const auto& file : files) dir_.write(source + "/" + file.first, file.second);
  std::vector<std::string> args = more;
  // A key_file starting with '/' is used as a path; any other is a name that update_test_key
  // resolves.
  args.insert(args.end(), {"--key", key_file[0] == '/' ? key_file : update_test_key(key_file)});
  // Inserted at the front after more, so with launchers and more = {A} the arguments run
  // --launchers, A, --key, key, source, target.
  if (launchers) args.insert(args.begin(), "--launchers");
  args.push_back(dir_.file(source));
  args.push_back(dir_.file("www") + kUpdateRootPath);
  ASSERT_TRUE(make_dirs(args.back()));
  const ToolRun run = run_tool("tessel_publish", args);
  ASSERT_EQ(0, run.status) << run.output;
}

std::string LauncherHarness::published(const std::string& name) const {
  return dir_.file("www") + kUpdateRootPath + "/" + name;
}

ManifestEntry LauncherHarness::published_entry(const std::string& name) const {
  std::string text;
  // The remote list is gzip-compressed; if gzip fails, text stays empty and the lookup ends in the
  // ADD_FAILURE below.
  EXPECT_EQ(0, run_command({"gzip", "-dc", published(kRemoteListName)}, &text));
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    ManifestEntry entry;
    std::string entry_name;
    // Each line is read as hash, size, name, the order install_program writes; lines that do not
    // parse are skipped.
    if (fields >> entry.hash >> entry.size >> entry_name && entry_name == name) return entry;
  }
  ADD_FAILURE() << name << " is not in the remote list:\n" << text;
  return {};
}

void LauncherHarness::serve(const std::string& extra_directives) {
  ASSERT_TRUE(nginx_.start(dir_.file("www"), extra_directives));
  // The launcher is pointed at nginx from now on, while the refusing socket keeps holding its own
  // port until TearDown.
  server_ = nginx_.host_port();
}

void LauncherHarness::serve_tls(const std::string& cert_file, const std::string& key_file, const std::string& host) {
  ASSERT_TRUE(nginx_.start_tls(dir_.file("www"), cert_file, key_file));
  // The port comes from nginx, but the host is the caller's, so the name checked against the
  // certificate can differ from the loopback address, for example through use_hosts_file.
  server_ = "https://" + host + ":" + std::to_string(nginx_.port());
}

void LauncherHarness::serve_stalled_download() {
  // 4 << 20 bytes at 4 KiB a second take about 1024 seconds.
  publish({"tessel_client_1.096"}, kStalledPadding);
  serve(kStalledRate);
}

std::string LauncherHarness::test_program(const std::string& name) {
  std::string program = read_file(built_path("tests/" + name));
  EXPECT_FALSE(program.empty()) << name << " is not built";
  return program;
}

void LauncherHarness::install(const std::vector<std::string>& names) { install_program(client_program(), names); }

void LauncherHarness::install_program(const std::string& program, const std::vector<std::string>& names) {
  ASSERT_TRUE(make_dirs(config("executables")));
  std::string manifest;
  for (const std::string& name : names) {
    ASSERT_TRUE(write_file(executable(name), program));
    // One line per name in the form hash, size, name; every line here has the same hash, since all
    // names hold the same program.
    manifest += sha256_hex(program) + " " + std::to_string(program.size()) + " " + name + "\n";
  }
  ASSERT_TRUE(write_file(config("executables/update_manifest.lst"), manifest));
}

testing::AssertionResult LauncherHarness::client_booted(pid_t launcher_pid, const std::string& name) const {
  ClientRecord client = client_record();
  // The same process id means the launcher replaced itself with the client rather than starting it
  // as a new process.
  if (client.pid != launcher_pid) {
    return testing::AssertionFailure() << "the client ran as process " << client.pid
                                       << ", not in place of the launcher process " << launcher_pid;
  }
  if (client.argv != client_argv(name)) {
    std::string args;
    for (const std::string& arg : client.argv) args += " '" + arg + "'";
    return testing::AssertionFailure() << "the client was not booted as " << name << ": its arguments were" << args;
  }
  return testing::AssertionSuccess();
}

void LauncherHarness::set_launcher_env(const std::string& name, const std::string& value) {
  // Kept in order; command() puts these after HOME and VELDMARCH_UPDATE_SERVER, and env applies
  // assignments left to right, so the later one of a name wins.
  extra_env_.push_back(name + "=" + value);
}

void LauncherHarness::use_hosts_file(const std::string& lines) {
  hosts_file_ = dir_.write("hosts", lines);
}

bool LauncherHarness::can_use_hosts_file() { return geteuid() == 0; }

std::vector<std::string> LauncherHarness::command(const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  // unshare and sh exec what follows, so the launcher keeps the process id
  // of the start.
  if (!hosts_file_.empty()) {
    // sh receives hosts_file_ as $0 and the rest of argv, from env on, as $@; private propagation
    // keeps the bind mount out of every other mount namespace.
    argv = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
            "mount --bind \"$0\" /etc/hosts && exec \"$@\"", hosts_file_};
  }
  argv.push_back("env");
  // A proxy of the machine's own never stands between a test and its
  // servers; a test names its proxy with set_launcher_env.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                           "NO_PROXY"}) {
    // -u removes each variable, so no proxy set in the test machine's environment reaches the
    // launcher.
    argv.insert(argv.end(), {"-u", name});
  }
  argv.insert(argv.end(), {"HOME=" + home_, "VELDMARCH_UPDATE_SERVER=" + server_});
  argv.insert(argv.end(), extra_env_.begin(), extra_env_.end());
  // An absolute launcher_program_ is used as it is; any other path is resolved in the build tree.
  argv.push_back(launcher_program_[0] == '/' ? launcher_program_ : built_path(launcher_program_));
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void LauncherHarness::start(ChildProcess* launcher, const std::vector<std::string>& args) {
  // The counter is raised first, so the first start writes launcher_output_1.txt, matching
  // TearDown's loop.
  ASSERT_TRUE(launcher->start(command(args), output_path(++runs_)));
}

std::string LauncherHarness::start_shown(ChildProcess* launcher, const std::vector<std::string>& args) {
  start(launcher, args);
  return window_of(*launcher);
}

std::string LauncherHarness::start_on_options_screen(ChildProcess* launcher, const std::vector<std::string>& names) {
  // 320 << 10 bytes at 40 KiB a second take about 8 seconds, time for Escape to arrive while the
  // download runs.
  publish(names, kSlowPadding);
  serve(kSlowRate);
  std::string window = start_shown(launcher);
  if (window.empty()) return window;
  press(window, "Escape");
  // names must not be empty: the end of the run is judged by the first name arriving complete.
  wait_for_run_end(names[0]);
  return window;
}

int LauncherHarness::run(const std::vector<std::string>& args) {
  ChildProcess launcher;
  start(&launcher, args);
  return wait_exit(&launcher);
}

void LauncherHarness::wait_for_run_end(const std::string& name) {
  const std::string expected = read_file(published(name));
  EXPECT_TRUE(eventually([&] {
    // The run has ended when no other process holds lock.tmp and the executable equals the
    // published bytes, padding included.
    return !locked_elsewhere(config("executables/lock.tmp")) && read_file(executable(name)) == expected;
  })) << "the update run did not fetch " << name;
}

std::vector<std::string> LauncherHarness::download_temporaries() const {
  std::vector<std::string> found;
  for (const std::string& name : directory_names(config("executables"))) {
    // 12 is the length of "download.tmp", so this is a prefix match: download.tmp and every
    // download.tmp.* name.
    if (name.compare(0, 12, "download.tmp") == 0) found.push_back(name);
  }
  return found;
}

void LauncherHarness::wait_for_download_start() const {
  EXPECT_TRUE(eventually([&] {
    std::vector<std::string> names = download_temporaries();
    names.push_back("download.partial");
    for (const std::string& name : names) {
      if (!read_file(executable(name)).empty()) return true;
    }
    return false;
  })) << "no download began";
}

std::vector<pid_t> LauncherHarness::background_updates() const {
  // cmdline separates arguments with NUL, so a NUL on each side matches the option only as a whole
  // argument after the first.
  const std::string option = std::string(1, '\0') + launcher_background_update_option + std::string(1, '\0');
  // The NUL put in front of environ lets the first variable match too; the trailing '/' limits
  // matches to HOMEs below this test's directory.
  const std::string home = std::string(1, '\0') + "HOME=" + dir_.path() + "/";
  std::vector<pid_t> found;
  for (const std::string& name : directory_names("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that has ended has an empty command line.
    if (read_file("/proc/" + name + "/cmdline").find(option) == std::string::npos) continue;
    if ((std::string(1, '\0') + read_file("/proc/" + name + "/environ")).find(home) == std::string::npos) continue;
    found.push_back(static_cast<pid_t>(atol(name.c_str())));
  }
  return found;
}

void LauncherHarness::wait_for_background_updates(int timeout_ms) const {
  EXPECT_TRUE(eventually([&] { return background_updates().empty(); }, timeout_ms))
      << "a launcher's update in the background still runs";
}

int LauncherHarness::wait_exit(ChildProcess* process) {
  // eventually's default bound applies; on a timeout the process is stopped so it does not outlive
  // the test.
  if (!eventually([&] { return !still_running(*process); })) {
    ADD_FAILURE() << "process " << process->pid() << " did not end";
    process->stop();
    return -1;
  }
  // still_running left the process unreaped, so wait() can still collect its status.
  return process->wait();
}

bool LauncherHarness::still_running(const ChildProcess& process) {
  siginfo_t info{};
  // WNOWAIT leaves the child reapable, and with WNOHANG si_pid stays 0 while it has not ended; a
  // failing waitid, as for a process already reaped, counts as not running.
  return waitid(P_PID, process.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string LauncherHarness::window_of(const ChildProcess& process) {
  std::string id;
  eventually([&] {
    std::string found;
    // Only visible windows of that process whose title is exactly "Veldmarch Launcher" match.
    run_command({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process.pid()), "--name",
                 "^Veldmarch Launcher$"},
                &found);
    id = found.substr(0, found.find('\n'));
    // Polling stops early once the process ends, so a launcher that exits quickly fails at once
    // instead of after the bound.
    return !id.empty() || !still_running(process);
  });
  EXPECT_FALSE(id.empty()) << "the launcher window of process " << process.pid() << " did not show";
  return id;
}

void LauncherHarness::press(const std::string& window, const std::string& key) {
  std::string output;
  // --sync waits until the window has the focus before the key is sent.
  EXPECT_EQ(0, run_command({"xdotool", "windowfocus", "--sync", window, "key", key}, &output, true)) << output;
}

}  // namespace quen_test
