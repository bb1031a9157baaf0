/*
 * Implements launcher_control on top of three shared steps. take_lock_for_late_start stores the
 * lock result, see_run_result records the run's outcome once, and settle_trial writes the trial
 * conclusion. tick and the keys drive these steps through global_lock_fd, update_skipped,
 * result_seen, seen_result, seen_at_ms and trial_settled.
 */
#include "launcher_core/launcher_control.h"

#include "launcher_core/common_util.h"
#include "launcher_core/download_speed_limit.h"
#include "launcher_core/launcher_boot.h"
#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_early_check.h"
#include "launcher_core/launcher_handover_trust.h"
#include "quen_updater/update_run_result.h"
#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_system.h"

namespace {

// Elapsed milliseconds of a launcher waiting for the lock before it gives
// up, and before the boot at the earliest.
const int kLockGiveUpMs = 3001;
// With 20 ms ticks, the 150th tick reaches 3000 < 3001 and keeps trying, so giving up comes on the
// 151st tick, at 3020. Likewise the boot comes at the 51st tick, at 1020.
const int kBootAfterMs = 1001;
// Milliseconds a failed run's status line is shown before the boot.
const int kFailureNoticeMs = 2000;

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
    : keyboard_mode(0),
      elapsed_ms(0),
      failure_notice_ms(kFailureNoticeMs),
      try_lock(launcher_try_lock),
      lock_user_data(nullptr),
      early_check(nullptr),
      update_skipped(0),
      result_seen(0),
      seen_result(update_run_result::done),
      seen_at_ms(0),
      trial_settled(0) {}

launcher_action launcher_control::take_lock_for_late_start() {
  // Cleared so that a new run started after B is waited for and seen again.
  update_skipped = 0;
  result_seen = 0;
  global_lock_fd = try_lock(lock_user_data, global_lock_filename.text);
  if (global_lock_fd >= 0) {
    quen_client_log(2, "OnTimer(), late start of updater thread.\n");
    return LAUNCHER_ACTION_START_RUN;
  }
  // Busy returns NOTHING; tick decides whether the wait has lasted long enough to give up.
  if (global_lock_fd == LAUNCHER_LOCK_BUSY) return LAUNCHER_ACTION_NOTHING;
  quen_client_log(1, "Unable to open the updater lock file '%s', skipping the update.\n",
                  global_lock_filename.text);
  // An unusable lock file counts as a finished run, so tick stops trying and moves on to the boot.
  update_skipped = 1;
  see_run_result();
  return LAUNCHER_ACTION_SHOW_STATUS;
}

launcher_action launcher_control::see_run_result() {
  // A skipped update reports lock_unusable instead of the updater's result.
  seen_result = update_skipped ? update_run_result::lock_unusable : last_run_result.load();
  result_seen = 1;
  seen_at_ms = elapsed_ms;
  // The run may have installed a newer client or a new file under the name.
  if (early_check != nullptr) launcher_refresh_early_check_after_run(early_check);
  settle_trial(launcher_trial_judge(launcher_trial_end::run_ended, seen_result));
  if (*status_line() == '\0') return LAUNCHER_ACTION_NOTHING;
  quen_client_log(1, "%s\n", status_line());
  return LAUNCHER_ACTION_SHOW_STATUS;
}

void launcher_control::settle_trial(launcher_trial_outcome outcome) {
  // Once a trial is settled, a later undone is ignored, so a try is taken back at most once. Any
  // other outcome, such as a run after B succeeding, is still written.
  if (trial_build.empty() || (outcome == launcher_trial_outcome::undone && trial_settled)) return;
  trial_settled = 1;
  // The conclusion is in the log.
  static_cast<void>(launcher_trial_conclude(trial_config_dir.c_str(), trial_build, outcome));
}

void launcher_control::end_trial_early(launcher_trial_end end) {
  // A run that has ended counts as such, even when no tick has seen it yet.
  if (!result_seen && downloader_finished && global_lock_fd >= 0) see_run_result();
  settle_trial(launcher_trial_judge(end, seen_result));
}

launcher_action launcher_control::tick(int elapsed) {
  elapsed_ms += elapsed;
  if (global_lock_fd < 0 && !update_skipped) {
    const launcher_action action = take_lock_for_late_start();
    // A failed try below 3001 ms returns NOTHING and the next tick retries.
    if (action != LAUNCHER_ACTION_NOTHING || elapsed_ms < kLockGiveUpMs) return action;
    log_another_launcher();
    end_trial_early(launcher_trial_end::gave_up);
    return LAUNCHER_ACTION_GIVE_UP;
  }
  // The run is still going, so keep waiting.
  if (!downloader_finished && !update_skipped) return LAUNCHER_ACTION_NOTHING;
  if (!result_seen && see_run_result() == LAUNCHER_ACTION_SHOW_STATUS) return LAUNCHER_ACTION_SHOW_STATUS;
  if (elapsed_ms < kBootAfterMs || keyboard_mode) return LAUNCHER_ACTION_NOTHING;
  // For example, a failure seen at 1500 ms with failure_notice_ms 2000 holds the boot until the
  // tick reaching 3500.
  if (*status_line() != '\0' && elapsed_ms - seen_at_ms < failure_notice_ms) return LAUNCHER_ACTION_NOTHING;
  // The verdict of the early check is on its way: the boot needs no more.
  if (early_check != nullptr && !early_check->settled()) return LAUNCHER_ACTION_NOTHING;
  return LAUNCHER_ACTION_BOOT;
}

launcher_action launcher_control::key_down(int key_code) {
  switch (key_code) {
    case LAUNCHER_KEY_Q:
      end_trial_early(launcher_trial_end::quit);
      return LAUNCHER_ACTION_QUIT;
    case LAUNCHER_KEY_B:
      return toggle_beta_mode();
    case LAUNCHER_KEY_ESCAPE:
      return toggle_keyboard_mode();
    case LAUNCHER_KEY_S:
      if (!skip_key_works()) return LAUNCHER_ACTION_NOTHING;
      quen_client_log(1, "Update skipped by the player, booting the installed client now.\n");
      end_trial_early(launcher_trial_end::skipped);
      return LAUNCHER_ACTION_BOOT;
    case LAUNCHER_KEY_L:
      if (!keyboard_mode) return LAUNCHER_ACTION_NOTHING;
      config_set_download_speed_limit(download_speed_limit_next_step(config_get_download_speed_limit()));
      return LAUNCHER_ACTION_SHOW_STATUS;
    default:
      return LAUNCHER_ACTION_NOTHING;
  }
}

int launcher_control::skip_key_works() const { return keyboard_mode && (global_lock_fd >= 0 || update_skipped); }

const char* launcher_control::status_line() const {
  // A refused list is told by the sentence that says why.
  if (seen_result == update_run_result::update_refused && update_refusal.length > 0) return update_refusal.text;
  // A run that went well may have found an installed client withdrawn.
  if (result_seen && seen_result == update_run_result::done && release_notice.length > 0) return release_notice.text;
  // Before any result is seen, this is "", which lets tick boot without a notice delay.
  return result_seen ? update_run_result_sentence(seen_result) : "";
}

launcher_action launcher_control::toggle_beta_mode() {
  config_set_beta_test_enable(config_get_beta_test_enable() == 0 ? 1 : 0);
  if (early_check != nullptr) early_check->refresh();
  // A run still going picks up the new setting only through the early check's refresh and the
  // status lines.
  if (!downloader_finished && !update_skipped) return LAUNCHER_ACTION_SHOW_STATUS;
  // A busy lock returns SHOW_STATUS here. Because global_lock_fd is then negative and
  // update_skipped is 0, the following ticks keep retrying it.
  return take_lock_for_late_start() == LAUNCHER_ACTION_START_RUN ? LAUNCHER_ACTION_START_RUN
                                                                  : LAUNCHER_ACTION_SHOW_STATUS;
}

launcher_action launcher_control::toggle_keyboard_mode() {
  keyboard_mode = keyboard_mode ? 0 : 1;
  return LAUNCHER_ACTION_SHOW_STATUS;
}
