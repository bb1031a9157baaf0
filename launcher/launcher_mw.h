// The launcher's main window: the splash image, three status lines and the
// download progress bar, and the 20 ms timer that drives the launcher.
//
// The window forwards each tick of its timer and each key press to its
// launcher_control (launcher_control.h), which decides what happens next:
// retrying the updater lock, starting the update run, giving up on the lock,
// booting, quitting, opening the options screen or toggling beta mode. The
// window carries that out (starts the updater thread, runs the boot,
// destroys itself and ends the process) and keeps its status lines in step.
//
// Thread safety: everything runs on the main thread except
// update_download_progress_bar, which the updater thread calls: it only
// stores the percentage in an atomic and queues an event (id 2) through the
// toolkit's thread-safe queue; the main thread then hands the value to the
// progress bar and repaints. No window is touched from the updater thread.

#ifndef LAUNCHER_LAUNCHER_MW_H
#define LAUNCHER_LAUNCHER_MW_H

#include <wx/event.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <atomic>
#include <mutex>
#include <string>

#include "launcher_core/launcher_control.h"
#include "launcher_core/launcher_early_check.h"
#include "launcher_core/launcher_run_log.h"
#include "launcher/quen_embedded_window.h"
#include "launcher/quen_progress_bar.h"

class launcher_mw : public quen_embedded_window, public launcher_progress_display {
 public:
  // Id of the timer's ticks and of the posted progress events.
  enum { kTimerId = 1, kProgressEventId = 2 };

  // Builds the window (title as its name and as the first label of the
  // status lines) with its status lines at (10, 230), (10, 245), (10, 260),
  // each 460 x 15, and the progress bar at (10, 280), 460 x 10; sets
  // mw_constructor_finished (launcher_window_state.h), starts the 20 ms timer
  // and takes the keyboard focus. The launcher makes it 480 x 300 with
  // wxBORDER_NONE.
  launcher_mw(wxWindow* parent, int id, const wxString& title, const wxPoint& position, const wxSize& size,
              long style);
  // Destroys the status lines and the timer; the progress bar goes with the
  // other children.
  ~launcher_mw() override;

  // One timer tick: ignored (and logged) before mw_constructor_finished is
  // set; otherwise advances the animations and carries out control.tick().
  void OnTimer(wxTimerEvent& event);
  // A posted progress event: hands the latest percentage to the bar,
  // repaints it if it changed and refreshes the status lines.
  void progress_update_handler(wxTimerEvent& event);
  // Carries out control.key_down() for the key: Q (81) ends the process with
  // exit code 0, B (66) and Escape set the status lines again and may start
  // a run. Every key but Q is passed on (Skip).
  void KeyDownEvent(wxKeyEvent& event);

  // Sets downloader_finished to 0 and starts the "executable updater"
  // thread with this window as its display. On success sets download_thread_started and
  // refreshes the status lines; on failure logs and ends the process with
  // exit code 1.
  void start_executable_updater_thread();
  // Sets the three status lines, white, from control.keyboard_mode, the
  // beta setting, the speed limit (shown on the options screen), the
  // download's status line (its share, speed, time left and speed limit;
  // the bare percentage until the run has reported one) and
  // download_thread_started. A
  // failed run's line (control.status_line()) takes the place of the
  // progress on the normal screen; on the options screen the top line
  // names the S key while it works (control.skip_key_works()), in place of
  // the configuration directory.
  void display_keyboard_handler_message();

  // Called on the updater thread with the progress of the update run in
  // percent: stores it and posts an event with id 2 to this window.
  void update_download_progress_bar(double percent);
  // The update run's display (launcher_run_log.h): the same.
  void show_progress_percent(double percent) override { update_download_progress_bar(percent); }
  // The same for the download's status line: stored for the main thread,
  // which shows it in place of the bare percentage.
  void show_download_status(const std::string& text) override;

  // Fills executable_name_list for the boot (launcher_boot.h).
  void generate_sorted_executable_list();

  // Repaints.
  void resize(int recreated) override;
  // Draws the splash image, alpha-blended over black, at (0, 0).
  void repaint_dc(quen_bitmap& bitmap) override;

  // The decisions of the ticks and keys; holds keyboard_mode and
  // elapsed_ms.
  launcher_control control;
  // The check of the client to boot made during the wait, the control's
  // early_check; start-up starts it, the boot takes its verdict, and it is
  // stopped before the process ends and with this window.
  launcher_early_check early_check;
  // Owner this window, id 1, 20 ms, repeating.
  wxTimer timer;
  wxStaticText top_text;
  wxStaticText middle_text;
  wxStaticText bottom_text;
  // A child window, destroyed with this one.
  quen_progress_bar* progress_bar;

  // Ends the process with an exit code: exit() by default (_exit() after a
  // flush while an update run may still be going). A test puts its
  // own function here (called with exit_user_data) to see the code; when
  // that returns, the caller returns at once, and a window that was to be
  // destroyed first is already gone.
  void (*exit_function)(void* user_data, int code);
  void* exit_user_data;

 private:
  // Does what control asked for.
  void carry_out(launcher_action action);
  void end_process(int code);
  // Destroys this window, then ends the process.
  void destroy_and_end_process(int code);
  // The boot of launcher_boot.h with early_check, holding install_mutex
  // (launcher_state.h); ends the process in every case.
  void boot();

  // The percentage last reported by the updater thread, for the main
  // thread to hand to the bar.
  std::atomic<double> reported_percent;
  // The status line last reported by the updater thread; empty before.
  std::mutex reported_status_mutex;
  std::string reported_status;

  wxDECLARE_EVENT_TABLE();
};

#endif  // LAUNCHER_LAUNCHER_MW_H
