// Choosing the client executable to boot and booting it.
//
// The executables the local manifest records and that exist on disk are
// ordered newest first by name (descending byte order); beta builds (names
// containing "beta") are left out unless beta mode is on. The crash-detect
// file names the executable handed to exec last: at the next start that
// one is skipped in favour of the next older one, unless it is the only
// one. The boot replaces this process with the client; when an exec fails
// the next name in line is tried.
//
// Only verified bytes boot: before its exec a client's file must pass
// launcher_check_boot_file (launcher_boot_check.h) against its entry's
// SHA-256 digest, and the descriptor that was hashed is the one executed.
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

// Compare function for the name heap: strcmp of b with a, so that names
// come out in descending byte order ("game_1.3" before "game_1.2" before
// "game_1.10").
int executable_filename_cmp(const void* a, const void* b);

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
// unless it is the only one) checks its file, records the name in the
// crash-detect file and calls exec with the checked descriptor,
// executable_dest_dir + "/" + name and the argument vector name, "-l", the
// launcher version. Everything is logged. Does not return
// when an exec succeeds. Returns 0 when no executable was found (the
// caller destroys its window and ends the process with exit code 0), or -1
// when every exec failed (the caller ends the process with exit code 0).
// The caller holds install_mutex, so that no file is put in place while
// the boot reads the manifest and the files.
int launcher_boot_sequence(launcher_exec_function exec = launcher_exec_image, void* user_data = nullptr)
    REQUIRES(install_mutex);

#endif  // LAUNCHER_CORE_LAUNCHER_BOOT_H
