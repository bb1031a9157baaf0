// What the launcher does with the releases the operators withdrew: it
// keeps their word from each manifest it believes, and never boots a
// withdrawn client again.
//
// The update run, once its manifest is believed and before it downloads
// anything, keeps the manifest's withdrawals in the record of the
// configuration directory (launcher_withdrawn_record.h) and, when one of
// them is a client the local manifest lists, words the notice the status
// line shows ("Release NAME was withdrawn by the operators: it will not
// start again."). The boot reads the record, so that it holds also at a
// start whose update server cannot be reached: it drops every withdrawn
// client from the local manifest (saved whole) and removes its file from
// the executables folder, logging "Release 'NAME' was withdrawn by the
// operators: it is removed and not booted.", and passes over any
// withdrawn name it still meets. A boot left with nothing to boot after
// that says why. A damaged record is logged ("The record of withdrawn
// releases 'PATH' is damaged: it is ignored until the update server's
// list replaces it.") and withdraws nothing.
//
// Thread safety: no shared state. launcher_keep_withdrawals runs on the
// update run's thread under the updater lock, launcher_withdraw_at_boot on
// the main thread holding install_mutex (launcher_state.h).

#ifndef LAUNCHER_CORE_LAUNCHER_WITHDRAWAL_H
#define LAUNCHER_CORE_LAUNCHER_WITHDRAWAL_H

#include <string>
#include <vector>

#include "quen_core/quen_string.h"
#include "quen_manifest/update_release_plan.h"

// Keeps the withdrawals of plan, the release lines of a manifest just
// believed, in the record at record_path (a record that cannot be written
// is logged), and sets *notice to the status line's notice when the local
// manifest at manifest_path lists a withdrawn client (emptied otherwise).
void launcher_keep_withdrawals(const update_release_plan& plan, const char* record_path, const char* manifest_path,
                               Buffer* notice);

// What the boot found.
struct launcher_withdrawn_clients {
  update_release_plan record;          // the withdrawn names (none for a damaged record)
  std::vector<std::string> installed;  // withdrawn clients the local manifest listed, removed
};

// Reads the record at record_path and, when remove is set (a folder whose
// local manifest is believed), drops each withdrawn client from the local
// manifest at manifest_path and removes its file from directory (see
// above).
launcher_withdrawn_clients launcher_withdraw_at_boot(const char* record_path, const char* manifest_path,
                                                    const char* directory, bool remove);

// Logs why nothing boots when withdrawn clients were removed; nothing
// otherwise.
void launcher_log_withdrawn_nothing_to_boot(const launcher_withdrawn_clients& found);

#endif  // LAUNCHER_CORE_LAUNCHER_WITHDRAWAL_H
