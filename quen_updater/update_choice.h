// Which entries of a verified remote manifest an update run downloads,
// and the lines that say so: the one place where that is decided.
//
// Two rules:
// - every_stale_entry (a directory kept whole): every entry that
//   quen_file_updater::should_update takes (its local manifest lacks the
//   name or holds another size or hash text, and its filter agrees).
// - newest_of_each_kind (the launcher's clients): the remote list names the
//   newest client of each kind first, plain and beta (update_protocol.h);
//   of the entries the local manifest calls out of date only the first
//   plain one and, when beta_mode says so at that moment, the first beta
//   one are taken, and besides them every entry whose local file has
//   another size than declared, wherever it stands.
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
#include "quen_updater/quen_file_updater.h"

enum class update_choice_rule { every_stale_entry, newest_of_each_kind };

// Appends to list copies of the entries of remote to download under rule
// (the copies go on *chosen, which owns them: mzu_free_entry_list), local
// files being looked for in updater's download_target_directory.
// beta_mode (may be null: never) is asked when the first beta entry that
// is out of date comes. Then writes the line on how many were chosen:
// "Everything appears to be up to date already.", "One file to update."
// or "N files to update.". Returns the number chosen.
int update_choose_entries(quen_file_updater& updater, const mzu_entry_arena& remote, update_choice_rule rule,
                          int (*beta_mode)(), PointerArray<const mzu_file_manifest_entry>* list,
                          mzu_file_manifest_entry** chosen);

#endif  // QUEN_UPDATER_UPDATE_CHOICE_H
