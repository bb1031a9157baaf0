/*
 * Chooses which remote manifest entries the updater downloads, pushing copies onto the caller's
 * list and printing per-entry lines and a final count. Excluded entries are never taken and are
 * counted as skipped. Under every_stale_entry each remaining entry that should_update accepts is
 * taken. Under newest_of_each_kind, release_choose first picks one release per kind from the
 * non-excluded names. An entry is then taken when it is not withdrawn and its local file has the
 * wrong size, or when it is stale and is its kind's chosen release; beta entries only in beta
 * mode.
 */
#include "quen_updater/update_choice.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "quen_core/quen_file_util.h"
#include "quen_core/quen_format_line.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/update_protocol.h"
#include "quen_updater/release_choice.h"

namespace {

void print_line(void* updater, const char* line) { static_cast<quen_file_updater*>(updater)->user_print_status(line); }

// A line about one entry, when the updater's budget allows it; a
// verbose one only with the updater's verbose set.
void report_entry(quen_file_updater& updater, bool verbose, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Verbose lines need the updater's verbose flag, and every line also uses one of entry_lines'
// takes.
void report_entry(quen_file_updater& updater, bool verbose, const char* format, ...) {
  if ((verbose && !updater.verbose) || !updater.entry_lines.take()) return;
  va_list arguments;
  va_start(arguments, format);
  quen_format_line_v(print_line, &updater, format, arguments);
  va_end(arguments);
}

// Passed as !kVerbose for the lines that are shown without the verbose flag.
const bool kVerbose = true;

void report_count(quen_file_updater& updater, int count) {
  if (count == 0) {
    updater.user_print_status("Everything appears to be up to date already.");
    // Only when nothing is taken are the left-out lines reported here.
    updater.report_left_out_lines();
  } else if (count == 1) {
    updater.user_print_status("One file to update.");
  } else {
    char line[48];
    snprintf(line, sizeof line, "%d files to update.", count);
    updater.user_print_status(line);
  }
}

// 1 when the local copy of entry exists with another size than declared
// (said in a verbose line); a missing one is said too.
bool has_wrong_size(quen_file_updater& updater, const mzu_file_manifest_entry& entry) {
  Buffer local_path;
  entry.append_local_path(updater.download_target_directory, &local_path);
  quen_file_stat_info info;
  // A missing or non-regular local file returns false, so only should_update decides whether it is
  // fetched.
  if (!quen_filename_get_file_info(local_path.text, &info) || !info.is_regular_file) {
    report_entry(updater, kVerbose, "No backing file for '%s'.", local_path.text);
    return false;
  }
  if (info.file_size == entry.size) return false;
  report_entry(updater, kVerbose, "File '%s' had different expected size, forcing update.", entry.name);
  return true;
}

// The names of the releases the newest-of-each-kind rule chose (empty:
// none of that kind).
struct chosen_releases {
  std::string plain;
  std::string beta;
};

// Whether the exclude manifest holds entry.
bool excluded(const quen_file_updater& updater, const mzu_file_manifest_entry& entry) {
  return updater.exclude_manifest.contains(&entry);
}

// The release of each kind the operators' word lets this installation
// have; a plain one passed over for its roll-out is said in a line.
chosen_releases choose_releases(quen_file_updater& updater, const mzu_entry_arena& remote, bool beta,
                                const update_choice_releases& releases) {
  std::vector<std::string> names[2];  // plain, beta
  mzu_file_manifest_entry entry;
  for (mzu_entry_cursor cursor; remote.walk(&cursor, &entry);) {
    // Excluded entries take no part in choosing a release.
    if (!excluded(updater, entry)) names[update_is_beta_name(entry.name) ? 1 : 0].push_back(entry.name);
  }
  const update_release_plan none;
  // Without a plan, release_choose gets a default-constructed one.
  const update_release_plan& plan = releases.plan ? *releases.plan : none;
  release_standing standing;
  standing.number = releases.number;
  standing.now = releases.now;
  // In beta mode, staged releases of either kind are taken at once.
  standing.at_once = beta;
  chosen_releases chosen;
  std::string* kinds[2] = {&chosen.plain, &chosen.beta};
  for (int kind = 0; kind < 2; ++kind) {
    const release_pick pick = release_choose(names[kind], plan, standing);
    if (pick.chosen >= 0) *kinds[kind] = names[kind][pick.chosen];
    // Only a passed-over plain release is announced.
    if (kind == 0 && pick.waiting >= 0) {
      // Rounds up to whole days: 90000 seconds gives (90000 + 86399) / 86400 = 2 days.
      const int64_t days = (pick.wait_seconds + release_seconds_per_day - 1) / release_seconds_per_day;
      char line[update_most_name_bytes + 80];
      // snprintf cuts off a line that does not fit the buffer.
      snprintf(line, sizeof line, "Release %s reaches this computer in %lld day%s.", names[0][pick.waiting].c_str(),
               static_cast<long long>(days), days == 1 ? "" : "s");
      updater.user_print_status(line);
    }
  }
  return chosen;
}

// Whether the newest-of-each-kind rule takes entry, the chosen releases
// being chosen.
bool newest_of_its_kind(quen_file_updater& updater, const mzu_file_manifest_entry& entry,
                        const update_choice_releases& releases, bool beta_mode, const chosen_releases& chosen) {
  // A withdrawn release is never taken, not even when its local file has the wrong size.
  if (releases.plan && releases.plan->is_withdrawn(entry.name)) {
    report_entry(updater, kVerbose, "Release '%s' was withdrawn by the operators.", entry.name);
    return false;
  }
  // A wrong size forces the download even for an entry that is not its kind's chosen release.
  if (has_wrong_size(updater, entry)) return true;
  if (!updater.should_update(&entry)) {
    report_entry(updater, kVerbose, "File '%s' up to date.", entry.name);
    return false;
  }
  const bool beta = update_is_beta_name(entry.name);
  // A stale entry is taken only when it is its kind's chosen release; a chosen beta one also needs
  // beta mode.
  if ((beta ? chosen.beta : chosen.plain) != entry.name || (beta && !beta_mode)) return false;
  report_entry(updater, kVerbose, beta ? "Found first beta file '%s'." : "Found first file '%s'.", entry.name);
  return true;
}

}  // namespace

int update_choose_entries(quen_file_updater& updater, const mzu_entry_arena& remote, update_choice_rule rule,
                          int (*beta_mode)(), const update_choice_releases& releases,
                          PointerArray<const mzu_file_manifest_entry>* list, mzu_file_manifest_entry** chosen) {
  int count = 0;
  // A null beta_mode counts as not being in beta mode.
  const bool beta = beta_mode && beta_mode();
  chosen_releases releases_chosen;
  // Releases are chosen only under this rule; otherwise both names stay empty and are not used.
  if (rule == update_choice_rule::newest_of_each_kind) releases_chosen = choose_releases(updater, remote, beta, releases);
  mzu_file_manifest_entry entry;
  for (mzu_entry_cursor cursor; remote.walk(&cursor, &entry);) {
    bool take;
    if (excluded(updater, entry)) {
      report_entry(updater, !kVerbose, "Skipping file '%s'.", entry.name);
      ++updater.skipped_file_count;
      take = false;
    } else if (rule == update_choice_rule::every_stale_entry) {
      take = updater.should_update(&entry);
    } else {
      take = newest_of_its_kind(updater, entry, releases, beta, releases_chosen);
    }
    if (!take) continue;
    // entry is reused by the walk, so a copy is what goes onto the list.
    list->push(mzu_copy_entry_onto(entry, chosen));
    ++count;
  }
  // The count line is printed even when nothing is taken.
  report_count(updater, count);
  return count;
}
