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
// and above) and asks for the update run; not got and elapsed_ms 3001 or
// more, it logs the four "another version" lines (level above 0) and asks
// to give up. Once the lock is or was held, a tick asks for the boot when
// the update run has ended (downloader_finished), elapsed_ms is 1001 or
// more and the options screen is closed (keyboard_mode 0). The updater
// thread closes the lock at the end of its run but leaves the number in
// global_lock_fd, so a finished run is never retried.
//
// Keys: Q quits; Escape opens or closes the options screen; B flips the
// stored beta setting (rewriting launcher.cfg) and, once the last update
// run has ended, takes the lock again and asks for a new run with the new
// setting (if another launcher holds the lock, the ticks retry it, and give
// up on the next one when elapsed_ms is already past 3001).
//
// Thread safety: main thread only. It reads downloader_finished, which the
// updater thread sets, and writes global_lock_fd only while no run is going
// on (see launcher_state.h).

#ifndef LAUNCHER_LAUNCHER_CONTROL_H
#define LAUNCHER_LAUNCHER_CONTROL_H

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
enum { LAUNCHER_KEY_ESCAPE = 27, LAUNCHER_KEY_B = 66, LAUNCHER_KEY_Q = 81 };

// Milliseconds of one tick of the main window's timer.
enum { LAUNCHER_TICK_MS = 20 };

// Tries to take the updater lock file at path for this process: returns
// the descriptor holding it, or a negative number when another process
// holds it or it cannot be opened.
typedef int (*launcher_lock_function)(void* user_data, const char* path);

// The launcher's lock: quen_try_get_file_lock(path); user_data is unused.
int launcher_try_lock(void* user_data, const char* path);

class launcher_control {
 public:
  // Options screen closed, elapsed_ms 0, the lock taken with
  // launcher_try_lock.
  launcher_control();

  // One tick of elapsed milliseconds (see above). Returns NOTHING,
  // START_RUN, GIVE_UP or BOOT.
  launcher_action tick(int elapsed);

  // A key press by key code. Returns QUIT for Q, toggle_beta_mode()'s
  // result for B, toggle_keyboard_mode()'s for Escape and NOTHING for any
  // other key.
  launcher_action key_down(int key_code);

  // Flips the beta setting (see above). Returns START_RUN when it took the
  // lock for a new run, else SHOW_STATUS.
  launcher_action toggle_beta_mode();
  // Flips keyboard_mode. Returns SHOW_STATUS.
  launcher_action toggle_keyboard_mode();

  // 1 while the options screen is shown; holds off the boot.
  int keyboard_mode;
  // The milliseconds of the ticks handled so far; never reset.
  int elapsed_ms;

  // Takes the updater lock, called with lock_user_data. A test puts its own
  // function here.
  launcher_lock_function try_lock;
  void* lock_user_data;

 private:
  // Stores try_lock's result in global_lock_fd; when that holds the lock,
  // logs the late start. Returns whether it holds the lock.
  bool take_lock_for_late_start();
};

#endif  // LAUNCHER_LAUNCHER_CONTROL_H
