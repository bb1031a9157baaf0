// Which entries of a verified remote manifest an update run downloads,
// and the lines that say so: the one place where that is decided.
//
// Two rules:
// - every_stale_entry (a directory kept whole): every entry that
//   quen_file_updater::should_update takes (its local manifest lacks the
//   name or holds another size or hash text, and its filter agrees).
// - newest_of_each_kind (the launcher's clients): the remote list names the
//   newest client of each kind first, plain and beta (update_protocol.h);
//   of each kind the release the operators' word lets this installation
//   have (release_choice.h: none withdrawn, none staged beyond its step,
//   staged ones at once in beta mode) is taken when the local manifest
//   calls it out of date, the beta one only when beta_mode says so at that
//   moment; besides them every entry whose local file has another size
//   than declared, wherever it stands, unless it is withdrawn. A plain
//   release passed over for its roll-out is named in the line "Release
//   NAME reaches this computer in N days." (days rounded up).
// Under both rules an entry of the updater's exclude manifest is skipped
// ("Skipping file 'NAME'.").
//
// Lines go to the updater's user_print_status: verbose lines about single
// entries (only with the updater's verbose set) within its entry_lines
// budget, and the one line on the number chosen.
//
// Thread safety: as the updater's; the update run's thread.

#ifndef QUEN_UPDATER_UPDATE_CHOICE_H
#define QUEN_UPDATER_UPDATE_CHOICE_H

#include "quen_core/pointerarray.h"
#include "quen_manifest/mzu_entry_arena.h"
#include "quen_manifest/mzu_file_manifest_entry.h"
#include "quen_manifest/update_release_plan.h"
#include "quen_updater/quen_file_updater.h"
#include "quen_updater/release_step.h"

enum class update_choice_rule { every_stale_entry, newest_of_each_kind };

// What the newest_of_each_kind rule goes by besides the entries: the
// operators' word on the releases (null: none) and where this
// installation stands (release_step.h).
struct update_choice_releases {
  const update_release_plan* plan = nullptr;
  int64_t number = 0;
  release_time now;
};

// Appends to list copies of the entries of remote to download under rule
// (the copies go on *chosen, which owns them: mzu_free_entry_list), local
// files being looked for in updater's download_target_directory.
// beta_mode (may be null: never) is asked once, before the entries are
// looked at. Then writes the line on how many were chosen:
// "Everything appears to be up to date already.", "One file to update."
// or "N files to update.". Returns the number chosen.
int update_choose_entries(quen_file_updater& updater, const mzu_entry_arena& remote, update_choice_rule rule,
                          int (*beta_mode)(), const update_choice_releases& releases,
                          PointerArray<const mzu_file_manifest_entry>* list, mzu_file_manifest_entry** chosen);

#endif  // QUEN_UPDATER_UPDATE_CHOICE_H
