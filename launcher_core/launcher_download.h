// The executable update run: brings the launcher's directory of client
// executables up to date from the update server.
//
// One run fetches the server's manifest of executables, compares each entry
// with the local file and the local manifest, chooses the newest plain
// executable, in beta mode also the newest beta executable (a name holding
// "beta"), and every file whose local size is wrong, and hands them to the
// file updater, which downloads, checks and installs them. The remote list
// names the newest executable of each kind first.
//
// Progress reaches the main window through download_progress_window_callback
// and the debug log through the callbacks below; the end of the run reaches
// the main thread through downloader_finished (launcher_state.h).
//
// Thread safety: a run happens on the "executable updater" thread. It
// reads beta mode through config_get_beta_test_enable while the main thread
// may change it, and it touches the main window only through the window
// callback. last_progress_report_time belongs to that thread.

#ifndef LAUNCHER_CORE_LAUNCHER_DOWNLOAD_H
#define LAUNCHER_CORE_LAUNCHER_DOWNLOAD_H

#include "launcher_core/launcher_run_result.h"

// Receives the update run's progress in percent, on the updater thread;
// window is the main window given to executable_updater_thread. The
// launcher sets it before the first run starts; while it is null the
// percentage goes nowhere.
extern void (*download_progress_window_callback)(void* window, double percent);

// When the last progress line was written to the log (seconds of time(),
// truncated to 32 bits). Starts at 0.
extern int last_progress_report_time;

// The thread function of the "executable updater" thread; window is the main
// window. Splits the update server setting (update_server_setting.h) and, when
// it is usable, runs run_executable_updater with its host, port and scheme,
// the server's root path and manifest name of update_protocol.h,
// manifest_file_name, executable_dest_dir and executable_dest_dir +
// "/download.tmp" (the prefix of the downloads' temporary files,
// quen_file_updater.h). Stores the run's result in update_run_result
// (LAUNCHER_RUN_SETTING_UNUSABLE for a bad setting), then releases the
// updater lock (global_lock_fd) and only after that sets downloader_finished
// to 1, so that a lock the main thread takes again is never released here.
// Returns 0.
int executable_updater_thread(void* window);

// One update run against server (a host name or dotted-quad address) on port,
// over HTTPS when use_tls is 1 (the server's certificate must be valid for
// server), else plain HTTP. The server is looked up once, and that one
// endpoint serves the fetch of the remote list and every download of the run,
// with the same scheme; a server that cannot be looked up ends the run as one
// that is down does. The manifest is checked against the launcher's trusted
// keys (launcher_manifest_trust.h, with update_serial_filename): a refused one
// ends the run with nothing downloaded, its sentence in update_refusal. A
// local manifest that cannot be read is logged and replaced by a new one.
// A download that fails after some bytes keeps them in destination +
// "/download.partial" for the next run to continue (quen_file_updater.h).
// Files are put in place under install_mutex (launcher_state.h). The run's
// lines about single entries, its own and the file updater's, share the
// updater's budget (quen_file_updater::entry_lines): past it they are counted
// and named in one line at the end. Returns how the run ended:
//   LAUNCHER_RUN_DONE               everything chosen is in place (or nothing was)
//   LAUNCHER_RUN_SERVER_UNREACHABLE server not looked up, remote manifest not fetched
//   LAUNCHER_RUN_UPDATE_REFUSED     the remote manifest failed the signature check
//   LAUNCHER_RUN_FOLDER_UNWRITABLE  destination directory or temporary file unusable
//   LAUNCHER_RUN_DISK_FULL          a download or the local manifest could not be written
//   LAUNCHER_RUN_DOWNLOAD_FAILED    a file could not be downloaded or put in place
launcher_run_result run_executable_updater(void* window, const char* server, int port, int use_tls,
                                           const char* root_path, const char* remote_file_list,
                                           const char* local_manifest, const char* destination,
                                           const char* temporary_file);

// Progress of the remote manifest: "." in the log, ".\n" once the numbers
// are equal (log level above 0), then a flush of all standard streams.
void remote_manifest_download_progress_callback(void* data, int progress, int total);

// Progress of one file, only with downloader_verbose_level non-zero and the
// log level above 0: ".\n" once the numbers are equal, else "." and a flush.
void file_download_progress_callback(void* data, int progress, int total);

// Overall progress: passes done * 100 / total (a total of 0 or less counts
// as 1) to the window callback with window as its user data, and writes
// "%5.1f%% complete." at most once per second of time() when
// downloader_verbose_level is 0 (log level above 0).
void update_progress_callback(void* window, double done, double total);

// Logs text and a line feed (log level above 0).
void print_callback(void* data, const char* text);

#endif  // LAUNCHER_CORE_LAUNCHER_DOWNLOAD_H
