// What an update run tells the one who started it while it goes on: its
// lines for the log, the progress of the manifest, of each file and of the
// whole run, and at the end its result.
//
// The run calls its observer on the run's own thread, in order; what an
// observer shares with other threads (a window, say) is its own business.
// An observer must outlive the run.

#ifndef QUEN_UPDATER_UPDATE_RUN_OBSERVER_H
#define QUEN_UPDATER_UPDATE_RUN_OBSERVER_H

#include "quen_updater/update_run_result.h"

class update_run_observer {
 public:
  virtual ~update_run_observer() = default;

  // One line for the log, without a line end.
  virtual void status_line(const char* line) = 0;

  // Bytes of the manifest received so far, and its announced length (-1:
  // none announced).
  virtual void manifest_progress(int received, int total) = 0;

  // Bytes of the file being downloaded received so far, and its size.
  virtual void file_progress(int received, int total) = 0;

  // Bytes of all the files chosen for the run done so far, and in total.
  virtual void run_progress(double done, double total) = 0;

  // The run has ended with result; refusal is the sentence that says why a
  // manifest was refused (static text), or null.
  virtual void finished(update_run_result result, const char* refusal) = 0;
};

#endif  // QUEN_UPDATER_UPDATE_RUN_OBSERVER_H
