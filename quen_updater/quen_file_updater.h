// Brings a directory of files up to date with the update server.
//
// quen_file_updater holds the local manifest of what is installed, decides
// per remote entry whether its file must be fetched, downloads each chosen
// file over plain HTTP into a temporary file of its own, records the new
// version in the local manifest, saves it and puts the file in place. It
// talks to its user only through callbacks: status lines, per-transfer
// progress, overall progress and an optional filter.
//
// Putting a file in place: the download is counted against the entry's
// declared size (more bytes stop it and fail it), checked against its
// SHA-256 digest when the entry's hash text is one (see
// quen_download_sink.h; a mismatch fails it), flushed and synced. Then the
// local manifest, with the new entry, is saved, and only after that the
// file is renamed over the old version (quen_atomic_file_move_into_place,
// which also syncs the directory), so that the destination always holds
// either the old or the new file, never none or a partial one, and the
// saved manifest never lacks the entry of an installed file. A file of a
// name the manifest does not know is removed before the save, so a crash
// between the save and the rename leaves an entry without a file (dropped
// when the manifest is next loaded), never one that describes another file.
//
// A manifest that cannot be saved (a full disk) stops the update at once:
// the file is not put in place, the temporary file is removed, the
// manifests (saved and held) and the files stay as they were, and update
// reports it. A rename that fails after the save puts the old entry back
// and saves again; when that save fails too and the rename did not happen,
// the old file is removed, so that no saved entry describes a file it does
// not match. The updater never ends the process.
//
// Each download's temporary file is created new, under a unique name beside
// the temporary file name set (quen_unique_file.h), mode 0600, and written
// only through the descriptor that created it; one that fails is removed,
// and those a crashed run left behind are removed when a run is set up.
//
// Interrupted downloads resume. A download of an entry with a SHA-256
// digest whose connection breaks after some body bytes is tried again
// after the pauses of reach.retry_delay (while it gives one), each time
// asking only for the rest ("Range" with "If-Range": the server's ETag or
// Last-Modified; quen_http_range.h). One that fails for good keeps its
// bytes (quen_partial_download.h, at the path set with
// set_partial_download_filename), and a later update of the same entry
// (name, size and hash text) continues them, in this run or a later one;
// a kept download of any other entry is removed then. What the bytes
// belong to is recorded before the first of them arrives (the download is
// written at the kept path from then on), so that a quit, a crash or a
// power loss leaves them to be continued too. The digest covers
// the kept bytes and the new ones, and the size limit counts both. A
// server whose file has changed sends it whole (200), which starts the
// file over; a server that refuses the range (416, or a 206 of another
// range), and a resumed file that does not match its digest, start the
// download over without a range, once.
//
// Patches. When patches is set and an entry with a SHA-256 digest is to
// be fetched, an installed file whose bytes match the old digest of a
// patch advertised for it (patch_base.h) makes the updater fetch that
// patch instead: into a temporary file of its own like any download
// (resumed, capped at the patch's size and checked against its digest,
// kept in part under the patch's name, size and digest). Only the checked
// patch is then applied (patch_apply.h) into a new temporary file, whose
// bytes must match the entry's SHA-256 digest before it is put in place
// as above; the patch's file is removed either way. The overall progress
// counts the patch's bytes in place of the file's, and the line
// "Patched 'OLD' to 'NEW': N of M bytes downloaded." says so (N the
// patch's size, M the file's). Any failure (no patch on the server, a
// patch that does not match, a damaged patch, a window over the limit,
// memory refused, a result that does not match) is said in one line and
// the whole file is fetched at once. Memory while applying: the old
// file's size plus the frame's window (512 MiB at most,
// update_patch_most_window_bytes) plus about 400 KiB of decoder state
// and buffers.
//
// Typical use, on one thread: construct; set the public options and
// callbacks; set_download_target_directory, set_download_tmp_filename,
// use_local_manifest; update; destroy.
//
// Thread safety: none. The updater belongs to the thread that calls update
// (the update run's thread); every callback runs on that thread, inside
// update. What the callbacks share with other threads is their business.
// install_mutex, when set, is held from the save of an entry until its
// file is in place (or the entry is put back), so that a thread that
// takes it finds the saved manifest and the files in agreement.

#ifndef QUEN_UPDATER_QUEN_FILE_UPDATER_H
#define QUEN_UPDATER_QUEN_FILE_UPDATER_H

#include <vector>

#include "quen_core/pointerarray.h"
#include "quen_core/quen_line_budget.h"
#include "quen_core/quen_mutex.h"
#include "quen_core/quen_string.h"
#include "quen_socket/quen_http_endpoint.h"
#include "quen_socket/quen_http_failure.h"
#include "quen_socket/quen_http_reach.h"
#include "quen_manifest/mzu_exclude_manifest.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_manifest/update_patch_line.h"
#include "quen_updater/patch_base.h"
#include "quen_updater/quen_download_sink.h"
#include "quen_updater/quen_partial_download.h"

// Lines about single entries an updater writes at most (entry_lines).
const int kUpdaterEntryLines = 1000;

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
  // Stores a copy of path, the prefix of the downloads' temporary files,
  // creates the directories leading to it (mode 0700), removes the files
  // of that prefix left behind by earlier runs (path itself included) and
  // proves that a temporary file can be created there.
  int set_download_tmp_filename(const char* path);
  // Stores a copy of path, where a download that failed after some bytes
  // keeps them (quen_partial_download.h); without it nothing is kept.
  void set_partial_download_filename(const char* path);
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

  // The answers of the updates below.
  enum {
    kDone = 0,                // done, also with nothing to do
    kNoTemporaryName = 1,     // no temporary file name set
    kNoTargetDirectory = 2,   // no target directory set
    kNoManifestName = 3,      // no local manifest file name set
    kManifestNotFetched = 4,  // the remote manifest not fetched, or refused
    kNotWritable = 5,         // temporary file or target directory not writable
    kManifestNotSaved = 6,    // the local manifest could not be saved
  };

  // Manifest-driven update: an update run (update_run.h) that fetches
  // manifest_name below the root path of server, checked against the keys
  // the program was built with (built_in_keys.h; without a record of
  // serials), skips the excluded names and updates every entry that
  // should_update takes (update_choice.h, every_stale_entry). Its lines
  // and progress go to this updater's callbacks. Returns one of the
  // answers above.
  int update(const quen_http_endpoint& server, const char* manifest_name);

  // List-driven update: downloads and puts in place every entry of list,
  // in order, from server; the entries stay the caller's. A file that fails
  // is reported, counted and skipped. The local manifest is saved before
  // each file is put in place (see above). Returns kDone,
  // kNoTemporaryName, kNoTargetDirectory, kNotWritable, or
  // kManifestNotSaved when it stopped because the local manifest could not
  // be saved ("Error - unable to save manifest file.  Bailing out.", and
  // manifest_save_failed set).
  int update(const quen_http_endpoint& server, const PointerArray<const mzu_file_manifest_entry>& list);

  // GETs name below the root path of server (no added "/" when name
  // begins with one) into a new temporary file, without the size and digest
  // checks of update. 1 when the whole body arrived and is on disk, in the
  // file download_path() names (left to the caller); else 0, and no file
  // is left.
  int download_file(const quen_http_endpoint& server, const char* name);

  // The temporary file of the last download; empty before any.
  const char* download_path() const { return sink.path(); }

  // Passes text to print_status_callback, if one is set.
  void user_print_status(const char* text);

  // Writes one line, "N more lines about single files were left out.",
  // when entry_lines has left lines out since the last such line. The
  // updates call it at their ends; a user that shares entry_lines calls it
  // when it ends a run without an update.
  void report_left_out_lines();

  mzu_exclude_manifest exclude_manifest;  // names never to update
  mzu_file_manifest local_manifest;       // installed files and versions
  char* manifest_filename;                // owned
  char* download_tmp_filename;            // owned
  char* download_target_directory;        // owned
  int manifest_save_failed;               // 1 once a save has failed
  quen_mutex* install_mutex;              // see above; null: none (not owned)
  int verbose;                            // non-zero: progress and decisions too
  // The patches advertised with the entries of the update (see above);
  // null: none. Not owned; the update run sets it for its update.
  const std::vector<update_patch_line>* patches;
  int inter_file_delay_ms;                // pause after each download; <= 0 none
  // How every download of an update reaches its server and waits for it,
  // handed whole to each downloader (quen_http_reach.h; its defaults after
  // construction). Its retry_delay also gives the pause before retry number
  // attempt (1, 2, ...) of a download whose connection broke after some
  // bytes (-1: no more), waited in its env.
  quen_http_reach reach;
  // The other servers (mirrors) a list-driven update tries, in order, for
  // a file the server it was given fails (a download or a digest that
  // fails; not a file that cannot be written); null or empty after
  // construction: none. Each file's server is named in the log ("File
  // 'NAME' from SERVER."). Not owned.
  const std::vector<const quen_http_endpoint*>* mirrors;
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
  int write_failures;   // files that finally failed because their temporary file could not hold them
  double total_bytes;
  double finished_bytes;
  double progress_bytes;
  double updated_bytes;
  int server_port;  // port of the last server given; 80 after construction
  // The status lines about single entries (decisions, downloads, failures)
  // an updater writes, kUpdaterEntryLines at most: a manifest of any size
  // adds a bounded number of lines to a log. A user may take lines of its
  // own about single entries from it too.
  quen_line_budget entry_lines;

 private:
  // Saves the local manifest when it has a file name (a list-driven update
  // before use_local_manifest keeps it in memory only): 1, or 0 after the
  // "Bailing out" line, with manifest_save_failed set.
  int save_manifest();
  // Reports the overall progress.
  void update_progress();
  // Creates the temporary files' directory, removes leftovers and proves a
  // temporary file can be created: 1 or 0.
  int prepare_tmp_file();
  // Downloads and installs one entry; counts and reports a failure.
  void update_one(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry);
  // Fetches entry through a patch (see above) into the sink's file: 1 when
  // it holds the entry's checked bytes, *counted then the patch's size;
  // 0, after the line that says why when a patch was tried, to fetch the
  // whole file. In quen_file_updater_patch.cpp.
  int fetch_by_patch(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry, double* counted);
  // Applies the checked patch at patch_path to the bytes of base into a
  // new temporary file in the sink: null when the file there is finished
  // and matches entry's digest; else why not (static text), the file
  // removed.
  const char* apply_patch(const char* patch_path, const patch_base& base, const mzu_file_manifest_entry* entry);
  // fetch_into_tmp of entry from server, then from the mirrors in order
  // while it fails and the failure is not one of the disk: 1 when one gave
  // it (named in the log when there are mirrors), else 0 with the last
  // failure's problem.
  int fetch_from_servers(const quen_http_endpoint& server, const mzu_file_manifest_entry* entry, Buffer* problem);
  // GET into a new temporary file through the sink (or onto the bytes
  // kept for expected, see above); expected, when not null, sets the size
  // limit and the digest to check. 1 when the file is complete, on disk
  // and, for an entry, passes the checks; else 0, with the file removed or
  // kept for a later attempt (see above) and the line that says which
  // check failed in *problem (left empty for other failures, which the
  // downloader reports).
  int fetch_into_tmp(const quen_http_endpoint& server, const char* name, const mzu_file_manifest_entry* expected,
                     Buffer* problem);
  // Finishes the sink's file after a transfer that gave downloaded and
  // judges it as fetch_into_tmp does: 1 complete and passing the checks;
  // -1 to start over (a resumed file that fails its digest, once; the
  // sink is then closed); 0 failed, the file kept for a later attempt or
  // removed, with the check that failed in *problem.
  int check_download(int downloaded, const char* name, const mzu_file_manifest_entry* expected, Buffer* problem);
  // Opens the sink for a download of expected (may be null) with the size
  // limit most_bytes: on the bytes kept for it, when there are any, else
  // on a new temporary file. 1, or 0 when no file could be opened.
  int open_sink(const mzu_file_manifest_entry* expected, long long most_bytes);
  // The GETs of path into the open sink: the first, and the retries and
  // restarts described above. 1 when a whole body arrived, else 0.
  // name is expected's name (or the name asked for) for the log.
  int transfer(const quen_http_endpoint& server, const char* path, const char* name,
               const mzu_file_manifest_entry* expected);
  // What a failed attempt of transfer leads to: 1 to try again (after a
  // pause, or at once without a range), 0 to give up.
  int another_attempt(quen_http_failure failure, const char* name, const mzu_file_manifest_entry* expected,
                      int* retries);
  // Before the first byte of a body that starts at the beginning of the
  // current entry's file: makes the sink's file the kept download of the
  // entry, recorded with the response's validator, so that the bytes a
  // quit, a crash or a power loss leaves are continued by the next run.
  // Without a usable validator nothing is recorded. 1, or 0 when the
  // record cannot be written (the download then stops).
  int record_before_bytes();
  // After a transfer that failed: keeps the sink's bytes for a later
  // attempt when they may be continued, else removes them.
  void keep_or_discard(const mzu_file_manifest_entry* expected);
  // Records entry in the local manifest, saves it and renames the
  // temporary file over path (see above): 1 when the file is in place and
  // recorded, else 0 after reporting why (manifest_save_failed set when
  // the update must stop).
  int put_in_place(const mzu_file_manifest_entry* entry, const char* path);
  // put_in_place's work, with install_mutex (if any) held.
  int record_and_rename(const mzu_file_manifest_entry* entry, const char* path);
  // Puts the manifest's entry for entry's name back as previous (null:
  // none).
  void put_back(const mzu_file_manifest_entry* entry, const mzu_file_manifest_entry* previous);
  // user_print_status of a formatted line.
  void print_formatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The same for a line about one entry, when entry_lines allows it.
  void print_entry_formatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void print_entry_status(const char* text);
  // The sink of print_formatted; updater is this object.
  static void print_status_line(void* updater, const char* line);

  // The downloader's callbacks; updater is this object.
  static int download_data_callback(void* updater, const char* bytes, int count);
  static void download_progress_callback(void* updater, int received, int total);
  static int download_start_callback(void* updater, int offset, int total, const char* validator);

  quen_download_sink sink;  // the temporary file of the current download
  int sink_write_failed;    // 1 once the current download could not be written
  int fetch_write_failed;   // 1 when the last fetch_into_tmp failed to write its file
  quen_partial_download partial;  // the download kept in part
  // The current download: the validator of the bytes in the sink (empty:
  // none), 1 once some of them came from a continued response, the
  // restarts without a range still allowed, and the body bytes the
  // current attempt has delivered.
  Buffer resume_validator;
  const char* transfer_name;  // the current download's entry name, for the log
  const mzu_file_manifest_entry* transfer_entry;  // its entry; null: none
  int resumed;
  int restarts_left;
  long long attempt_bytes;
};

#endif  // QUEN_UPDATER_QUEN_FILE_UPDATER_H
