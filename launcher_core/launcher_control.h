// The launcher's control loop without its window: what each tick of the
// main window's 20 ms timer and each key press lead to. The window
// (launcher_mw.h) forwards its ticks and keys here and carries out the
// launcher_action returned; the control starts no thread and touches no
// window.
//
// A tick adds its milliseconds to elapsed_ms; the delays below count those,
// not the wall clock. While this process does not hold the updater lock
// (global_lock_fd negative, launcher_state.h) each tick tries to take it:
// got it, it logs "OnTimer(), late start of updater thread.\n" (log level 2
// and above) and asks for the update run; held by another launcher and
// elapsed_ms 3001 or more, it logs the four "another version" lines (level
// above 0) and asks to give up. A lock file that cannot be opened at all (an
// executables directory this user cannot write, say) is no other launcher:
// the update is skipped with update_run_result::lock_unusable as the run's
// result, and the launcher boots what it has. Once the lock is or was held,
// a tick asks for the boot when the update run has ended
// (downloader_finished) or was skipped, elapsed_ms is 1001 or more, the
// options screen is closed (keyboard_mode 0) and the check made during the
// wait (early_check, when set: launcher_early_check.h) is settled, so that
// the boot only takes its verdict; the ticks go on meanwhile. The first tick
// that sees the run's end asks the early check to foresee the boot again
// (launcher_refresh_early_check_after_run), since the run may have installed
// a newer client. The updater thread closes the lock at the end of its run
// but leaves the number in global_lock_fd, so a finished run is never
// retried.
//
// A run that failed (last_run_result other than update_run_result::done),
// or one that went well but found an installed client withdrawn by the
// operators (release_notice), is logged with its status line by the first
// tick that sees it, which asks for the status lines to be shown again
// (status_line() then gives it), and the boot waits failure_notice_ms
// more, so that the player can read why.
//
// A launcher that a start handed over to (trial_build set) is on trial
// (launcher_handover.h): the first tick that sees its update run's result
// settles the trial by that result (launcher_trial_judge), and a quit, an
// S before that result, or giving up because another launcher holds the
// lock settle it as the world's doing, the try taken back; the record is
// written by launcher_handover_trust.h. A try is taken back at most once
// per start; a later run (after B) may still earn trust.
//
// Keys: Q quits; Escape opens or closes the options screen; B flips the
// stored beta setting (rewriting launcher.cfg), asks the early check to
// foresee the boot again, and, once the last update run has ended, takes the
// lock again and asks for a new run with the new setting (if another
// launcher holds the lock, the ticks retry it, and give up on the next one
// when elapsed_ms is already past 3001). S, on the options screen of a
// launcher that holds or held the lock, boots the newest installed client at
// once, while a run may still be going (the boot takes install_mutex first,
// so no file is put in place after it), whether the early check is settled
// or not. L, on the options screen, sets the download speed limit to its
// next step (download_speed_limit.h; rewriting launcher.cfg); a run going on
// keeps to the new limit from its next read.
//
// Thread safety: main thread only (the early check's calls included). It
// reads downloader_finished and last_run_result, which the updater thread
// sets, and writes global_lock_fd only while no run is going on (see
// launcher_state.h).

#ifndef LAUNCHER_CORE_LAUNCHER_CONTROL_H
#define LAUNCHER_CORE_LAUNCHER_CONTROL_H

#include <string>

#include "launcher_core/launcher_handover.h"
#include "quen_updater/update_run_result.h"

class launcher_early_check;

// What the window does next.
enum launcher_action {
  // Nothing.
  LAUNCHER_ACTION_NOTHING,
  // The screen or the beta setting changed: set the status lines again.
  LAUNCHER_ACTION_SHOW_STATUS,
  // The lock is now held: start the updater thread, then show the status
  // lines (the beta setting may have changed too).
  LAUNCHER_ACTION_START_RUN,
  // Another launcher kept the lock (the lines are logged): destroy the
  // window, then end the process with exit code 0.
  LAUNCHER_ACTION_GIVE_UP,
  // Run the boot (launcher_boot.h), which ends the process.
  LAUNCHER_ACTION_BOOT,
  // End the process at once with exit code 0, even during a download.
  LAUNCHER_ACTION_QUIT,
};

// Key codes as the toolkit reports them (letters in upper case whatever
// the shift state).
enum { LAUNCHER_KEY_ESCAPE = 27, LAUNCHER_KEY_B = 66, LAUNCHER_KEY_L = 76, LAUNCHER_KEY_Q = 81, LAUNCHER_KEY_S = 83 };

// Milliseconds of one tick of the main window's timer.
enum { LAUNCHER_TICK_MS = 20 };

// What a lock function returns when another process holds the lock.
enum { LAUNCHER_LOCK_BUSY = -1 };

// Tries to take the updater lock file at path for this process: returns
// the descriptor holding it, LAUNCHER_LOCK_BUSY when another process holds
// it, or another negative number when it cannot be opened or locked.
typedef int (*launcher_lock_function)(void* user_data, const char* path);

// The launcher's lock: quen_try_get_file_lock(path) (-1 busy, -2 unusable);
// user_data is unused.
int launcher_try_lock(void* user_data, const char* path);

class launcher_control {
 public:
  // Options screen closed, elapsed_ms 0, no run result seen,
  // failure_notice_ms 2000, the lock taken with launcher_try_lock.
  launcher_control();

  // One tick of elapsed milliseconds (see above). Returns NOTHING,
  // START_RUN, GIVE_UP, BOOT, or SHOW_STATUS (an update skipped or failed).
  launcher_action tick(int elapsed);

  // A key press by key code. Returns QUIT for Q, toggle_beta_mode()'s
  // result for B, toggle_keyboard_mode()'s for Escape, BOOT for S when
  // skip_key_works(), SHOW_STATUS for L on the options screen, and NOTHING
  // for any other key.
  launcher_action key_down(int key_code);

  // 1 while S boots at once: the options screen is shown and this launcher
  // holds or held the lock, or skipped the update.
  int skip_key_works() const;

  // The status line of the update run that ended (or was skipped) with a
  // failure, or with the notice of a withdrawn client, once a tick has
  // seen it; "" otherwise.
  const char* status_line() const;

  // Flips the beta setting (see above). Returns START_RUN when it took the
  // lock for a new run, else SHOW_STATUS.
  launcher_action toggle_beta_mode();
  // Flips keyboard_mode. Returns SHOW_STATUS.
  launcher_action toggle_keyboard_mode();

  // 1 while the options screen is shown; holds off the boot.
  int keyboard_mode;
  // The milliseconds of the ticks handled so far; never reset.
  int elapsed_ms;

  // Milliseconds of ticks the boot waits after a failed run was seen.
  int failure_notice_ms;

  // The launcher build this process runs as when a start handed over to it,
  // and the configuration directory holding it (launcher_handover_start.h);
  // both empty otherwise. The window sets them before the first tick.
  std::string trial_build;
  std::string trial_config_dir;

  // Takes the updater lock, called with lock_user_data. A test puts its own
  // function here.
  launcher_lock_function try_lock;
  void* lock_user_data;

  // The check made during the wait, which the window owns and sets before
  // the first tick; null: none (the boot checks by itself).
  launcher_early_check* early_check;

 private:
  // Stores try_lock's result in global_lock_fd; when that holds the lock,
  // logs the late start and returns START_RUN; when the lock file is
  // unusable, skips the update and returns SHOW_STATUS; when another
  // launcher holds it, returns NOTHING.
  launcher_action take_lock_for_late_start();
  // The run is over (or skipped) and not yet seen: records its result,
  // settles the trial by it, and logs a failure's line. Returns SHOW_STATUS
  // for a failure, else NOTHING.
  launcher_action see_run_result();
  // Carries out outcome for the build on trial, if any (see above).
  void settle_trial(launcher_trial_outcome outcome);
  // Settles the trial for an end before the run's result was seen: by that
  // result when the run has ended meanwhile, else by end.
  void end_trial_early(launcher_trial_end end);

  // 1 once the update was skipped for an unusable lock file.
  int update_skipped;
  // 1 once the result of the run that ended has been seen, and that result.
  int result_seen;
  update_run_result seen_result;
  // elapsed_ms when seen_result was recorded.
  int seen_at_ms;
  // 1 once the trial of this start has been settled.
  int trial_settled;
};

#endif  // LAUNCHER_CORE_LAUNCHER_CONTROL_H
