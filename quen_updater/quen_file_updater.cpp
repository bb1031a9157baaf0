// The file updater's set-up, decisions and the two forms of update. The
// transfer of one file and the manifest saves are in
// quen_file_updater_transfer.cpp.

#include "quen_updater/quen_file_updater.h"

#include <stdio.h>
#include <string.h>

#include "quen_core/quen_directory.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_system.h"
#include "quen_core/quen_unique_file.h"
#include "quen_trust/built_in_keys.h"
#include "quen_updater/update_run.h"
#include "quen_updater/update_server_name.h"

namespace {

// Directories made for downloads are open to their owner alone.
const int kDirectoryMode = 0700;

// Frees the old text and stores quen_string_dup's copy of text.
void replace_text(char** field, const char* text) {
  quen_string_free(const_cast<const char**>(field));
  *field = quen_string_dup(text);
}

}  // namespace

// server_port stays 80 until an update takes it from its endpoint.
quen_file_updater::quen_file_updater()
    : manifest_filename(nullptr),
      download_tmp_filename(nullptr),
      download_target_directory(nullptr),
      manifest_save_failed(0),
      install_mutex(nullptr),
      verbose(0),
      patches(nullptr),
      inter_file_delay_ms(0),
      reach(),
      mirrors(nullptr),
      current_file_bytes(0),
      user_data(nullptr),
      file_progress_callback(nullptr),
      total_progress_callback(nullptr),
      print_status_callback(nullptr),
      should_update_filter(nullptr),
      manifest_entries_loaded(0),
      manifest_entries_remaining(0),
      remote_record_count(0),
      skipped_file_count(0),
      files_to_update(0),
      files_updated(0),
      download_failures(0),
      update_failures(0),
      write_failures(0),
      total_bytes(0),
      finished_bytes(0),
      progress_bytes(0),
      updated_bytes(0),
      server_port(80),
      entry_lines(kUpdaterEntryLines),
      sink_write_failed(0),
      fetch_write_failed(0),
      transfer_name(nullptr),
      transfer_entry(nullptr),
      resumed(0),
      restarts_left(0),
      attempt_bytes(0) {}

quen_file_updater::~quen_file_updater() {
  quen_string_free(const_cast<const char**>(&manifest_filename));
  quen_string_free(const_cast<const char**>(&download_tmp_filename));
  quen_string_free(const_cast<const char**>(&download_target_directory));
}

// The directory is kept even when the check fails; the result only says whether it can be used.
int quen_file_updater::set_download_target_directory(const char* directory) {
  replace_text(&download_target_directory, directory);
  return check_download_path_base();
}

int quen_file_updater::check_download_path_base() {
  return download_target_directory &&
         quen_create_and_check_writeable_directory(download_target_directory, kDirectoryMode, nullptr);
}

int quen_file_updater::set_download_tmp_filename(const char* path) {
  replace_text(&download_tmp_filename, path);
  return check_download_tmp_filename();
}

void quen_file_updater::set_partial_download_filename(const char* path) { partial.set_path(path); }

int quen_file_updater::check_download_tmp_filename() { return download_tmp_filename && prepare_tmp_file(); }

// Any files left under the prefix are removed, then one file is created and discarded as proof
// that downloads can be made there.
int quen_file_updater::prepare_tmp_file() {
  if (!quen_recursive_mkdir(download_tmp_filename, kDirectoryMode, nullptr)) return 0;
  // No download is in progress here: any file of the prefix is a leftover.
  quen_unique_file_remove_leftovers(download_tmp_filename);
  // The proof that downloads can be created there.
  if (!sink.open(download_tmp_filename, 0)) return 0;
  sink.discard();
  return 1;
}

// The path is stored before the load, so it is kept even when loading fails.
int quen_file_updater::use_local_manifest(const char* path) {
  replace_text(&manifest_filename, path);
  int loaded = local_manifest.load_file(path);
  // The lines before a bad one stay loaded; an entry whose file is gone
  // must not pass for an installed file in either case.
  int kept = local_manifest.remove_entries_for_deleted_files(download_target_directory);
  // Failure is checked only after pruning, so the entries loaded before a bad line have been
  // checked against the disk either way.
  if (loaded == -1) return 0;
  if (verbose) print_formatted("Loaded %d entries from current manifest file '%s'.", loaded, path);
  manifest_entries_loaded = loaded;
  if (kept < loaded && verbose) print_formatted("Some files were deleted.  Only %d entries remain.", kept);
  manifest_entries_remaining = kept;
  return 1;
}

int quen_file_updater::use_local_exclude_manifest(const char* path) {
  int loaded = exclude_manifest.load_file(path);
  if (loaded == -1) return 0;
  if (verbose) print_formatted("Loaded %d entries from current exclude manifest file '%s'.", loaded, path);
  return 1;
}

// An entry needs an update when it is missing locally or its size or hash differs; equal sizes
// with different hashes still update. In verbose mode both the expected and the previous values
// are printed.
int quen_file_updater::should_update_based_on_manifest_entry(const mzu_file_manifest_entry* remote) {
  const mzu_file_manifest_entry* local = local_manifest.get(remote);
  if (!local) {
    if (verbose) print_entry_formatted("File '%s' missing, should update.", remote->name);
    return 1;
  }
  if (local->size == remote->size && strcmp(local->hash, remote->hash) == 0) return 0;
  if (verbose) {
    Buffer line;
    char number[32];
    snprintf(number, sizeof number, "Expected %8d, ", remote->size);
    line.append(number);
    line.append(remote->hash);
    print_entry_status(line.text);
    line.clear();
    snprintf(number, sizeof number, "Previous %8d, ", local->size);
    line.append(number);
    line.append(local->hash);
    line.append(" - file '");
    line.append(local->name);
    line.append("'");
    print_entry_status(line.text);
  }
  return 1;
}

// The filter is asked only about files the manifest already says differ, and its answer is
// returned as it is.
int quen_file_updater::should_update(const mzu_file_manifest_entry* remote) {
  if (!should_update_based_on_manifest_entry(remote)) return 0;
  return should_update_filter ? should_update_filter(remote->name) : 1;
}

int quen_file_updater::update(const quen_http_endpoint& server, const char* manifest_name) {
  server_port = server.port;
  // The settings are checked in order and the first one missing gives the result.
  if (!manifest_filename) {
    user_print_status("No manifest filename set.");
    return kNoManifestName;
  }
  if (!download_tmp_filename) {
    user_print_status("No temporary download filename set.");
    return kNoTemporaryName;
  }
  if (!download_target_directory) {
    user_print_status("No destination path set to store downloaded files.");
    return kNoTargetDirectory;
  }
  update_run_settings settings;
  settings.manifest_name = manifest_name;
  update_trust_settings trust;
  trust.keys_text = built_in_update_keys;
  update_run run(*this, settings, trust, reach.env, nullptr);
  // Every result that did not fetch the manifest maps to kManifestNotFetched; any result that got
  // past it ends in kDone unless a manifest save failed.
  switch (run.run(server)) {
    case update_run_result::server_unreachable:
    case update_run_result::update_refused:
    case update_run_result::keys_superseded:
      return kManifestNotFetched;
    case update_run_result::folder_unwritable:
      return kNotWritable;
    default:
      return manifest_save_failed ? kManifestNotSaved : kDone;
  }
}

int quen_file_updater::update(const quen_http_endpoint& server,
                              const PointerArray<const mzu_file_manifest_entry>& list) {
  server_port = server.port;
  // The temporary prefix is checked and prepared before the target directory.
  if (!download_tmp_filename) {
    user_print_status("No temporary download filename set.");
    return kNoTemporaryName;
  }
  if (!prepare_tmp_file()) {
    user_print_status("Temporary file unwriteable.");
    return kNotWritable;
  }
  if (!download_target_directory) {
    user_print_status("No destination path set to store downloaded files.");
    return kNoTargetDirectory;
  }
  if (!check_download_path_base()) {
    user_print_status("Download base path appears to be unwriteable.");
    return kNotWritable;
  }
  // The whole list's size is added to the totals before the first transfer, so progress is
  // measured against the full list.
  for (int i = 0; i < list.get_count(); ++i) total_bytes += list.get(i)->size;
  files_to_update = list.get_count();
  // The loop stops at the first failed manifest save, and the remaining entries are not tried.
  for (int i = 0; i < list.get_count() && !manifest_save_failed; ++i) update_one(server, list.get(i));
  report_left_out_lines();
  return manifest_save_failed ? kManifestNotSaved : kDone;
}

void quen_file_updater::update_one(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry) {
  Buffer destination;
  entry->append_local_path(download_target_directory, &destination);
  if (verbose) print_entry_formatted("Updating file '%s'.", entry->name);
  if (!quen_recursive_mkdir(destination.text, kDirectoryMode, nullptr)) {
    print_entry_formatted("Unable to update file '%s' - cannot create directory.", entry->name);
    ++update_failures;
    return;
  }
  Buffer problem;
  // counted starts as the entry's size and is handed to fetch_by_patch; whatever it holds
  // afterwards is added to finished_bytes, whether or not the file arrived.
  double counted = entry->size;
  // Servers are tried only when the patch did not give the file.
  int downloaded = fetch_by_patch(server, entry, &counted) || fetch_from_servers(server, entry, &problem);
  finished_bytes += counted;
  current_file_bytes = 0;
  if (verbose) print_entry_formatted("Received %10.0f / %10.0f bytes.", finished_bytes, total_bytes);
  if (!downloaded) {
    print_entry_formatted("Unable to update file '%s' - download failed.", entry->name);
    if (problem.length > 0) print_entry_status(problem.text);
    ++download_failures;
    // Only the last attempt counts: a patch or a server that failed to
    // write says nothing of the disk once another attempt got the file.
    if (fetch_write_failed) ++write_failures;
  } else {
    const int installed = put_in_place(entry, destination.text);
    // Runs after every install attempt, successful or not.
    partial.done();
    if (installed) {
      updated_bytes += entry->size;
      ++files_updated;
      update_progress();
    }
  }
  // The delay follows every file, whether it failed or not.
  if (inter_file_delay_ms > 0) quen_sleep_ms(inter_file_delay_ms);
}

// Tries server first, then each mirror in order. With two mirrors: next 0 tries server, next 1
// tries mirror 0, next 2 tries mirror 1, and then next equals others, so it gives up. problem is
// cleared before each try, so only the last server's problem reaches the caller.
int quen_file_updater::fetch_from_servers(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry,
                                          Buffer* problem) {
  const size_t others = mirrors ? mirrors->size() : 0;
  const quen_http_endpoint* from = &server;
  for (size_t next = 0;; ++next) {
    problem->clear();
    if (fetch_into_tmp(*from, entry->name, entry, problem)) {
      if (others > 0) {
        Buffer name;
        update_server_name(*from, &name);
        print_entry_formatted("File '%s' from %s.", entry->name, name.text);
      }
      return 1;
    }
    // Another server cannot help a disk that does not take the bytes.
    if (next == others || fetch_write_failed) return 0;
    // Earlier servers' problems are printed here, because the next try clears them.
    if (problem->length > 0) print_entry_status(problem->text);
    from = (*mirrors)[next];
    Buffer name;
    update_server_name(*from, &name);
    print_entry_formatted("Trying '%s' from %s.", entry->name, name.text);
  }
}
