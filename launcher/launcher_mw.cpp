#include "launcher/launcher_mw.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>


#include "launcher_core/launcher_boot.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_download.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/transfer_rate.h"
#include "launcher/launcher_window_state.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_thread.h"

namespace {

// Ends the process. While an update run may still be going, it ends without
// the static destructors and exit handlers, which would take the paths and
// the log away from under the updater thread.
void exit_process(void*, int code) {
  if (download_thread_started && !downloader_finished) {
    fflush(nullptr);
    _exit(code);
  }
  exit(code);
}

void set_status_line(wxStaticText& line, const Buffer& text) {
  const wxString label = wxString::FromAscii(text.text);
  // A line that shows the text already is left alone: setting it again
  // would redraw it at every report of a download's progress.
  if (line.GetForegroundColour() == *wxWHITE && line.GetLabelText() == label) return;
  line.SetForegroundColour(*wxWHITE);
  // Shown as it is: a '&' in a path is no mnemonic.
  line.SetLabelText(label);
}

}  // namespace

wxBEGIN_EVENT_TABLE(launcher_mw, quen_embedded_window)
  EVT_TIMER(launcher_mw::kTimerId, launcher_mw::OnTimer)
  EVT_TIMER(launcher_mw::kProgressEventId, launcher_mw::progress_update_handler)
  EVT_KEY_DOWN(launcher_mw::KeyDownEvent)
wxEND_EVENT_TABLE()

launcher_mw::launcher_mw(wxWindow* parent, int id, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style)
    : quen_embedded_window(parent, id, title, position, size, style),
      timer(this, kTimerId),
      top_text(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE),
      middle_text(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE),
      bottom_text(this, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE),
      progress_bar(nullptr),
      exit_function(exit_process),
      exit_user_data(nullptr),
      reported_percent(0.0) {
  control.early_check = &early_check;
  SetBackgroundColour(*wxBLACK);
  progress_bar = new quen_progress_bar(this, wxID_ANY, "Downloader progress bar");
  progress_bar->set_bg_color(32, 32, 32);
  progress_bar->set_fg_color(128, 128, 128);
  progress_bar->SetSize(10, 280, 460, 10);
  progress_bar->Show();
  wxStaticText* lines[] = {&top_text, &middle_text, &bottom_text};
  for (int i = 0; i < 3; ++i) {
    lines[i]->Move(10, 230 + 15 * i);
    lines[i]->SetSize(460, 15);
  }
  mw_constructor_finished = 1;
  timer.Start(LAUNCHER_TICK_MS);
  SetFocus();
}

launcher_mw::~launcher_mw() {}

void launcher_mw::end_process(int code) {
  // The hashing is abandoned and its thread gone before the process ends.
  early_check.stop();
  exit_function(exit_user_data, code);
}

void launcher_mw::OnTimer(wxTimerEvent&) {
  if (!mw_constructor_finished) {
    quen_client_log(1, "launcher_mw::OnTimer() - constructor not finished?\n");
    return;
  }
  quen_embedded_window::animation_update(LAUNCHER_TICK_MS);
  carry_out(control.tick(LAUNCHER_TICK_MS));
}

void launcher_mw::carry_out(launcher_action action) {
  switch (action) {
    case LAUNCHER_ACTION_NOTHING:
      return;
    case LAUNCHER_ACTION_SHOW_STATUS:
      display_keyboard_handler_message();
      return;
    case LAUNCHER_ACTION_START_RUN:
      start_executable_updater_thread();
      return;
    case LAUNCHER_ACTION_GIVE_UP:
      destroy_and_end_process(0);
      return;
    case LAUNCHER_ACTION_BOOT:
      boot();
      return;
    case LAUNCHER_ACTION_QUIT:
      end_process(0);
      return;
  }
}

void launcher_mw::destroy_and_end_process(int code) {
  early_check.stop();
  void (*end)(void*, int) = exit_function;
  void* user_data = exit_user_data;
  Destroy();
  end(user_data, code);
}

void launcher_mw::boot() {
  // A run that may still be going puts no file in place from here on, and
  // none is half in place: the manifest and the files agree.
  int booted;
  {
    quen_mutex_lock no_install(install_mutex);
    booted = launcher_boot_sequence(launcher_exec_image, nullptr, &early_check);
  }
  // Nothing to boot: the window goes before the process. Every exec failed:
  // the process ends as it is.
  if (booted == 0) {
    destroy_and_end_process(0);
  } else {
    end_process(0);
  }
}

void launcher_mw::progress_update_handler(wxTimerEvent&) {
  progress_bar->set_progress_percent_nodisplay(reported_percent.load());
  progress_bar->display();
  display_keyboard_handler_message();
}

void launcher_mw::KeyDownEvent(wxKeyEvent& event) {
  const launcher_action action = control.key_down(event.GetKeyCode());
  carry_out(action);
  // Every key but Q is passed on.
  if (action != LAUNCHER_ACTION_QUIT) event.Skip();
}

void launcher_mw::start_executable_updater_thread() {
  downloader_finished = 0;
  launcher_progress_display* display = this;
  if (quen_thread_create("executable updater", executable_updater_thread, display)) {
    download_thread_started = 1;
    display_keyboard_handler_message();
    return;
  }
  quen_client_log(1, "Launcher failed to spawn download thread, aborting.\n");
  end_process(1);
}

void launcher_mw::display_keyboard_handler_message() {
  const bool beta = config_get_beta_test_enable() != 0;
  Buffer top, middle, bottom;
  if (control.skip_key_works()) {
    top.append("Press 's' to start the game now, without waiting for the update.");
  } else if (beta) {
    top.append("Config Dir: ");
    top.append(quen_client_get_config_directory_path());
  }
  if (control.keyboard_mode) {
    // The beta mode is in the keys' line: the three lines have no room
    // for it beside the speed limit.
    middle.append("Launcher Version: ");
    middle.append(config_get_launcher_version());
    const int64_t limit = config_get_download_speed_limit();
    middle.append(limit > 0 ? " - speed limit: " : " - no speed limit");
    if (limit > 0) middle.append(transfer_speed_limit_text(limit).c_str());
    bottom.append(beta ? "Press 'escape' to continue, 'b' to leave BETA TEST mode, 'l' for speed."
                       : "Press 'escape' to continue, 'b' to enter BETA TEST mode, 'l' for speed.");
  } else {
    middle.append(beta ? "(beta test mode - press 'escape' for options)" : "(press 'escape' for options)");
    if (*control.status_line()) {
      bottom.append(control.status_line());
    } else if (progress_bar->progress_percent > 0) {
      std::lock_guard<std::mutex> hold(reported_status_mutex);
      if (reported_status.empty()) {
        char text[64];
        snprintf(text, sizeof(text), "Downloading - %.1f%%", progress_bar->progress_percent);
        bottom.append(text);
      } else {
        bottom.append(reported_status.c_str());
      }
    } else if (download_thread_started == 1) {
      bottom.append("Checking for updates...");
    }
  }
  set_status_line(top_text, top);
  set_status_line(middle_text, middle);
  set_status_line(bottom_text, bottom);
}

void launcher_mw::update_download_progress_bar(double percent) {
  reported_percent.store(percent);
  wxTimerEvent event(timer);
  event.SetId(kProgressEventId);
  event.SetEventObject(this);
  AddPendingEvent(event);
}

void launcher_mw::show_download_status(const std::string& text) {
  {
    std::lock_guard<std::mutex> hold(reported_status_mutex);
    reported_status = text;
  }
  update_download_progress_bar(reported_percent.load());
}

void launcher_mw::generate_sorted_executable_list() { ::generate_sorted_executable_list(); }

void launcher_mw::resize(int) { repaint(); }

void launcher_mw::repaint_dc(quen_bitmap& bitmap) {
  if (splash_screen_bitmap != nullptr) bitmap.DrawBitmapUseAlpha(*splash_screen_bitmap, 0, 0);
}
