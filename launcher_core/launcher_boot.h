// Choosing the client executable to boot and booting it.
//
// The executables the local manifest records and that exist on disk are
// tried in the order of launcher_boot_order.h: newest first by name, beta
// builds only in beta mode, withdrawn releases never, and the one named by
// the crash-detect file (handed to exec last) skipped in favour of the
// next older one unless it is the only one. The boot replaces this process with the client; when an
// exec fails the next name in line is tried.
//
// Only verified bytes boot: before its exec a client's file must pass
// launcher_check_boot_file (launcher_boot_check.h) against its entry's
// SHA-256 digest, and the descriptor that was hashed is the one executed.
// The check made during the window's wait (launcher_early_check.h) stands
// in for it only for that very file, unchanged, against the same entry.
// A file that fails is logged in one line, dropped from the local manifest
// file (saved as a whole) and skipped like a missing one. When the
// executables folder is untrusted (executables_untrusted), the local
// manifest is not believed: the entries come from run_verified_manifest,
// and only once the update run is over; without one nothing boots and the
// log says why. A client the operators withdrew is never booted
// (launcher_withdrawal.h): the boot first removes the withdrawn clients
// the record names, and passes over any withdrawn name it still meets.
//
// Main thread only, once the update run has ended (the manifest is then no
// longer written). Uses the paths and lists of launcher_state.

#ifndef LAUNCHER_CORE_LAUNCHER_BOOT_H
#define LAUNCHER_CORE_LAUNCHER_BOOT_H

#include "launcher_core/launcher_state.h"
#include "quen_manifest/update_release_plan.h"
#include "quen_core/quen_thread_annotations.h"

class launcher_early_check;

// Loads local_file_manifest_list from manifest_file_name (for an untrusted
// folder: copies the entries of run_verified_manifest instead, when the
// run is over and filled it), drops the entries
// whose file is not a regular file in executable_dest_dir, and appends the
// remaining names (without beta builds unless beta mode is on, and
// without the names withdrawn lists, each logged; null: none) to
// executable_name_list in boot order. Returns the number of names listed;
// 0, with the list left empty, when the manifest is missing, damaged or
// has no present file, or the folder is untrusted and there is no
// verified manifest. Call once per process.
int generate_sorted_executable_list(const update_release_plan* withdrawn = nullptr);

// Starts the program in the checked open file fd, the file at path, with
// argv in place of this process. Returns only when that failed; fd stays
// the caller's.
typedef void (*launcher_exec_function)(void* user_data, int fd, const char* path, char* const argv[]);

// The launcher's exec: quen_boot_exec_opened(fd, path, argv); user_data is
// not used.
void launcher_exec_image(void* user_data, int fd, const char* path, char* const argv[]);

// The boot: removes the withdrawn clients (launcher_withdraw_at_boot with
// withdrawn_record_filename, not for an untrusted folder), generates the
// executable list without withdrawn names, reads the crash-detect file,
// and for each name in order (skipping the one that failed last time
// unless it is the only one) checks its file (through early's
// take_checked when early is set; "The bytes of 'NAME' were checked during
// the wait." at log level 3 when that stood in for the check), records the
// name in the crash-detect file and calls exec with the checked
// descriptor, executable_dest_dir + "/" + name and the argument vector
// name, "-l", the launcher version. Everything is logged. Does not return
// when an exec succeeds. Returns 0 when no executable was found (the
// caller destroys its window and ends the process with exit code 0), or -1
// when every exec failed (the caller ends the process with exit code 0).
// The caller holds install_mutex, so that no file is put in place while
// the boot reads the manifest and the files.
int launcher_boot_sequence(launcher_exec_function exec = launcher_exec_image, void* user_data = nullptr,
                           launcher_early_check* early = nullptr) REQUIRES(install_mutex);

// Starts early (launcher_early_check.h) on the boot's paths, install_mutex
// and beta mode; for an untrusted executables folder without the local
// manifest, whose entries then come with the run's end. Main thread, once
// start-up has set the paths and judged the folder. Returns early's start.
bool launcher_start_early_check(launcher_early_check* early);

// The update run has ended (or was skipped): asks early to foresee the
// boot again, with, for an untrusted folder, the entries the boot would
// believe now. Main thread, while no run is going on.
void launcher_refresh_early_check_after_run(launcher_early_check* early);

#endif  // LAUNCHER_CORE_LAUNCHER_BOOT_H
