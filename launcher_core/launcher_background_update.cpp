/*
 * Starts the launcher's update of itself in a detached process and runs that process's work. The
 * parent side checks the command line, builds an environment without the hand-over marker and
 * spawns its own program with the single option. The child side arms a SIGALRM deadline, takes a
 * lock in the launchers folder and runs run_launcher_self_update with the settings from
 * launcher_own_self_update_settings. The deadline's text and log descriptor are stored in
 * file-scope statics before the alarm is set, so the handler only calls write and _exit.
 */
#include "launcher_core/launcher_background_update.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "launcher_core/launcher_build_paths.h"
#include "launcher_core/launcher_handover.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/launcher_version.h"
#include "launcher_core/update_server_setting.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_directory.h"
#include "quen_core/quen_platform.h"
#include "quen_core/quen_signal_safe_logfile.h"
#include "quen_core/quen_system.h"
#include "quen_manifest/update_protocol.h"
#include "quen_socket/quen_http_proxy.h"
#include "quen_trust/built_in_keys.h"

extern char** environ;

namespace {

// What the deadline writes and where: made before it is armed, so that
// the signal handler only writes and ends.
int deadline_log_fd = -1;
// Filled by launcher_background_deadline before alarm is called; the handler reads it and never
// changes it.
char deadline_line[160];
size_t deadline_line_length = 0;

// Runs as the SIGALRM handler and uses only write and _exit, which may be called from a signal
// handler, so it can interrupt the run anywhere. _exit skips atexit handlers and stdio flushing.
void end_at_deadline(int) {
  if (deadline_log_fd >= 0) {
    const ssize_t written = write(deadline_log_fd, deadline_line, deadline_line_length);
    // A failed or short write is ignored, since the process ends either way.
    static_cast<void>(written);
  }
  _exit(kLauncherBackgroundDeadlineStatus);
}

}  // namespace

bool launcher_background_update_asked(int argc, char* const argv[]) {
  // Exactly one argument after the program name, and it must equal the option; any other argument
  // list means a normal start.
  return argc == 2 && strcmp(argv[1], launcher_background_update_option) == 0;
}

std::vector<std::string> launcher_background_environment(char* const* environment) {
  const size_t marker_length = strlen(launcher_handover_marker);
  std::vector<std::string> kept;
  for (char* const* variable = environment; *variable != nullptr; ++variable) {
    // Matches the marker only as a whole name. With marker X, "X=1" and "X" are dropped but "XY=1"
    // is kept. Reading index marker_length is in bounds only because strncmp first matched that
    // many characters.
    const bool marker = strncmp(*variable, launcher_handover_marker, marker_length) == 0 &&
                        ((*variable)[marker_length] == '=' || (*variable)[marker_length] == '\0');
    if (!marker) kept.push_back(*variable);
  }
  return kept;
}

launcher_self_update_settings launcher_own_self_update_settings(update_run_result clients_result) {
  launcher_self_update_settings self;
  self.keys_text = built_in_update_keys;
  self.retired_keys_text = built_in_retired_update_keys;
  self.own_name = launcher_own_name();
  self.config_dir = quen_client_get_config_directory_path();
  self.serial_path = launcher_serial_filename.text;
  self.serial_key_path = launcher_serial_key_filename.text;
  self.clients_result = clients_result;
  return self;
}

pid_t launcher_start_background_update() {
  char program[4096];
  char option[sizeof launcher_background_update_option];
  // A writable copy, since argv entries are char*; sizeof includes the terminating null.
  memcpy(option, launcher_background_update_option, sizeof option);
  const std::vector<std::string> environment = launcher_background_environment(environ);
  std::vector<char*> envp;
  // envp points into the strings of environment, which live until this function returns, after the
  // spawn.
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);
  pid_t child = -1;
  // Preset so that strerror below still has a reason if the own-program lookup fails without
  // setting errno.
  errno = ENOENT;
  if (quen_platform_own_program(program, sizeof program)) {
    char* const argv[] = {program, option, nullptr};
    child = quen_platform_spawn_detached(program, argv, envp.data());
  }
  if (child < 0) {
    quen_client_log(1, "No newer launcher is looked for this time: the background process could not be started (%s).\n",
                    strerror(errno));
    return -1;
  }
  quen_client_log(1, "Looking for a newer launcher in the background (process %ld).\n", static_cast<long>(child));
  return child;
}

void launcher_background_deadline(int seconds) {
  const quen_signal_safe_logfile* log = quen_client_get_debug_logfile_pointer();
  deadline_log_fd = log != nullptr ? log->fd : -1;
  const int length = snprintf(deadline_line, sizeof deadline_line,
                              "The look for a newer launcher stops after %d seconds; the next start goes on with it.\n",
                              seconds);
  // A negative snprintf result leaves nothing to write.
  deadline_line_length = length > 0 ? static_cast<size_t>(length) : 0;
  struct sigaction action {};
  action.sa_handler = end_at_deadline;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  // Replaces any earlier alarm of this process; a seconds of 0 would cancel the alarm instead of
  // ending the process.
  alarm(static_cast<unsigned>(seconds));
}

int launcher_background_update_run() {
  // Armed first, so the lock, the server lookup and every download fall under the bound.
  launcher_background_deadline(kLauncherBackgroundMostSeconds);
  const char* config_dir = quen_client_get_config_directory_path();
  const std::string builds = launcher_builds_folder(config_dir);
  const std::string lock_path = builds + "/" + update_lock_name;
  // -2 stands for a builds folder that could not be created. A -1 from quen_try_get_file_lock is
  // read as another holder, and any other negative value as an unusable lock file.
  const int lock = quen_create_private_directory(builds.c_str(), nullptr) ? quen_try_get_file_lock(lock_path.c_str()) : -2;
  if (lock == -1) {
    quen_client_log(1, "Another launcher is looking for a newer launcher at the moment, so this one does not.\n");
    return 0;
  }
  if (lock < 0) {
    quen_client_log(1, "No newer launcher is looked for: the lock file '%s' cannot be used.\n", lock_path.c_str());
    return 1;
  }
  std::vector<update_server_address> servers;
  // A bad setting is logged by the split.
  if (get_update_server_addresses(&servers)) {
    quen_http_proxy_settings proxies;
    proxies.read(quen_http_proxy_process_setting);
    // Nobody watches: the log gets the run's lines, not its progress.
    launcher_run_log log(nullptr, quen_system_env(), nullptr, false);
    // The result is discarded: a failed update is only logged, and the process still exits 0.
    static_cast<void>(run_launcher_self_update(log, quen_system_env(), servers, &proxies, update_root_path,
                                               launcher_own_self_update_settings(update_run_result::done)));
  }
  // Reached on every path that took the lock.
  quen_release_file_lock(lock);
  return 0;
}
