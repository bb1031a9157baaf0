#include "launcher/launcher_startup.h"

#include <stdio.h>
#include <stdlib.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "launcher/launcher_command_line.h"
#include "launcher_core/launcher_background_update.h"
#include "launcher_core/launcher_boot.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_executables_trust.h"
#include "launcher_core/launcher_handover.h"
#include "launcher_core/launcher_handover_start.h"
#include "launcher_core/launcher_self_update.h"
#include "launcher_core/launcher_version.h"
#include "launcher/launcher_frame.h"
#include "launcher/launcher_logo.h"
#include "launcher_core/launcher_state.h"
#include "launcher/launcher_window_state.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_directory.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_system.h"
#include "quen_manifest/update_protocol.h"
#include "quen_trust/built_in_keys.h"
#include "quen_wx/quen_bitmap.h"
#include "quen_wx/quen_gui_app.h"

namespace {

// What the hand-over at start-up found: the build this launcher runs as
// when it was handed over to.
launcher_handover_start handover;

// Fills path with the configuration directory followed by suffix.
void config_path(Buffer& path, const char* suffix) {
  path.clear();
  path.append(quen_client_get_config_directory_path());
  path.append(suffix);
}

// Fills path with the file name of the executables directory.
void executables_path(Buffer& path, const char* name) {
  config_path(path, "/executables/");
  path.append(name);
}

// The configuration directory and the log in it, at log level level;
// false when the directory cannot be set up.
bool set_up_config_and_log(int level) {
  if (!quen_client_set_up_config_directory("Veldmarch")) return false;
  downloader_verbose_level = 1;
  quen_client_debug_log_level = level;
  Buffer log_name;
  config_path(log_name, "/tessel_launcher_log.txt");
  quen_client_set_debug_logfile_name(log_name.text);
  return true;
}

// The paths below the configuration directory (launcher_state.h).
void set_up_paths() {
  executables_path(manifest_file_name, update_local_manifest_name);
  config_path(executable_dest_dir, "/executables");
  config_path(crash_detect_filename, "/bootname.txt");
  config_path(update_serial_filename, "/update_serial.txt");
  config_path(update_serial_key_filename, "/update_serial_key.txt");
  config_path(launcher_serial_filename, "/launcher_serial.txt");
  config_path(launcher_serial_key_filename, "/launcher_serial_key.txt");
  config_path(rollout_number_filename, "/rollout_number.txt");
  config_path(withdrawn_record_filename, "/withdrawn_releases.txt");
}

}  // namespace

void construct_all_images() {
  wxMemoryInputStream stream(launcher_logo_png, launcher_logo_png_size);
  wxImage image(stream, wxBITMAP_TYPE_PNG, -1);
  splash_screen_bitmap = new quen_bitmap(image);
}

int launcher_startup_before_display(const wxArrayString& args, char* const argv[]) {
  if (!set_up_config_and_log(3)) {
    puts("Boot failed, unable to get at system config directory.");
    exit(1);
  }
  quen_client_log(3, "--------------------------- LAUNCHER START --------------------------\n");
  handover = launcher_handover_at_start(quen_client_get_config_directory_path(), launcher_own_name(),
                                        launcher_updates_itself(built_in_update_keys),
                                        getenv(launcher_handover_marker), argv);
  // What this launcher boots is no launcher that was handed over to.
  unsetenv(launcher_handover_marker);
  quen_gui_app::quen_gui_app_network_startup();
  load_system_config();
  set_up_paths();

  const int command_line = launcher_handle_command_line(args);
  if (command_line <= 0) exit(command_line == 0 ? 0 : 1);
  launcher_judge_executables_folder();
  return 1;
}

int launcher_background_start() {
  // Only its results reach the log: no banner, no traces.
  if (!set_up_config_and_log(1)) return 1;
  if (!quen_gui_app::quen_gui_app_network_startup()) return 1;
  load_system_config();
  set_up_paths();
  return launcher_background_update_run();
}

int launcher_startup(void*) {
  wxImage::AddHandler(new wxPNGHandler);
  construct_all_images();
  launcher_frame* frame = new launcher_frame("Veldmarch Launcher", wxDefaultPosition, wxSize(480, 300));
  frame->place_on_display();
  wxTheApp->SetTopWindow(frame);
  if (handover.result == launcher_handover_start_result::handed_over) {
    frame->main_window->control.trial_build = handover.build;
    frame->main_window->control.trial_config_dir = quen_client_get_config_directory_path();
  }

  executables_path(global_lock_filename, update_lock_name);
  quen_create_private_directory(executable_dest_dir.text, nullptr);
  // The client is checked during the window's wait; without a thread for
  // it the boot checks by itself.
  launcher_start_early_check(&frame->main_window->early_check);
  global_lock_fd = quen_try_get_file_lock(global_lock_filename.text);
  if (global_lock_fd < 0) {
    quen_client_log(2, "OnInit(), unable to get updater file lock.\n");
    return 1;
  }
  frame->main_window->start_executable_updater_thread();
  return 1;
}
