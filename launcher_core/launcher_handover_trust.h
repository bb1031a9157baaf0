// Trust for a launcher build that was handed over to, once it has shown
// that it works: its window opened and an update run ended well enough
// (launcher_trial_passed, launcher_handover.h). The build's trial record
// then says trusted, and the log says so once.
//
// Thread safety: main thread, after the update run has ended (the caller
// has seen downloader_finished set); writes one trial record.

#ifndef LAUNCHER_CORE_LAUNCHER_HANDOVER_TRUST_H
#define LAUNCHER_CORE_LAUNCHER_HANDOVER_TRUST_H

#include <string>

#include "quen_updater/update_run_result.h"

enum class launcher_trust_result {
  not_earned,       // the run's result does not pass the trial: nothing written
  recorded,         // the record says trusted now (logged)
  already_trusted,  // the record said so already: nothing written or logged
  unwritable,       // the record could not be written (logged)
};

// For a launcher running as the build name in the configuration directory
// config_dir, whose window has opened, after an update run that ended with
// result. A damaged record is replaced by a trusted one (the build has just
// shown that it works).
[[nodiscard]] launcher_trust_result launcher_trust_after_run(const char* config_dir, const std::string& name,
                                                             update_run_result result);

#endif  // LAUNCHER_CORE_LAUNCHER_HANDOVER_TRUST_H
