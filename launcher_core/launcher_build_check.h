// The check of a launcher build the launcher downloaded
// (launcher_build_paths.h): its file against the SHA-256 digest of its
// entry in the build's own local manifest, exactly as a client is checked
// before its boot (launcher_boot_check.h: no link followed, a private
// regular file, hashed through the descriptor that would be executed).
// The update run asks it whether a build is downloaded already; the start
// asks it before it hands over. The folder of all builds is checked (and
// repaired) on its own.
//
// Thread safety: no shared state; any thread may call.

#ifndef LAUNCHER_CORE_LAUNCHER_BUILD_CHECK_H
#define LAUNCHER_CORE_LAUNCHER_BUILD_CHECK_H

#include <string>

#include "launcher_core/launcher_boot_check.h"

struct Buffer;

// Checks the build name in the configuration directory config_dir. A build
// whose local manifest is missing, cannot be read or does not name it
// fails as no_digest. When held is not null and the manifest names the
// build, *held gets its entry's hash text and held_size its size.
// Returns the candidate as launcher_check_boot_file does (the caller
// closes an open descriptor).
[[nodiscard]] launcher_boot_candidate launcher_check_build(const char* config_dir, const std::string& name,
                                                           Buffer* held, int* held_size);

enum class launcher_builds_folder_state {
  missing,   // no folder of launcher builds yet
  believed,  // a private folder of this user's (repaired, if it was open)
  refused,   // not a folder of this user's (another user's, a link, a
             // file, or one that cannot be repaired): never changed
};

// Looks at the folder of launcher builds in config_dir without following a
// link, and repairs one of this user's that group or others may write: set
// to mode 0700 through quen_create_private_directory, which says so in one
// line of the log. Both the start (before the hand-over) and the update run
// ask it, so an open folder is repaired at every run.
//
// Why a repaired folder may be believed: while it was open, another user
// could add entries to it and rename or remove ours, but could not write
// into our build folders or files, which are private. An entry another
// user made is theirs, and every build folder that is not a private folder
// of ours is skipped; a folder of ours renamed to another name does not
// hold a build of that name (a build is the file of the folder's own name,
// checked against the folder's own local manifest), so it is not run; one
// removed is as if never downloaded. No bytes another user chose are run.
[[nodiscard]] launcher_builds_folder_state launcher_check_builds_folder(const char* config_dir);

#endif  // LAUNCHER_CORE_LAUNCHER_BUILD_CHECK_H
