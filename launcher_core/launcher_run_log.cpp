/*
 * Turns the update run's observer calls into log lines and display updates, and keeps the run's
 * end for the caller. Progress in the log is checked against progress_lines_ first. run_progress
 * feeds show, which limits display updates by the monotonic clock and feeds rate_ for the status
 * text. The percentage lines are limited separately, by Unix seconds. After construction, finished
 * is the only writer of result_ and refusal_.
 */
#include "launcher_core/launcher_run_log.h"

#include <stdio.h>

#include "launcher_core/launcher_state.h"
#include "quen_client_core/quen_client_debug_log.h"

launcher_run_log::launcher_run_log(launcher_progress_display* display, quen_env* env, int64_t (*speed_limit)(),
                                   bool progress_lines)
    : display_(display),
      env_(env),
      speed_limit_(speed_limit),
      progress_lines_(progress_lines),
      last_progress_report_time_(env->unix_seconds()),
      result_(update_run_result::done) {}

void launcher_run_log::status_line(const char* line) {
  quen_client_log(1, "%s\n", line);
  fflush(nullptr);
}

void launcher_run_log::manifest_progress(int received, int total) {
  if (!progress_lines_) return;
  quen_client_log(1, "%s", received == total ? ".\n" : ".");
  fflush(nullptr);
}

void launcher_run_log::file_progress(int received, int total) {
  if (!progress_lines_ || downloader_verbose_level == 0) return;
  if (received == total) {
    quen_client_log(1, ".\n");
  } else {
    quen_client_log(1, ".");
    fflush(nullptr);
  }
}

void launcher_run_log::show(double percent, double done, double total) {
  const int64_t now = env_->monotonic_ms();
  // The first call always passes, since shown_ms_ starts at -1. A call with done >= total also
  // always passes, so the run's last percentage reaches the display even inside the interval.
  if (shown_ms_ >= 0 && now - shown_ms_ < kDisplayIntervalMs && done < total) return;
  shown_ms_ = now;
  display_->show_progress_percent(percent);
  rate_.add(static_cast<long long>(done), static_cast<long long>(total), now);
  // The status text is rebuilt on each shown call but sent only when it differs from the last one
  // sent.
  std::string status = rate_.status_text(speed_limit_ ? speed_limit_() : 0);
  if (status != shown_status_) {
    shown_status_ = status;
    display_->show_download_status(shown_status_);
  }
}

void launcher_run_log::run_progress(double done, double total) {
  // Example: done 50, total 200 gives 25.0; total 0 gives done * 100.
  const double percent = done * 100 / (total > 0 ? total : 1);
  if (display_) show(percent, done, total);
  const int64_t now = env_->unix_seconds();
  if (!progress_lines_ || now == last_progress_report_time_) return;
  if (downloader_verbose_level == 0) quen_client_log(1, "%5.1f%% complete.\n", percent);
  last_progress_report_time_ = now;
}

void launcher_run_log::finished(update_run_result result, const char* refusal) {
  result_ = result;
  // Cleared first, so a null refusal leaves refusal() null rather than keeping an earlier run's
  // sentence.
  refusal_.clear();
  if (refusal) refusal_.append(refusal);
}
