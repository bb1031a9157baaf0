// The launcher's update of itself in a process of its own, so that the
// client never waits for it.
//
// When the clients' update run has ended and reached a server, the updater
// thread starts (launcher_start_background_update) the program this
// process runs (quen_platform_own_program) detached from it
// (quen_platform_spawn_detached: a session of its own, standard input,
// output and error on /dev/null, no other descriptor of ours) with one
// argument, launcher_background_update_option, and this process's
// environment without the hand-over marker (launcher_handover.h). Nothing
// else is passed: no path, no command; the new process finds its
// configuration directory, servers, proxies and keys as every start does.
// The boot does not wait for it: the client boots as soon as the clients'
// run allows, and the window shows nothing of the background process.
//
// That process (the program sees the option before anything else and runs
// launcher_background_update_run instead of its window) opens no display,
// never hands over, boots nothing and records no try or trust of a build.
// It takes the lock of the launchers folder, launchers/lock.tmp (the
// clients' lock, executables/lock.tmp, stays as it is, so a start is never
// held back by it): when another process holds it, it says so in one line
// and ends. Otherwise it runs the launcher's update of itself
// (launcher_self_update.h) with the same servers, mirrors, proxies, limits,
// keys and serial records as a start, its lines going to the launcher's
// log, and ends. Every wait of the run is bounded, and the process ends
// at the latest kLauncherBackgroundMostSeconds after it began
// (launcher_background_deadline); a download it did not finish is kept as
// any download is (download.partial in the build's folder) and the next
// background process continues it.
//
// Thread safety: launcher_start_background_update may be called from any
// thread while the environment does not change; the rest belongs to the
// background process's main thread.

#ifndef LAUNCHER_CORE_LAUNCHER_BACKGROUND_UPDATE_H
#define LAUNCHER_CORE_LAUNCHER_BACKGROUND_UPDATE_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "launcher_core/launcher_self_update.h"

// The one argument that starts the program as the background process.
const char launcher_background_update_option[] = "--own-update-in-background";

// The longest the background process runs, in seconds.
const int kLauncherBackgroundMostSeconds = 30 * 60;

// The exit status of a background process its deadline ended.
const int kLauncherBackgroundDeadlineStatus = 3;

// True when the command line (argc arguments, argv[0] the program) asks
// for the background process: the option alone.
[[nodiscard]] bool launcher_background_update_asked(int argc, char* const argv[]);

// The environment of the background process: the variables of environment
// (null-terminated, as environ), in order, without the hand-over marker.
std::vector<std::string> launcher_background_environment(char* const* environment);

// The settings of this launcher's update of itself: its built-in keys,
// published name, configuration directory and launcher serial records
// (launcher_state.h); clients_result as given (the background process,
// started only after a clients' run that asks for it, gives done).
launcher_self_update_settings launcher_own_self_update_settings(update_run_result clients_result);

// Starts the background process as said above and logs "Looking for a
// newer launcher in the background (process N)." Returns its process id
// (a child of this process; nobody waits for it), or -1 after the line
// that says why it could not be started.
pid_t launcher_start_background_update();

// From now on, the process ends seconds from now (exit status
// kLauncherBackgroundDeadlineStatus) after one line in the log, wherever
// it is: "The look for a newer launcher stops after N seconds; the next
// start goes on with it." Opens the log if needed. Uses SIGALRM.
void launcher_background_deadline(int seconds);

// The background process's work, once start-up has set up the
// configuration directory, the log, the launcher serial paths
// (launcher_state.h) and TLS: the deadline, the lock of the launchers
// folder, the update of the launcher itself. Returns the process's exit
// status: 0 (also when the lock was busy or the update failed: the log
// says why), 1 when the lock file cannot be used.
int launcher_background_update_run();

#endif  // LAUNCHER_CORE_LAUNCHER_BACKGROUND_UPDATE_H
