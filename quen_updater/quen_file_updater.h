// Brings a directory of files up to date with the update server.
//
// quen_file_updater holds the local manifest of what is installed, decides
// per remote entry whether its file must be fetched, downloads each chosen
// file over plain HTTP into one temporary file, puts it in place and
// records the new version in the local manifest, which it saves about every
// 10 seconds and at the end of a run. It talks to its user only through
// callbacks: status lines, per-transfer progress, overall progress and an
// optional filter.
//
// Putting a file in place: the download is counted against the entry's
// declared size (more bytes stop it and fail it), checked against its
// SHA-256 digest when the entry's hash text is one (see
// quen_download_sink.h; a mismatch fails it), flushed and synced, and then
// renamed over the old version (quen_atomic_file_move_into_place, which
// also syncs the directory), so that the destination always holds either
// the old or the new file, never none or a partial one. The temporary file
// is always created anew, never opened through a link planted at its name.
//
// Typical use, on one thread: construct; set the public options and
// callbacks; set_download_target_directory, set_download_tmp_filename,
// use_local_manifest; update; destroy.
//
// Thread safety: none. The updater belongs to the thread that calls update
// (the update run's thread); every callback runs on that thread, inside
// update. What the callbacks share with other threads is their business.

#ifndef QUEN_UPDATER_QUEN_FILE_UPDATER_H
#define QUEN_UPDATER_QUEN_FILE_UPDATER_H

#include "quen_core/pointerarray.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_updater/mzu_exclude_manifest.h"
#include "quen_updater/mzu_file_manifest.h"
#include "quen_updater/quen_download_sink.h"

class quen_file_updater {
 public:
  // The manifests empty, everything else zero or null but server_port 80.
  quen_file_updater();
  // Frees the three file names and destroys both manifests.
  ~quen_file_updater();
  quen_file_updater(const quen_file_updater&) = delete;
  quen_file_updater& operator=(const quen_file_updater&) = delete;

  // Set-up; each returns 1 on success, 0 on failure.

  // Stores a copy of directory, then creates it if needed and proves it
  // writable (quen_create_and_check_writeable_directory, mode 0700).
  int set_download_target_directory(const char* directory);
  // Stores a copy of path, creates the directories leading to it (mode
  // 0700) and creates the file anew (quen_atomic_file_create).
  int set_download_tmp_filename(const char* path);
  // Stores a copy of path (also when loading fails) and loads the local
  // manifest from it: 0 when the file cannot be read or has a bad line (the
  // manifest then holds what came before it; a caller starts a new one).
  // Either way drops the entries whose files are no longer in the target
  // directory, which must be set first. With verbose, prints the numbers.
  int use_local_manifest(const char* path);
  // Loads the names never to update; with verbose, prints their number.
  // 0 when the file cannot be read.
  int use_local_exclude_manifest(const char* path);
  // Repeat the set-up tests of the stored temporary file and directory.
  int check_download_tmp_filename();
  int check_download_path_base();

  // 1 when the remote entry's file must be fetched: the local manifest
  // lacks its name, or holds another size or hash text (compared exactly).
  // The file on disk is not looked at. With verbose, says why.
  int should_update_based_on_manifest_entry(const mzu_file_manifest_entry* remote);
  // As above; then should_update_filter, when set, has the last say.
  int should_update(const mzu_file_manifest_entry* remote);

  // The three entry points below take the update server as an endpoint
  // resolved before (quen_http_endpoint.h), used for every download of the
  // call without a new lookup, and set server_port to its port. Files lie
  // below its root path; a server that is not resolved fails each
  // download as a server that is down does.

  // Manifest-driven update: fetches manifest_name below the root path of
  // server, skips the excluded names, and updates the
  // entries that should_update_based_on_manifest_entry and the filter take.
  // Returns 0 done (also with nothing to do), 1 no temporary file name, 2
  // no target directory, 3 no manifest file name, 4 remote manifest not
  // fetched, 5 temporary file or target directory not writable.
  int update(const quen_http_endpoint& server, const char* manifest_name);

  // List-driven update: downloads and puts in place every entry of list,
  // in order, from server; the entries stay the caller's. A file that fails is reported, counted
  // and skipped. Saves the local manifest at the end when it changed.
  // Returns 0 done, 1 no temporary file name, 2 no target directory, 5
  // temporary file or target directory not writable.
  int update(const quen_http_endpoint& server, const PointerArray<const mzu_file_manifest_entry>& list);

  // GETs name below the root path of server (no added "/" when name
  // begins with one) into the temporary file, without the size and digest
  // checks of update. 1 when the whole body arrived and is on disk, else 0.
  int download_file(const quen_http_endpoint& server, const char* name);

  // Passes text to print_status_callback, if one is set.
  void user_print_status(const char* text);

  mzu_exclude_manifest exclude_manifest;  // names never to update
  mzu_file_manifest local_manifest;       // installed files and versions
  char* manifest_filename;                // owned
  char* download_tmp_filename;            // owned
  char* download_target_directory;        // owned
  int manifest_dirty;                     // 1: local manifest not yet saved
  int last_save_time;                     // seconds since the epoch
  int verbose;                            // non-zero: progress and decisions too
  int inter_file_delay_ms;                // pause after each download; <= 0 none
  double current_file_bytes;              // received of the current file
  void* user_data;                        // first argument of every callback
  void (*file_progress_callback)(void* user_data, int received, int total);
  void (*total_progress_callback)(void* user_data, double done, double total);
  void (*print_status_callback)(void* user_data, const char* text);
  int (*should_update_filter)(const char* name);
  int manifest_entries_loaded;
  int manifest_entries_remaining;
  int remote_record_count;
  int skipped_file_count;
  int files_to_update;
  int files_updated;
  int download_failures;
  int update_failures;  // directory, replacement failures
  double total_bytes;
  double finished_bytes;
  double progress_bytes;
  double updated_bytes;
  int server_port;  // port of the last server given; 80 after construction

 private:
  // Saving the local manifest: start of a run, now and then, end of a run.
  // A save that fails ends the process with exit status 1.
  void clear_file_save();
  void try_file_save();
  void finish_file_save();
  void save_manifest_or_exit(const char* announcement);
  // try_file_save, then the overall progress.
  void update_progress();
  // Creates the temporary file's directories and truncates it: 1 or 0.
  int prepare_tmp_file();
  // Downloads and installs one entry; counts and reports a failure.
  void update_one(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry);
  // GET into the temporary file through the sink; expected, when not null,
  // sets the size limit and the digest to check. 1 when the file is
  // complete, on disk and, for an entry, passes the checks; else 0, with
  // the line that says which check failed in *problem (left empty for
  // other failures, which the downloader reports).
  int fetch_into_tmp(const quen_http_endpoint& server, const char* name, const mzu_file_manifest_entry* expected,
                     Buffer* problem);
  // Renames the temporary file over path: 1, or 0 after reporting why.
  int put_in_place(const char* name, const char* path);
  // user_print_status of a formatted line.
  void print_formatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The sink of print_formatted; updater is this object.
  static void print_status_line(void* updater, const char* line);

  // The downloader's callbacks; updater is this object.
  static int download_data_callback(void* updater, const char* bytes, int count);
  static void download_progress_callback(void* updater, int received, int total);
  static void remote_manifest_download_progress_callback(void* updater, int received, int total);

  quen_download_sink sink;  // the temporary file of the current download
};

#endif  // QUEN_UPDATER_QUEN_FILE_UPDATER_H
