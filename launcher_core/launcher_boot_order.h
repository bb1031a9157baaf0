// The order in which the boot tries the clients, as plain rules on a
// manifest, a folder and the crash-detect file: one definition for the boot
// (launcher_boot.h) and for the check made during the window's wait
// (launcher_early_check.h), which must foresee the boot's choice.
//
// The entries whose file is a regular file in the executables folder are
// ordered newest first by name (descending byte order); beta builds (names
// containing "beta") are left out unless beta mode is on, and so are the
// releases the operators withdrew (launcher_withdrawal.h). The crash-detect
// file names the executable handed to exec last: the boot passes over that
// one in favour of the next older one, unless it is the only one.
//
// Thread safety: no shared state; a manifest and a list belong to the
// caller's thread.

#ifndef LAUNCHER_CORE_LAUNCHER_BOOT_ORDER_H
#define LAUNCHER_CORE_LAUNCHER_BOOT_ORDER_H

#include "quen_core/pointerarray.h"
#include "quen_manifest/mzu_file_manifest.h"
#include "quen_manifest/update_release_plan.h"

// Longest crash-detect line read, with its NUL.
const int launcher_crash_detect_line_size = 1024;

// Compare function for the name heap: strcmp of b with a, so that names
// come out in descending byte order ("game_1.3" before "game_1.2" before
// "game_1.10").
int executable_filename_cmp(const void* a, const void* b);

// Drops from manifest the entries whose file is not a regular file in
// directory, then appends the remaining names (without beta builds unless
// beta is non-zero, and without the names withdrawn lists; null: none) to
// names in boot order, and the withdrawn names it passed over to
// passed_over (when set), in the manifest's order. The names point into
// manifest's entries. Returns the number of names appended to names.
int launcher_list_boot_order(mzu_file_manifest* manifest, const char* directory, int beta,
                             const update_release_plan* withdrawn, PointerArray<const char>* names,
                             PointerArray<const char>* passed_over = nullptr);

// The first line of the crash-detect file at path into previous (size
// bytes with the NUL, launcher_crash_detect_line_size will do); empty when
// the file cannot be read.
void launcher_read_crash_detect_file(const char* path, char* previous, int size);

// True when the boot passes over name, one of count names in line: its
// boot failed last time (it is previous) and there is another one.
bool launcher_boot_passes_over(const char* name, const char* previous, int count);

#endif  // LAUNCHER_CORE_LAUNCHER_BOOT_ORDER_H
