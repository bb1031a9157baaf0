// The end of a trial: what a start of a launcher build that was handed
// over to comes to (launcher_trial_judge, launcher_handover.h) written into
// its trial record. Trusted once it has shown that it works; the try that
// the hand-over recorded taken back when the world stopped it; nothing
// written when it failed on its own (the try stays counted).
//
// Thread safety: main thread; writes one trial record. For a run's result,
// after the update run has ended (the caller has seen downloader_finished
// set).

#ifndef LAUNCHER_CORE_LAUNCHER_HANDOVER_TRUST_H
#define LAUNCHER_CORE_LAUNCHER_HANDOVER_TRUST_H

#include <string>

#include "launcher_core/launcher_handover.h"

enum class launcher_trial_conclusion {
  unchanged,   // counted, or nothing to change (trusted already, no try to
               // take back, a damaged record): nothing written or logged
  trusted,     // the record says trusted now (logged)
  try_undone,  // one try taken back (logged)
  unwritable,  // the record could not be written (logged)
};

// Carries out outcome for a launcher running as the build name in the
// configuration directory config_dir. Trust replaces a damaged record (the
// build has just shown that it works); a try is taken back only from a
// record that can be read, is not trusted and counts one.
[[nodiscard]] launcher_trial_conclusion launcher_trial_conclude(const char* config_dir, const std::string& name,
                                                                launcher_trial_outcome outcome);

#endif  // LAUNCHER_CORE_LAUNCHER_HANDOVER_TRUST_H
