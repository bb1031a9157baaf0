/*
 * Decides, for each timer tick and key press of the launcher window, which launcher_action the
 * window carries out next. tick adds to elapsed_ms. While global_lock_fd is negative, tick retries
 * the lock through the replaceable try_lock. key_down routes Q, B and Escape to a quit, a beta
 * flip or an options toggle. Both tick and the beta flip go through take_lock_for_late_start, so
 * they share global_lock_fd.
 */
#include "launcher/launcher_control.h"

#include "launcher/common_util.h"
#include "launcher/launcher_config.h"
#include "launcher/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_system.h"

namespace {

// Elapsed milliseconds of a launcher waiting for the lock before it gives
// up, and before the boot at the earliest.
const int kLockGiveUpMs = 3001;
// With 20 ms ticks, the boot can come on the 51st tick (1020 ms), since 50 ticks reach only 1000.
// The give-up comes on the 151st tick (3020 ms).
const int kBootAfterMs = 1001;

void log_another_launcher() {
  static const char* const lines[] = {
      "\n",
      "Sorry, it looks like there's another version of the launcher downloading\n",
      "updates right now.  Please try again when it's finished.\n",
      "\n",
  };
  log_lines(lines, sizeof(lines) / sizeof(lines[0]));
}

}  // namespace

int launcher_try_lock(void*, const char* path) { return quen_try_get_file_lock(path); }

launcher_control::launcher_control()
    : keyboard_mode(0), elapsed_ms(0), try_lock(launcher_try_lock), lock_user_data(nullptr) {}

bool launcher_control::take_lock_for_late_start() {
  // Overwritten on every attempt: a failure leaves it negative, so the next tick tries again.
  global_lock_fd = try_lock(lock_user_data, global_lock_filename.text);
  if (global_lock_fd < 0) return false;
  if (quen_client_debug_log_level >= 2) quen_client_debug_log_function("OnTimer(), late start of updater thread.\n");
  return true;
}

launcher_action launcher_control::tick(int elapsed) {
  elapsed_ms += elapsed;
  if (global_lock_fd < 0) {
    if (take_lock_for_late_start()) return LAUNCHER_ACTION_START_RUN;
    if (elapsed_ms < kLockGiveUpMs) return LAUNCHER_ACTION_NOTHING;
    log_another_launcher();
    return LAUNCHER_ACTION_GIVE_UP;
  }
  // Reached only once the lock has been held, even if a finished run has since released it.
  if (elapsed_ms < kBootAfterMs || !downloader_finished || keyboard_mode) return LAUNCHER_ACTION_NOTHING;
  return LAUNCHER_ACTION_BOOT;
}

launcher_action launcher_control::key_down(int key_code) {
  switch (key_code) {
    case LAUNCHER_KEY_Q:
      return LAUNCHER_ACTION_QUIT;
    case LAUNCHER_KEY_B:
      return toggle_beta_mode();
    case LAUNCHER_KEY_ESCAPE:
      return toggle_keyboard_mode();
    default:
      return LAUNCHER_ACTION_NOTHING;
  }
}

launcher_action launcher_control::toggle_beta_mode() {
  config_set_beta_test_enable(config_get_beta_test_enable() == 0 ? 1 : 0);
  if (!downloader_finished) return LAUNCHER_ACTION_SHOW_STATUS;
  // A run still going keeps its lock. Once it has ended, the number in global_lock_fd is released
  // and has to be taken afresh.
  return take_lock_for_late_start() ? LAUNCHER_ACTION_START_RUN : LAUNCHER_ACTION_SHOW_STATUS;
}

launcher_action launcher_control::toggle_keyboard_mode() {
  keyboard_mode = keyboard_mode ? 0 : 1;
  return LAUNCHER_ACTION_SHOW_STATUS;
}
