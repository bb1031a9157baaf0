#include "launcher_core/launcher_download.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "launcher_core/launcher_config.h"
#include "launcher_core/launcher_manifest_trust.h"
#include "launcher_core/launcher_state.h"
#include "launcher_core/launcher_trusted_keys.h"
#include "launcher_core/update_server_setting.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/pointerarray.h"
#include "quen_core/quen_clock.h"
#include "quen_core/quen_file_util.h"
#include "quen_core/quen_format_line.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_system.h"
#include "quen_updater/http_fetch_remote_manifest.h"
#include "quen_updater/quen_file_updater.h"
#include "quen_manifest/update_protocol.h"

void (*download_progress_window_callback)(void* window, double percent) = nullptr;
int last_progress_report_time = 0;

namespace {

bool verbose() { return downloader_verbose_level != 0; }

// One line of the run in the log (log level above 0), then a flush of all
// standard streams.
void report(const char* text) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function("%s\n", text);
  fflush(nullptr);
}

void report_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_line(void* /*context*/, const char* line) { report(line); }

void report_formatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  quen_format_line_v(report_line, nullptr, format, arguments);
  va_end(arguments);
}

// Each banner line is written only while the log level is 3 or more.
void banner_line(const char* format, const char* value) {
  if (quen_client_debug_log_level >= 3) quen_client_debug_log_function(format, value);
}

void log_banner(const char* server, int port, int use_tls, const char* root_path, const char* remote_file_list,
                const char* local_manifest, const char* destination, const char* temporary_file) {
  Buffer server_text;
  update_server_text(server, port, use_tls, &server_text);
  banner_line("%s", "Filesystem updater -------\n");
  banner_line("Server name:       %s\n", server_text.text);
  banner_line("Root path:         %s\n", root_path);
  banner_line("Remote file list:  %s\n", remote_file_list);
  banner_line("Local manifest:    %s\n", local_manifest);
  banner_line("Destination path:  %s\n", destination);
  banner_line("Temporary file:    %s\n", temporary_file);
}

// A verbose line about one entry, when the run's budget of such lines
// (the updater's entry_lines) allows it.
void report_entry(quen_file_updater& updater, const char* format, const char* name) {
  if (verbose() && updater.entry_lines.take()) report_formatted(format, name);
}

// Adds to list copies (put on *chosen, which owns them) of the entries of
// the remote list to download: every entry whose local file has another
// size than declared, and of the entries the local manifest calls out of
// date only the first plain one and, in beta mode, the first beta one.
// Returns the number added.
int choose_entries(quen_file_updater& updater, const mzu_entry_arena& remote, const char* destination,
                   PointerArray<const mzu_file_manifest_entry>* list, mzu_file_manifest_entry** chosen) {
  int count = 0;
  bool no_plain_seen = true;
  bool no_beta_seen = true;
  mzu_file_manifest_entry walked;
  const mzu_file_manifest_entry* entry = &walked;
  for (mzu_entry_cursor cursor; remote.walk(&cursor, &walked);) {
    if (!entry->name) {
      report("Error in run_executable_updater(), got null filename?");
      continue;
    }
    const bool beta = update_is_beta_name(entry->name);
    Buffer local_path;
    entry->append_local_path(destination, &local_path);
    quen_file_stat_info info;
    bool forced = false;
    if (!quen_filename_get_file_info(local_path.text, &info) || !info.is_regular_file) {
      report_entry(updater, "No backing file for '%s'.", local_path.text);
    } else if (info.file_size != entry->size) {
      report_entry(updater, "File '%s' had different expected size, forcing update.", entry->name);
      list->push(mzu_copy_entry_onto(walked, chosen));
      ++count;
      forced = true;
    }
    if (!forced) {
      if (!updater.should_update(entry)) {
        report_entry(updater, "File '%s' up to date.", entry->name);
      } else if (beta) {
        if (no_beta_seen && config_get_beta_test_enable()) {
          report_entry(updater, "Found first beta file '%s'.", entry->name);
          list->push(mzu_copy_entry_onto(walked, chosen));
          ++count;
        }
      } else if (no_plain_seen) {
        report_entry(updater, "Found first file '%s'.", entry->name);
        list->push(mzu_copy_entry_onto(walked, chosen));
        ++count;
      }
    }
    (beta ? no_beta_seen : no_plain_seen) = false;
  }
  return count;
}

// The result of a run whose files went to the updater, which returned
// updated.
launcher_run_result updated_result(const quen_file_updater& updater, int updated) {
  if (updated == 6 || updater.write_failures > 0) return LAUNCHER_RUN_DISK_FULL;
  if (updated != 0) return LAUNCHER_RUN_FOLDER_UNWRITABLE;
  if (updater.download_failures > 0 || updater.update_failures > 0) return LAUNCHER_RUN_DOWNLOAD_FAILED;
  return LAUNCHER_RUN_DONE;
}

}  // namespace

int executable_updater_thread(void* window) {
  Buffer temporary_file;
  temporary_file.append(executable_dest_dir.text);
  temporary_file.append("/");
  temporary_file.append(update_download_temporary_name);
  Buffer server;
  int port = 0;
  int use_tls = 0;
  // A bad setting is logged by the split; the run is then skipped.
  launcher_run_result result = LAUNCHER_RUN_SETTING_UNUSABLE;
  if (get_update_server_address(&server, &port, &use_tls)) {
    result = run_executable_updater(window, server.text, port, use_tls, update_root_path, update_manifest_name,
                                    manifest_file_name.text, executable_dest_dir.text, temporary_file.text);
  }
  update_run_result = result;
  quen_release_file_lock(global_lock_fd);
  downloader_finished = 1;
  return 0;
}

launcher_run_result run_executable_updater(void* window, const char* server, int port, int use_tls,
                                           const char* root_path, const char* remote_file_list,
                                           const char* local_manifest, const char* destination,
                                           const char* temporary_file) {
  if (downloader_verbose_level > 0) {
    log_banner(server, port, use_tls, root_path, remote_file_list, local_manifest, destination, temporary_file);
  }
  update_refusal = nullptr;
  launcher_manifest_trust trust;
  if (!trust.prepare(launcher_trusted_keys_text, update_serial_filename.text, time(nullptr))) {
    update_refusal = trust.refusal();
    return LAUNCHER_RUN_UPDATE_REFUSED;
  }
  http_fetch_remote_manifest_data remote;
  remote.progress_callback = remote_manifest_download_progress_callback;
  remote.progress_user_data = nullptr;
  remote.verifier = trust.verifier();
  // The one lookup of the run; a server that cannot be looked up ends the
  // run as one that is down does.
  quen_http_endpoint endpoint;
  int resolved = endpoint.resolve(server, port, root_path);
  endpoint.use_tls = use_tls;
  int records = resolved ? remote.fetch(endpoint, remote_file_list) : -1;
  if (!trust.fetched(records)) {
    update_refusal = trust.refusal();
    report_formatted("Update file '%s' refused, aborting update.", remote_file_list);
    return LAUNCHER_RUN_UPDATE_REFUSED;
  }
  if (records < 0) {
    report_formatted("Error fetching update file '%s' from remote server, aborting update.", remote_file_list);
    return LAUNCHER_RUN_SERVER_UNREACHABLE;
  }
  if (verbose()) report_formatted("Retrieved %d records from remote server.", records);

  quen_file_updater updater;
  updater.verbose = downloader_verbose_level;
  updater.inter_file_delay_ms = 0;
  updater.user_data = window;
  updater.print_status_callback = print_callback;
  updater.file_progress_callback = file_download_progress_callback;
  updater.total_progress_callback = update_progress_callback;
  updater.install_mutex = &install_mutex;
  if (!updater.set_download_target_directory(destination)) {
    report_formatted("Unable to set download target directory, to '%s', aborting update.", destination);
    return LAUNCHER_RUN_FOLDER_UNWRITABLE;
  }
  if (!updater.set_download_tmp_filename(temporary_file)) {
    report_formatted("Unable to access temporary download file '%s', aborting update.", temporary_file);
    return LAUNCHER_RUN_FOLDER_UNWRITABLE;
  }
  Buffer partial_file;
  partial_file.append(destination);
  partial_file.append("/");
  partial_file.append(update_partial_download_name);
  updater.set_partial_download_filename(partial_file.text);
  if (!updater.use_local_manifest(local_manifest)) {
    report_formatted("Unable to load local manifest file '%s', creating new.", local_manifest);
  }

  PointerArray<const mzu_file_manifest_entry> list;
  mzu_file_manifest_entry* chosen = nullptr;
  int count = choose_entries(updater, remote.entries, destination, &list, &chosen);
  if (count == 0) {
    report("Everything appears to be up to date already.");
    updater.report_left_out_lines();
    return LAUNCHER_RUN_DONE;
  }
  if (count == 1) {
    report("One file to update.");
  } else {
    report_formatted("%d files to update.", count);
  }
  last_progress_report_time = quen_now_seconds();
  const int updated = updater.update(endpoint, list);
  mzu_free_entry_list(&chosen);
  return updated_result(updater, updated);
}

void remote_manifest_download_progress_callback(void*, int progress, int total) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function(progress == total ? ".\n" : ".");
  fflush(nullptr);
}

void file_download_progress_callback(void*, int progress, int total) {
  if (!verbose() || quen_client_debug_log_level <= 0) return;
  if (progress == total) {
    quen_client_debug_log_function(".\n");
  } else {
    quen_client_debug_log_function(".");
    fflush(nullptr);
  }
}

void update_progress_callback(void* window, double done, double total) {
  double percent = done * 100 / (total > 0 ? total : 1);
  if (download_progress_window_callback) download_progress_window_callback(window, percent);
  int now = quen_now_seconds();
  if (now == last_progress_report_time) return;
  if (!verbose() && quen_client_debug_log_level > 0) quen_client_debug_log_function("%5.1f%% complete.\n", percent);
  last_progress_report_time = now;
}

void print_callback(void*, const char* text) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function("%s\n", text);
}
