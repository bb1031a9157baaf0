/*
 * Runs one update of the launcher's executables on the updater thread. It builds the temporary
 * path, splits the server setting, fetches the remote manifest, picks the entries to download and
 * hands them to quen_file_updater. It then releases the lock and sets downloader_finished for the
 * main thread. The callbacks turn the updater's progress into log dots, at most one percentage
 * line per second and calls of download_progress_window_callback. run_executable_updater seeds
 * last_progress_report_time just before the download, and update_progress_callback throttles on
 * it.
 */
#include "launcher/launcher_download.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "launcher/launcher_config.h"
#include "launcher/launcher_state.h"
#include "launcher/update_server_setting.h"
#include "quen_client_core/quen_client_config_dir.h"
#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/pointerarray.h"
#include "quen_core/quen_file_util.h"
#include "quen_core/quen_string.h"
#include "quen_core/quen_system.h"
#include "quen_updater/http_fetch_remote_manifest.h"
#include "quen_updater/quen_file_updater.h"

// When non-null, called on the updater thread with every percentage, before any throttling.
void (*download_progress_window_callback)(void* window, double percent) = nullptr;
// Starting equal to the current second, it keeps the first percentage line back until the clock
// moves on.
int last_progress_report_time = 0;

namespace {

const char kRootPath[] = "/downloads/tessel_v3";
const char kRemoteFileList[] = "manifest_macos_executables.txt.gz";

int now_seconds() { return static_cast<int>(time(nullptr)); }

bool verbose() { return downloader_verbose_level != 0; }

// One line of the run in the log (log level above 0), then a flush of all
// standard streams.
void report(const char* text) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function("%s\n", text);
  fflush(nullptr);
}

void report_about(const char* start, const char* name, const char* end) {
  Buffer line;
  line.append(start);
  line.append(name);
  line.append(end);
  report(line.text);
}

// The attribute lets the compiler check the arguments against the format. vsnprintf cuts longer
// lines to Buffer::kSize - 1 characters.
void report_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_formatted(const char* format, ...) {
  char line[Buffer::kSize];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  report(line);
}

// Each banner line is written only while the log level is 3 or more.
void banner_line(const char* format, const char* value) {
  if (quen_client_debug_log_level >= 3) quen_client_debug_log_function(format, value);
}

void log_banner(const char* server, int port, const char* root_path, const char* remote_file_list,
                const char* local_manifest, const char* destination, const char* temporary_file) {
  Buffer server_text;
  update_server_host_header(server, port, &server_text);
  banner_line("%s", "Filesystem updater -------\n");
  banner_line("Server name:       %s\n", server_text.text);
  banner_line("Root path:         %s\n", root_path);
  banner_line("Remote file list:  %s\n", remote_file_list);
  banner_line("Local manifest:    %s\n", local_manifest);
  banner_line("Destination path:  %s\n", destination);
  banner_line("Temporary file:    %s\n", temporary_file);
}

// Case-sensitive substring test: "client_beta" counts as beta, "client_Beta" does not.
bool is_beta(const char* name) { return strstr(name, "beta") != nullptr; }

// Adds to list the entries of the remote list to download: every entry
// whose local file has another size than declared, and of the entries the
// local manifest calls out of date only the first plain one and, in beta
// mode, the first beta one. Returns the number added.
int choose_entries(quen_file_updater& updater, const mzu_file_manifest_entry* remote, const char* destination,
                   PointerArray<const mzu_file_manifest_entry>* list) {
  int count = 0;
  bool no_plain_seen = true;
  bool no_beta_seen = true;
  for (const mzu_file_manifest_entry* entry = remote; entry; entry = entry->next) {
    if (!entry->name) {
      report("Error in run_executable_updater(), got null filename?");
      continue;
    }
    const bool beta = is_beta(entry->name);
    Buffer local_path;
    entry->append_local_path(destination, &local_path);
    quen_file_stat_info info;
    bool forced = false;
    if (!quen_filename_get_file_info(local_path.text, &info) || !info.is_regular_file) {
      if (verbose()) report_about("No backing file for '", local_path.text, "'.");
    } else if (info.file_size != entry->size) {
      if (verbose()) report_about("File '", entry->name, "' had different expected size, forcing update.");
      list->push(entry);
      ++count;
      forced = true;
    }
    // Entries with no local file come here too and are judged by should_update alone.
    if (!forced) {
      if (!updater.should_update(entry)) {
        if (verbose()) report_about("File '", entry->name, "' up to date.");
      } else if (beta) {
        // Beta mode is read for each entry, so the stored setting at the time of the run decides.
        if (no_beta_seen && config_get_beta_test_enable()) {
          if (verbose()) report_about("Found first beta file '", entry->name, "'.");
          list->push(entry);
          ++count;
        }
      } else if (no_plain_seen) {
        if (verbose()) report_about("Found first file '", entry->name, "'.");
        list->push(entry);
        ++count;
      }
    }
    (beta ? no_beta_seen : no_plain_seen) = false;
  }
  return count;
}

}  // namespace

int executable_updater_thread(void* window) {
  Buffer temporary_file;
  temporary_file.append(quen_client_get_config_directory_path());
  temporary_file.append("/executables/download.tmp");
  Buffer server;
  int port = 0;
  // A bad setting is logged by the split; the run is then skipped.
  if (get_update_server_address(&server, &port)) {
    run_executable_updater(window, server.text, port, kRootPath, kRemoteFileList, manifest_file_name.text,
                           executable_dest_dir.text, temporary_file.text);
  }
  // Release comes before the flag: once the main thread sees downloader_finished, it may take the
  // lock again for a beta flip.
  quen_release_file_lock(global_lock_fd);
  downloader_finished = 1;
  return 0;
}

int run_executable_updater(void* window, const char* server, int port, const char* root_path,
                           const char* remote_file_list, const char* local_manifest, const char* destination,
                           const char* temporary_file) {
  // Both levels gate the banner: the downloader's verbose level here and the log level 3 in
  // banner_line.
  if (downloader_verbose_level > 0) {
    log_banner(server, port, root_path, remote_file_list, local_manifest, destination, temporary_file);
  }
  http_fetch_remote_manifest_data remote;
  remote.progress_callback = remote_manifest_download_progress_callback;
  remote.progress_user_data = nullptr;
  Buffer remote_path;
  remote_path.append(root_path);
  remote_path.append("/");
  remote_path.append(remote_file_list);
  // A negative result is a failed fetch. Otherwise it is the number of records, listed in
  // remote.entries.
  int records = remote.fetch(server, port, 0, remote_path.text);
  if (records < 0) {
    report_about("Error fetching update file '", remote_file_list, "' from remote server, aborting update.");
    return 0;
  }
  if (verbose()) report_formatted("Retrieved %d records from remote server.", records);

  quen_file_updater updater;
  updater.verbose = downloader_verbose_level;
  updater.inter_file_delay_ms = 0;
  updater.user_data = window;
  updater.print_status_callback = print_callback;
  updater.file_progress_callback = file_download_progress_callback;
  updater.total_progress_callback = update_progress_callback;
  updater.server_port = port;
  if (!updater.set_download_target_directory(destination)) {
    report_about("Unable to set download target directory, to '", destination, "', aborting update.");
    return 0;
  }
  if (!updater.set_download_tmp_filename(temporary_file)) {
    report_about("Unable to access temporary download file '", temporary_file, "', aborting update.");
    return 0;
  }
  // Not fatal: the run goes on to choose entries.
  if (!updater.use_local_manifest(local_manifest)) {
    report_about("Unable to load local manifest file '", local_manifest, "', creating new.");
  }

  PointerArray<const mzu_file_manifest_entry> list;
  int count = choose_entries(updater, remote.entries, destination, &list);
  // Returns 1 on success and when nothing needs fetching; 0 only after the failed fetch or a
  // failed target setup.
  if (count == 0) {
    report("Everything appears to be up to date already.");
    return 1;
  }
  if (count == 1) {
    report("One file to update.");
  } else {
    report_formatted("%d files to update.", count);
  }
  last_progress_report_time = now_seconds();
  // The updater's own result is not looked at; the run reports 1 regardless.
  updater.update(server, root_path, list);
  return 1;
}

void remote_manifest_download_progress_callback(void*, int progress, int total) {
  // One dot per report, ending the line when progress reaches total.
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function(progress == total ? ".\n" : ".");
  fflush(nullptr);
}

void file_download_progress_callback(void*, int progress, int total) {
  // Dots only in verbose mode; the end of a file writes the newline without a flush.
  if (!verbose() || quen_client_debug_log_level <= 0) return;
  if (progress == total) {
    quen_client_debug_log_function(".\n");
  } else {
    quen_client_debug_log_function(".");
    fflush(nullptr);
  }
}

void update_progress_callback(void* window, double done, double total) {
  // Example: done 50 of 200 gives 25.0. A total of 0 or less is taken as 1, so done 3 gives 300.
  double percent = done * 100 / (total > 0 ? total : 1);
  if (download_progress_window_callback) download_progress_window_callback(window, percent);
  int now = now_seconds();
  // The window callback has already run; only the log line is throttled, to one per wall-clock
  // second.
  if (now == last_progress_report_time) return;
  // Verbose runs show per-file dots instead. The time still advances when nothing is logged.
  if (!verbose() && quen_client_debug_log_level > 0) quen_client_debug_log_function("%5.1f%% complete.\n", percent);
  last_progress_report_time = now;
}

void print_callback(void*, const char* text) {
  if (quen_client_debug_log_level > 0) quen_client_debug_log_function("%s\n", text);
}
