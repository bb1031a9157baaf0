#include "quen_updater/update_choice.h"

#include <stdarg.h>
#include <stdio.h>

#include "quen_core/quen_file_util.h"
#include "quen_core/quen_format_line.h"
#include "quen_core/quen_string.h"
#include "quen_manifest/update_protocol.h"

namespace {

void print_line(void* updater, const char* line) { static_cast<quen_file_updater*>(updater)->user_print_status(line); }

// A line about one entry, when the updater's budget allows it; a
// verbose one only with the updater's verbose set.
void report_entry(quen_file_updater& updater, bool verbose, const char* format, ...) __attribute__((format(printf, 3, 4)));
void report_entry(quen_file_updater& updater, bool verbose, const char* format, ...) {
  if ((verbose && !updater.verbose) || !updater.entry_lines.take()) return;
  va_list arguments;
  va_start(arguments, format);
  quen_format_line_v(print_line, &updater, format, arguments);
  va_end(arguments);
}

const bool kVerbose = true;

void report_count(quen_file_updater& updater, int count) {
  if (count == 0) {
    updater.user_print_status("Everything appears to be up to date already.");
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
  if (!quen_filename_get_file_info(local_path.text, &info) || !info.is_regular_file) {
    report_entry(updater, kVerbose, "No backing file for '%s'.", local_path.text);
    return false;
  }
  if (info.file_size == entry.size) return false;
  report_entry(updater, kVerbose, "File '%s' had different expected size, forcing update.", entry.name);
  return true;
}

// Whether the newest-of-each-kind rule takes entry; *plain_seen and
// *beta_seen say whether an entry of that kind came before.
bool newest_of_its_kind(quen_file_updater& updater, const mzu_file_manifest_entry& entry, int (*beta_mode)(),
                        bool* plain_seen, bool* beta_seen) {
  const bool beta = update_is_beta_name(entry.name);
  bool& seen = beta ? *beta_seen : *plain_seen;
  const bool first = !seen;
  seen = true;
  if (has_wrong_size(updater, entry)) return true;
  if (!updater.should_update(&entry)) {
    report_entry(updater, kVerbose, "File '%s' up to date.", entry.name);
    return false;
  }
  if (!first || (beta && !(beta_mode && beta_mode()))) return false;
  report_entry(updater, kVerbose, beta ? "Found first beta file '%s'." : "Found first file '%s'.", entry.name);
  return true;
}

}  // namespace

int update_choose_entries(quen_file_updater& updater, const mzu_entry_arena& remote, update_choice_rule rule,
                          int (*beta_mode)(), PointerArray<const mzu_file_manifest_entry>* list,
                          mzu_file_manifest_entry** chosen) {
  int count = 0;
  bool plain_seen = false;
  bool beta_seen = false;
  mzu_file_manifest_entry entry;
  for (mzu_entry_cursor cursor; remote.walk(&cursor, &entry);) {
    bool take;
    if (updater.exclude_manifest.contains(&entry)) {
      report_entry(updater, !kVerbose, "Skipping file '%s'.", entry.name);
      ++updater.skipped_file_count;
      take = false;
    } else if (rule == update_choice_rule::every_stale_entry) {
      take = updater.should_update(&entry);
    } else {
      take = newest_of_its_kind(updater, entry, beta_mode, &plain_seen, &beta_seen);
    }
    if (!take) continue;
    list->push(mzu_copy_entry_onto(entry, chosen));
    ++count;
  }
  report_count(updater, count);
  return count;
}
