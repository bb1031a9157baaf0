// Process-wide state of the update run, shared by start-up, the control
// loop (launcher_control.h), the updater thread and the boot: the paths
// below the configuration directory, the updater lock, the run's flags and
// the executables chosen for booting. The windows' own state is in
// launcher_window_state.h.
//
// The paths and downloader_verbose_level are set by start-up on the main
// thread before any other thread runs; afterwards they are only read.
// downloader_finished is the one flag both threads write: the main thread
// sets it to 0 before it starts an update run, the updater thread to 1 at
// the end of the run, after it has stored last_run_result and released
// the lock in global_lock_fd; the main thread writes global_lock_fd only
// while no run is going on (before a start, or after it has seen
// downloader_finished set), so the atomic flag orders every access to them.
// run_verified_manifest and run_verified_manifest_filled are written by
// the updater thread before it sets downloader_finished and read by the
// boot only once it has seen downloader_finished set, like update_run_result.
// executables_untrusted is set by start-up before any other thread runs.
// install_mutex is held by the updater thread while it puts a file in place,
// by the thread of the check made during the window's wait while it reads
// the manifest and opens a client (launcher_early_check.h), and by the main
// thread from the boot on. Everything else belongs to the main thread.

#ifndef LAUNCHER_CORE_LAUNCHER_STATE_H
#define LAUNCHER_CORE_LAUNCHER_STATE_H

#include <atomic>

#include "quen_core/pointerarray.h"
#include "quen_core/quen_mutex.h"
#include "quen_core/quen_string.h"
#include "quen_updater/update_run_result.h"
#include "quen_manifest/mzu_file_manifest.h"

// Configuration directory + "/executables/update_manifest.lst": the local
// manifest of downloaded executables.
extern Buffer manifest_file_name;

// Configuration directory + "/executables": where the executables are
// downloaded to and booted from.
extern Buffer executable_dest_dir;

// Configuration directory + "/bootname.txt": names the executable booted
// last, so that one whose boot did not come back can be skipped.
extern Buffer crash_detect_filename;

// Configuration directory + "/update_serial.txt": the highest manifest
// serial accepted (quen_trust/manifest_trust.h), and
// "/update_serial_key.txt": the key that signed it.
extern Buffer update_serial_filename;
extern Buffer update_serial_key_filename;

// Configuration directory + "/launcher_serial.txt" and
// "/launcher_serial_key.txt": the same two records for the manifest of
// launcher builds (launcher_self_update.h).
extern Buffer launcher_serial_filename;
extern Buffer launcher_serial_key_filename;

// Configuration directory + "/rollout_number.txt": this installation's
// roll-out number (launcher_rollout_number.h), and
// "/withdrawn_releases.txt": the releases the operators withdrew
// (launcher_withdrawn_record.h).
extern Buffer rollout_number_filename;
extern Buffer withdrawn_record_filename;

// Configuration directory + "/executables/lock.tmp": the updater lock file,
// held by one launcher at a time while it updates.
extern Buffer global_lock_filename;

// The descriptor holding the updater lock, or negative while this process
// has not got it. The updater thread closes it at the end of its run but
// leaves the number here. Starts at -1.
extern int global_lock_fd;

// Set to 0 just before each start of the updater thread, to 1 by that
// thread when its run is over. Starts at 0.
extern std::atomic<int> downloader_finished;

// How the last update run ended (update_run_result.h), stored by the
// updater thread before it sets downloader_finished. Starts at done.
extern std::atomic<update_run_result> last_run_result;

// Held by the updater thread from the save of a new entry in the local
// manifest until its file is in place, and taken by the boot for good, so
// that a boot while a run is still going finds the manifest and the files
// in agreement and no file is put in place after it. The check made during
// the window's wait holds it for the same reason while it reads the
// manifest and opens the client it foresees.
extern quen_mutex install_mutex;

// Why the last update run refused the server's manifest (the sentence for
// the status line), or empty. Written by the updater thread before it sets
// downloader_finished; read by the main thread only after it has seen
// that flag set, and never while a run is going on. Starts empty.
extern Buffer update_refusal;

// The notice the status line shows after the last update run when it
// found an installed client withdrawn (launcher_withdrawal.h), or empty.
// Written and read as update_refusal is. Starts empty.
extern Buffer release_notice;

// Verbosity of the update run: 0 quiet, 1 more. Starts at 0; start-up sets 1.
extern int downloader_verbose_level;

// 1 once an updater thread has been started. Starts at 0.
extern unsigned char download_thread_started;

// Executable names in boot order, newest first. The names point into the
// entries of local_file_manifest_list.
extern PointerArray<const char> executable_name_list;

// The local manifest as loaded for choosing the executable to boot.
extern mzu_file_manifest local_file_manifest_list;

// The entries of the manifest the update run of this process fetched and
// accepted (its signature verified when keys are built in), for the boot of
// an untrusted executables folder: there a file boots only when its bytes
// match its entry here. Empty until a run fills it.
extern mzu_file_manifest run_verified_manifest;

// Set to true by the updater thread once it has filled run_verified_manifest
// (before it sets downloader_finished). Starts false.
extern bool run_verified_manifest_filled;

// True when the executables folder was not private to this user when the
// launcher started (others could write it, or it is not this user's): its
// local manifest is then not believed. Set by start-up
// (launcher_executables_trust.h). Starts false.
extern bool executables_untrusted;

#endif  // LAUNCHER_CORE_LAUNCHER_STATE_H
