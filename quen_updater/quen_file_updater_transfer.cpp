// The file updater's transfer of one file (download into the temporary
// file, checks, rename into place), its progress callbacks, the saves of
// the local manifest and its status lines.

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_clock.h"
#include "quen_core/quen_format_line.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_updater/quen_file_updater.h"

namespace {

// Category given with every warning this file raises through library_code_notify_parts.
const int kCategoryWarning = 2;

}  // namespace

// Fetches name with no manifest entry, so there is no size limit, no digest check and no kept
// bytes to continue. The problem text is collected and then dropped.
int quen_file_updater::download_file(const quen_http_endpoint& server, const char* name) {
  server_port = server.port;
  Buffer problem;
  return fetch_into_tmp(server, name, nullptr, &problem);
}

// Opens the sink, which may continue kept bytes for expected, then runs transfer and
// check_download until the check gives 1 or 0. A result of -1 (a resumed download that failed its
// digest) reopens a fresh sink and tries again. Returns 1 only when the file is complete on disk
// and matches.
int quen_file_updater::fetch_into_tmp(const quen_http_endpoint& server, const char* name,
                                      const mzu_file_manifest_entry* expected, Buffer* problem) {
  Buffer path;
  server.append_path(name, &path);
  if (verbose) print_entry_formatted("Starting download of file '%s'.", path.text);
  long long most_bytes = -1;
  // -1 means no limit. For an entry the limit is its size, and a size of 0 or less allows no bytes
  // at all: size 1048576 gives a limit of 1048576.
  if (expected) most_bytes = expected->size > 0 ? expected->size : 0;
  if (!open_sink(expected, most_bytes)) {
    library_code_notify_parts("Warning in quen_file_updater::download_file(), unable to open output file '",
                              download_tmp_filename, "'.", kCategoryWarning, 0);
    return 0;
  }
  transfer_name = name;
  transfer_entry = expected;
  // One restart from the start per file, shared by a server that refuses a range (another_attempt)
  // and a digest mismatch after resuming (check_download).
  restarts_left = 1;
  fetch_write_failed = 0;
  int result;
  do {
    sink_write_failed = 0;
    result = check_download(transfer(server, path.text, name, expected), name, expected, problem);
  } while (result < 0 && open_sink(nullptr, most_bytes));
  return result > 0;
}

// Returns 1 for a complete, matching file on disk and -1 to ask fetch_into_tmp for one more
// attempt from the start. Otherwise it returns 0, after the sink has been kept as a partial
// download or discarded. finish runs first so that on_disk covers all written data.
int quen_file_updater::check_download(int downloaded, const char* name, const mzu_file_manifest_entry* expected,
                                      Buffer* problem) {
  int on_disk = sink.finish();
  // fetch_write_failed covers the whole fetch, while sink_write_failed is reset before each
  // repeat.
  if (sink_write_failed || (downloaded && !on_disk)) fetch_write_failed = 1;
  if (sink.over_limit) {
    problem->append("File '");
    problem->append(name);
    problem->append("' is larger than the size of its manifest entry, ");
    char number[32];
    snprintf(number, sizeof number, "%d bytes.", expected->size);
    problem->append(number);
  }
  if (downloaded && !on_disk) {
    library_code_notify_parts("Warning in quen_file_updater::download_file(), unable to write all data of '",
                              sink.path(), "' to disk.", kCategoryWarning, 0);
  }
  // Without an entry, or with hash text that is not a SHA-256 digest, there is nothing to check
  // and the file counts as matching.
  bool matches = !expected || !is_sha256_hash_text(expected->hash) || sink.matches_sha256(expected->hash);
  // The record of a complete download goes once it is in place or gone
  // (update_one).
  if (downloaded && on_disk && matches) return 1;
  if (downloaded && on_disk && resumed && restarts_left > 0) {
    // The kept bytes may be the damaged ones: once more, from the start.
    print_entry_formatted("File '%s' does not match its SHA-256 digest after resuming; downloading it from the start.",
                          name);
    --restarts_left;
    partial.forget();
    sink.discard();
    return -1;
  }
  if (downloaded && on_disk) {
    problem->append("File '");
    problem->append(name);
    problem->append("' does not match the SHA-256 digest of its manifest entry.");
  }
  // Only bytes of an interrupted download that reached disk may be kept for a later attempt.
  // keep_or_discard still refuses them after an overrun or a write failure.
  if (!downloaded && on_disk) {
    keep_or_discard(expected);
  } else {
    sink.discard();
  }
  return 0;
}

// Runs record_and_rename under install_mutex when one is set; without one it runs unlocked.
int quen_file_updater::put_in_place(const mzu_file_manifest_entry* entry, const char* path) {
  if (!install_mutex) return record_and_rename(entry, path);
  quen_mutex_lock installing(*install_mutex);
  return record_and_rename(entry, path);
}

int quen_file_updater::record_and_rename(const mzu_file_manifest_entry* entry, const char* path) {
  const mzu_file_manifest_entry* known = local_manifest.get(entry);
  mzu_file_manifest_entry copy;
  // Copied before update_entry, which may change the entry that known points at.
  if (known) {
    copy.name = quen_string_dup(known->name);
    copy.hash = quen_string_dup(known->hash);
    copy.size = known->size;
  } else {
    // A file the manifest does not describe: gone before its entry is saved.
    unlink(path);
  }
  const mzu_file_manifest_entry* previous = known ? &copy : nullptr;
  local_manifest.update_entry(entry);
  // When the new entry cannot be saved, the in-memory manifest gets its old entry back and the
  // download is dropped, leaving the file at path as it was.
  if (!save_manifest()) {
    put_back(entry, previous);
    sink.discard();
    return 0;
  }
  // One rename replaces the old version: the path never lacks a file.
  const int moved = quen_atomic_file_move_into_place(sink.path(), path);
  // 1 is a completed rename and 0 a failed one. Any other result means the file was renamed, so
  // the sink must not be discarded.
  if (moved == 1) return 1;
  int reason = errno;
  // After a failed rename the download is still at its temporary name.
  if (moved == 0) sink.discard();
  // These errno values after a failed rename mean something at path blocks it, such as a
  // directory; they are reported as the old version not being removable.
  if (moved == 0 && (reason == EISDIR || reason == ENOTEMPTY || reason == EEXIST)) {
    print_entry_formatted("Unable to update file '%s' - cannot remove old version.", entry->name);
  } else {
    print_entry_formatted("Unable to update file '%s' - cannot write new version.", entry->name);
  }
  ++update_failures;
  // A rename whose directory sync failed is in place but may not survive a
  // crash: the old entry is the one to keep either way. When it cannot be
  // saved, an old file that the saved entry does not describe goes.
  put_back(entry, previous);
  if (!save_manifest() && moved == 0) unlink(path);
  return 0;
}

// Restores the in-memory entry only: the previous version, or no entry for a file the manifest did
// not know.
void quen_file_updater::put_back(const mzu_file_manifest_entry* entry, const mzu_file_manifest_entry* previous) {
  if (previous) {
    local_manifest.update_entry(previous);
  } else {
    local_manifest.remove_entry(entry->name);
  }
}

// Returning 0 stops the download. A write refused for exceeding the limit is left to over_limit
// rather than counted as a write failure. attempt_bytes lets another_attempt retry only an attempt
// that got bytes.
int quen_file_updater::download_data_callback(void* updater, const char* bytes, int count) {
  quen_file_updater* self = static_cast<quen_file_updater*>(updater);
  if (self->sink.write(bytes, count)) {
    self->attempt_bytes += count;
    return 1;
  }
  if (!self->sink.over_limit) self->sink_write_failed = 1;
  return 0;
}

// On the final report the file's bytes are zeroed and the total callback is not called.
void quen_file_updater::download_progress_callback(void* updater, int received, int total) {
  quen_file_updater* self = static_cast<quen_file_updater*>(updater);
  if (self->file_progress_callback) self->file_progress_callback(self->user_data, received, total);
  if (received == total) {
    self->current_file_bytes = 0;
    return;
  }
  self->current_file_bytes = received;
  self->update_progress();
}

void quen_file_updater::update_progress() {
  progress_bytes = finished_bytes + current_file_bytes;
  if (total_progress_callback) total_progress_callback(user_data, progress_bytes, total_bytes);
}

int quen_file_updater::save_manifest() {
  // With no manifest file name there is nothing to save, which counts as success.
  if (!manifest_filename) return 1;
  if (verbose) user_print_status("Saving file manifest.");
  if (local_manifest.save_file(manifest_filename)) return 1;
  user_print_status("Error - unable to save manifest file.  Bailing out.");
  manifest_save_failed = 1;
  return 0;
}

void quen_file_updater::user_print_status(const char* text) {
  if (print_status_callback) print_status_callback(user_data, text);
}

void quen_file_updater::print_formatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  quen_format_line_v(print_status_line, this, format, arguments);
  va_end(arguments);
}

void quen_file_updater::print_status_line(void* updater, const char* line) {
  static_cast<quen_file_updater*>(updater)->user_print_status(line);
}

// Lines about single files share the entry_lines budget; once take refuses, the line is dropped.
void quen_file_updater::print_entry_formatted(const char* format, ...) {
  if (!entry_lines.take()) return;
  va_list arguments;
  va_start(arguments, format);
  quen_format_line_v(print_status_line, this, format, arguments);
  va_end(arguments);
}

void quen_file_updater::print_entry_status(const char* text) {
  if (entry_lines.take()) user_print_status(text);
}

// Clears the count so that the dropped lines are reported only once.
void quen_file_updater::report_left_out_lines() {
  if (entry_lines.left_out == 0) return;
  print_formatted("%d more lines about single files were left out.", entry_lines.left_out);
  entry_lines.left_out = 0;
}
