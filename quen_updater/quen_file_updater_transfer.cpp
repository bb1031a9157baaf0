// The file updater's transfer of one file (download into the temporary
// file, checks, rename into place), its progress callbacks, the saves of
// the local manifest and its status lines.

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_atomic_file.h"
#include "quen_core/quen_clock.h"
#include "quen_core/quen_format_line.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_downloader.h"
#include "quen_updater/quen_file_updater.h"

namespace {

// Seconds a changed local manifest may wait before it is saved.
const int kSaveInterval = 10;

const int kCategoryWarning = 2;


}  // namespace

int quen_file_updater::download_file(const quen_http_endpoint& server, const char* name) {
  server_port = server.port;
  Buffer problem;
  return fetch_into_tmp(server, name, nullptr, &problem);
}

int quen_file_updater::fetch_into_tmp(const quen_http_endpoint& server, const char* name,
                                      const mzu_file_manifest_entry* expected, Buffer* problem) {
  Buffer path;
  server.append_path(name, &path);
  if (verbose) print_formatted("Starting download of file '%s'.", path.text);
  long long most_bytes = -1;
  if (expected) most_bytes = expected->size > 0 ? expected->size : 0;
  if (!download_tmp_filename || !sink.open(download_tmp_filename, most_bytes)) {
    library_code_notify_parts("Warning in quen_file_updater::download_file(), unable to open output file '",
                              download_tmp_filename, "'.", kCategoryWarning, 0);
    return 0;
  }
  int downloaded = quen_http_get_from(server, path.text, download_data_callback, download_progress_callback, this);
  int on_disk = sink.finish();
  if (sink.over_limit) {
    problem->append("File '");
    problem->append(name);
    problem->append("' is larger than the size of its manifest entry, ");
    char number[32];
    snprintf(number, sizeof number, "%d bytes.", expected->size);
    problem->append(number);
  }
  if (!downloaded) return 0;
  if (!on_disk) {
    library_code_notify_parts("Warning in quen_file_updater::download_file(), unable to write all data of '",
                              download_tmp_filename, "' to disk.", kCategoryWarning, 0);
    return 0;
  }
  if (expected && is_sha256_hash_text(expected->hash) && !sink.matches_sha256(expected->hash)) {
    problem->append("File '");
    problem->append(name);
    problem->append("' does not match the SHA-256 digest of its manifest entry.");
    return 0;
  }
  return 1;
}

int quen_file_updater::put_in_place(const char* name, const char* path) {
  // One rename replaces the old version: the path never lacks a file. A
  // rename that may not survive a crash is not recorded in the manifest.
  if (quen_atomic_file_move_into_place(download_tmp_filename, path) == 1) return 1;
  int reason = errno;
  if (reason == EISDIR || reason == ENOTEMPTY || reason == EEXIST) {
    print_formatted("Unable to update file '%s' - cannot remove old version.", name);
  } else {
    print_formatted("Unable to update file '%s' - cannot write new version.", name);
  }
  ++update_failures;
  return 0;
}

int quen_file_updater::download_data_callback(void* updater, const char* bytes, int count) {
  return static_cast<quen_file_updater*>(updater)->sink.write(bytes, count);
}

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

void quen_file_updater::remote_manifest_download_progress_callback(void* updater, int received, int total) {
  quen_file_updater* self = static_cast<quen_file_updater*>(updater);
  if (self->file_progress_callback) self->file_progress_callback(self->user_data, received, total);
}

void quen_file_updater::update_progress() {
  try_file_save();
  progress_bytes = finished_bytes + current_file_bytes;
  if (total_progress_callback) total_progress_callback(user_data, progress_bytes, total_bytes);
}

void quen_file_updater::clear_file_save() {
  last_save_time = quen_now_seconds();
  manifest_dirty = 0;
}

void quen_file_updater::try_file_save() {
  int now = quen_now_seconds();
  if (!manifest_dirty) {
    last_save_time = now;
  } else if (last_save_time + kSaveInterval < now) {
    save_manifest_or_exit("Saving file manifest.");
  }
}

void quen_file_updater::finish_file_save() {
  if (manifest_dirty) save_manifest_or_exit("Saving file manifest due to completion.");
}

void quen_file_updater::save_manifest_or_exit(const char* announcement) {
  if (verbose) user_print_status(announcement);
  // Without a file name (a list-driven update before use_local_manifest)
  // the manifest lives in memory only.
  if (manifest_filename && !local_manifest.save_file(manifest_filename)) {
    user_print_status("Error - unable to save manifest file.  Bailing out.");
    exit(1);
  }
  manifest_dirty = 0;
  last_save_time = quen_now_seconds();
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
