// What the launcher does with what its update run tells it: the run's
// lines and progress in the launcher's log, and the percentage passed on
// to a display (the window, which the launcher's core never sees).
//
// Log lines need a log level above 0; each is followed by a flush of all
// standard streams. Progress in the log: a "." per piece of the manifest
// (".\n" once the numbers are equal); per piece of a file only with
// downloader_verbose_level non-zero; and "%5.1f%% complete." for the whole
// run at most once per second of env's clock while downloader_verbose_level
// is 0. The display gets the percentage and, whenever it changes, the
// status line of the download with its speed and time left, averaged
// over the last seconds of env's monotonic clock, and the speed limit in
// force (transfer_rate.h): at most every kDisplayIntervalMs of that clock,
// and at the run's end, since a window that redraws for every block of a
// download would spend more time on it than the download.
//
// Thread safety: an object belongs to the update run's thread; the display
// is called on that thread and must pass the value on safely itself.

#ifndef LAUNCHER_CORE_LAUNCHER_RUN_LOG_H
#define LAUNCHER_CORE_LAUNCHER_RUN_LOG_H

#include <stdint.h>

#include <string>

#include "launcher_core/transfer_rate.h"
#include "quen_core/quen_env.h"
#include "quen_core/quen_string.h"
#include "quen_updater/update_run_observer.h"

// Shows the update run's progress; implemented by the window.
class launcher_progress_display {
 public:
  virtual ~launcher_progress_display() = default;
  // Called on the update run's thread.
  virtual void show_progress_percent(double percent) = 0;
  // The status line of the download (transfer_rate.h: share, speed and
  // time left), each time it changes; called on the update run's thread.
  virtual void show_download_status(const std::string& text) = 0;
};

class launcher_run_log final : public update_run_observer {
 public:
  // The least time between two reports to the display.
  static const int64_t kDisplayIntervalMs = 250;

  // display may be null (the percentage goes nowhere); env gives the clock
  // of the percentage lines. Neither is owned. speed_limit, when not null,
  // gives the limit the status line names (bytes a second; 0: none).
  // Without progress_lines the log gets the run's lines alone: no dots and
  // no percentage lines.
  launcher_run_log(launcher_progress_display* display, quen_env* env, int64_t (*speed_limit)() = nullptr,
                   bool progress_lines = true);

  void status_line(const char* line) override;
  void manifest_progress(int received, int total) override;
  void file_progress(int received, int total) override;
  // Percentage = done * 100 / total (a total of 0 or less counts as 1).
  void run_progress(double done, double total) override;
  // Keeps the result and a copy of the refusal for result() and
  // refusal().
  void finished(update_run_result result, const char* refusal) override;

  update_run_result result() const { return result_; }
  // The sentence of the run's refusal, or null.
  const char* refusal() const { return refusal_.length > 0 ? refusal_.text : nullptr; }

 private:
  launcher_progress_display* display_;
  quen_env* env_;
  int64_t (*speed_limit_)();
  bool progress_lines_;
  // When the last percentage line was written (env's Unix seconds); starts
  // at the log's construction, so the first line comes a second later.
  int64_t last_progress_report_time_;
  update_run_result result_;
  Buffer refusal_;
  // Tells the display the percentage and the status line, unless it was
  // told less than kDisplayIntervalMs ago and the run has not ended.
  void show(double percent, double done, double total);

  // The run's progress over time, the status line last shown, and when
  // the display was last told (-1: never).
  transfer_rate rate_;
  std::string shown_status_;
  int64_t shown_ms_ = -1;
};

#endif  // LAUNCHER_CORE_LAUNCHER_RUN_LOG_H
