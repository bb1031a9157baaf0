/*
 * Holds the hand-over's decisions as pure functions: a build's standing from its record, which
 * build a start runs, how a try and a trial's end change the record, which builds to remove, and
 * what the marker means. Callers read folders and records, pass what they found, and carry out the
 * result; nothing here touches a file.
 */
#include "launcher_core/launcher_handover.h"

launcher_standing launcher_handover_standing(launcher_trial_read_result read, const launcher_trial_record& record) {
  // A damaged record sets the build aside even when it would have said trusted.
  if (read == launcher_trial_read_result::damaged) return launcher_standing::set_aside;
  if (record.trusted) return launcher_standing::trusted;
  // With the limit at 2, a record of 0 or 1 tries stays on trial, and one of 2 is set aside.
  return record.tries >= kLauncherHandoverMostTries ? launcher_standing::set_aside : launcher_standing::on_trial;
}

launcher_handover_decision launcher_handover_choose(const std::string& own_name, bool handed_over,
                                                    const std::vector<launcher_build>& builds,
                                                    std::string* chosen) {
  if (handed_over) return launcher_handover_decision::handed_over;
  const launcher_build* best = nullptr;
  for (const launcher_build& build : builds) {
    // Newer means a greater name in std::string's byte-wise order, so a build named as own_name is
    // skipped too.
    if (build.name <= own_name || !build.bytes_match || build.standing == launcher_standing::set_aside) continue;
    // The greatest qualifying name wins whatever order builds come in.
    if (!best || build.name > best->name) best = &build;
  }
  if (!best) return launcher_handover_decision::run_self;
  *chosen = best->name;
  return launcher_handover_decision::hand_over;
}

launcher_trial_record launcher_handover_tried(launcher_trial_record record) {
  // The count stops at kLauncherTrialMostTries, so repeated tries keep it within that limit.
  if (record.tries < kLauncherTrialMostTries) ++record.tries;
  return record;
}

launcher_trial_outcome launcher_trial_judge(launcher_trial_end end, update_run_result result) {
  // A quit, a skip or another launcher's lock takes the try back; the result is not looked at.
  if (end != launcher_trial_end::run_ended) return launcher_trial_outcome::undone;
  switch (result) {
    case update_run_result::done:
    case update_run_result::download_failed:
    case update_run_result::disk_full:
      return launcher_trial_outcome::trusted;
    case update_run_result::keys_superseded:
      return launcher_trial_outcome::counted;
    case update_run_result::setting_unusable:
    case update_run_result::server_unreachable:
    case update_run_result::folder_unwritable:
    case update_run_result::lock_unusable:
    case update_run_result::update_refused:
      break;
  }
  // Every listed world failure, and any value the switch does not name, ends here as undone.
  return launcher_trial_outcome::undone;
}

std::vector<std::string> launcher_handover_removable(const std::string& installed_name,
                                                     const std::string& running_name,
                                                     const std::vector<launcher_build>& builds) {
  // Stays empty when no trusted build is newer than the installed launcher; then only the first
  // test of the second loop removes anything.
  std::string newest_trusted;
  for (const launcher_build& build : builds) {
    if (build.standing == launcher_standing::trusted && build.name > installed_name &&
        build.name > newest_trusted) {
      newest_trusted = build.name;
    }
  }
  std::vector<std::string> removable;
  for (const launcher_build& build : builds) {
    if (build.name == running_name) continue;
    // E.g. installed "b", running "d", builds "a", "bb", "c" trusted, "d": newest trusted is "c",
    // so "a" (not newer) and "bb" (older than "c") are removed, "c" is kept and "d" is skipped.
    if (build.name <= installed_name || build.name < newest_trusted) removable.push_back(build.name);
  }
  return removable;
}

launcher_handover_mark launcher_handover_marked(const char* value, const std::string& own_name) {
  if (!value) return launcher_handover_mark::none;
  // Any non-null value that is not exactly own_name is stray.
  return own_name == value ? launcher_handover_mark::this_launcher : launcher_handover_mark::stray;
}
