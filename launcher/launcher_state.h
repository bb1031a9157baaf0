// Process-wide state of the launcher shared by start-up, the main window and
// the boot: the paths below the configuration directory and the executables
// chosen for booting.
//
// The paths are filled once by start-up on the main thread before any other
// thread runs; afterwards they are only read. The executable list and the
// manifest it points into belong to the main thread and live until the
// process ends.

#ifndef LAUNCHER_LAUNCHER_STATE_H
#define LAUNCHER_LAUNCHER_STATE_H

#include "quen_core/pointerarray.h"
#include "quen_core/quen_string.h"
#include "quen_updater/mzu_file_manifest.h"

// Configuration directory + "/executables/update_manifest.lst": the local
// manifest of downloaded executables.
extern Buffer manifest_file_name;

// Configuration directory + "/executables": where the executables are
// downloaded to and booted from.
extern Buffer executable_dest_dir;

// Configuration directory + "/bootname.txt": names the executable booted
// last, so that one whose boot did not come back can be skipped.
extern Buffer crash_detect_filename;

// Executable names in boot order, newest first. The names point into the
// entries of local_file_manifest_list.
extern PointerArray<char> executable_name_list;

// The local manifest as loaded for choosing the executable to boot.
extern mzu_file_manifest local_file_manifest_list;

#endif  // LAUNCHER_LAUNCHER_STATE_H
